#include "platform/core/DesktopTypes.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/SmallFile.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace tide::desktop {
namespace {

constexpr qint64 kMaxTextFile = 1 << 20;
constexpr qint64 kMaxIconFile = 4 << 20;
constexpr int kMaxIconSize = 1024;
// The desktop's tools finish in well under a second; one that hangs must not hold the start-up for long.
constexpr int kToolMilliseconds = 15000;

QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// Reads what is there now (nothing: empty); false when there is something
// that cannot be read, or another user's link on the way, behind which
// nothing is opened.
bool readExisting(const QString& path, QByteArray& bytes) {
  bytes.clear();
  int err = 0;
  bool foreignLink = false;
  return readSmallFileChecked(path, LastName::Followed, kMaxTextFile, bytes, err, foreignLink) || err == ENOENT;
}

// Writes `bytes` at `path` where the file there now is the program's to
// replace: nothing is there, or `ours` knows what is there as the program's
// own. Anything else is the user's and stays as it is: a file `ours` does not
// know, one that cannot be read, and whatever stands behind another user's
// link, which is not even opened. `last` says whether a link at the name is
// followed to its file (as the writer would write it) or kept as the user's.
// False when the file could not be written, or not reached for another
// user's link.
bool replaceOwnFile(const QString& path, const QByteArray& bytes, LastName last,
                    const std::function<bool(const QByteArray&)>& ours) {
  QByteArray old;
  int err = 0;
  bool foreignLink = false;
  if (readSmallFileChecked(path, last, kMaxIconFile, old, err, foreignLink)) {
    if (old == bytes || !ours(old)) return true;
  } else if (err != ENOENT) {
    return !foreignLink;  // behind another user's link it had to change and could not
  }
  return writeFileAtomically(path, bytes, err, {.makeFolder = true});
}

std::atomic<ToolStartHook> toolStartHook{nullptr};

// Runs one of the desktop's own tools, when installed, on `folder`, and waits
// a bounded time for it. The tools follow every link on their way: the
// folder is reached as the writer reaches it, and the tool is started inside
// the very folder that was checked, told "." (both tools take it, and name
// everything they read and write relative to it), never a path that could
// lead elsewhere meanwhile. A folder the writer would not write through is
// skipped, as a missing tool is.
void runTool(const QString& name, const QString& folder) {
  const QString exe = QStandardPaths::findExecutable(name);
  if (exe.isEmpty()) return;
  CheckedName checked;
  if (walkToName(folder, LastName::Followed, checked) != 0 || !checked.exists) return;
  const UniqueFd folderFd(
      ::openat(checked.folder.get(), checked.name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folderFd.valid()) return;
  if (const ToolStartHook hook = toolStartHook.load(std::memory_order_acquire)) hook(folder);
  QProcess process;
  process.setProgram(exe);
  process.setArguments({QStringLiteral(".")});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // Runs in the child before the tool starts: no allocation, no lock.
  process.setChildProcessModifier([dir = folderFd.get()] {
    if (::fchdir(dir) != 0) ::_exit(127);
  });
  process.start();
  if (!process.waitForStarted(kToolMilliseconds)) return;
  if (!process.waitForFinished(kToolMilliseconds)) {
    process.kill();
    process.waitForFinished(kToolMilliseconds);
  }
}

// A value of type string in a desktop entry.
QString entryString(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  if (out.startsWith(u' ')) out.replace(0, 1, QStringLiteral("\\s"));
  return out;
}

QString withDot(const QString& extension) { return extension.startsWith(u'.') ? extension : u'.' + extension; }

// The package as the program writes it, before its mark; without the mark
// this is what earlier builds wrote, the first ones without the sub-class
// line (`withSubClass` false).
QByteArray mimePackage(const DocumentType& type, bool withIcon, bool withSubClass = true) {
  QString xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "  <mime-type type=\"%1\">\n"
                    "    <comment>%2</comment>\n")
                    .arg(type.mimeType.toHtmlEscaped(), type.comment.toHtmlEscaped());
  // A plain-text type stays open to text editors.
  if (withSubClass && !type.subClassOf.isEmpty())
    xml += QStringLiteral("    <sub-class-of type=\"%1\"/>\n").arg(type.subClassOf.toHtmlEscaped());
  if (withIcon) xml += QStringLiteral("    <icon name=\"%1\"/>\n").arg(iconName(type.mimeType).toHtmlEscaped());
  for (const QString& ext : type.extensions)
    xml += QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(withDot(ext).toHtmlEscaped());
  xml += QStringLiteral("  </mime-type>\n</mime-info>\n");
  return xml.toUtf8();
}

QByteArray desktopEntry(const DocumentType& type, const QString& icon) {
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %f\nMimeType=%3;\n")
                     .arg(entryString(type.applicationName), execArgument(type.program), type.mimeType);
  if (!icon.isEmpty()) text += QStringLiteral("Icon=%1\n").arg(entryString(icon));
  if (!type.categories.isEmpty()) text += QStringLiteral("Categories=%1\n").arg(entryString(type.categories));
  text += QStringLiteral("Terminal=false\n%1=true\n").arg(QLatin1StringView(kGeneratedEntryKey));
  return text.toUtf8();
}

// Whether a desktop entry is the program's to replace: it carries the mark
// this program puts in every entry it writes. Every other entry is the
// user's, whatever it looks like (no released build wrote one without the
// mark), as is a link at its name.
bool entryIsOurs(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  static const QRegularExpression marked(
      QStringLiteral("^\\[Desktop Entry\\]\n(?:[^\n]*\n)*?%1=true\n").arg(kGeneratedEntryKey));
  const QRegularExpressionMatch m = marked.match(text);
  // The mark counts in the entry's own group, before any other group starts.
  return m.hasMatch() && !m.captured(0).mid(1).contains(QStringLiteral("\n["));
}

quint32 le32(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint32 be32(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return quint16(p[0] | p[1] << 8);
}
QByteArray be32Bytes(quint32 v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return QByteArray(bytes, 4);
}

// The MIME package and the icons carry a mark of the program that wrote them:
// the SHA-256 of the file without its mark. A file changed after it was
// written (a package edited, a picture retouched) no longer matches its mark,
// whoever kept it, and is the user's from then on, as is every file without
// one that no earlier build wrote.
QByteArray digestOf(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// In a package, the mark is an XML comment on the line after the declaration.
QByteArray packageMarkLine(const QByteArray& digest) {
  return "<!-- " + QByteArray(kGeneratedEntryKey) + ' ' + digest + " -->\n";
}

QByteArray markedPackage(const QByteArray& text) {
  const qsizetype afterDeclaration = text.indexOf('\n') + 1;
  return text.left(afterDeclaration) + packageMarkLine(digestOf(text)) + text.mid(afterDeclaration);
}

bool packageMarkHolds(const QByteArray& bytes) {
  const qsizetype start = bytes.indexOf('\n') + 1;
  const qsizetype end = start > 0 ? bytes.indexOf('\n', start) + 1 : 0;
  if (end == 0) return false;
  return bytes.mid(start, end - start) == packageMarkLine(digestOf(bytes.left(start) + bytes.mid(end)));
}

constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The signature and the header chunk, which comes first in every PNG picture.
constexpr qsizetype kPngHeaderEnd = 8 + 4 + 4 + 13 + 4;

quint32 crc32Of(const QByteArray& bytes) {
  quint32 c = 0xffffffffu;
  for (const char ch : bytes) {
    c ^= uchar(ch);
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// In a picture, the mark is a text chunk (keyword and digest) right after the
// header chunk. A picture without the usual header is written as it is and
// known again by its bytes alone.
QByteArray markedPng(const QByteArray& png) {
  if (png.size() < kPngHeaderEnd || be32(png, 8) != 13 || png.mid(12, 4) != "IHDR") return png;
  const QByteArray chunk = "tEXt" + QByteArray(kGeneratedEntryKey) + '\0' + digestOf(png);
  return png.left(kPngHeaderEnd) + be32Bytes(quint32(chunk.size() - 4)) + chunk + be32Bytes(crc32Of(chunk)) +
         png.mid(kPngHeaderEnd);
}

bool pngMarkHolds(const QByteArray& bytes) {
  if (!bytes.startsWith(kPngSignature)) return false;
  const QByteArray keyword = QByteArray(kGeneratedEntryKey) + '\0';
  qsizetype at = kPngSignature.size();
  // Each chunk: its data's length, its type, the data and a check sum.
  while (at + 12 <= bytes.size()) {
    const qint64 length = be32(bytes, at);
    const qint64 end = at + 12 + length;
    if (end > bytes.size()) return false;
    const QByteArray type = bytes.mid(at + 4, 4);
    if (type == "tEXt" && length >= keyword.size() && bytes.mid(at + 8, keyword.size()) == keyword)
      return bytes.mid(at + 8 + keyword.size(), length - keyword.size()) == digestOf(bytes.left(at) + bytes.mid(end));
    if (type == "IEND") return false;
    at = end;
  }
  return false;
}

// The side of a square PNG picture of a sane size, from its header; 0 for anything else.
int pngSquareSize(const QByteArray& png) {
  // 24 bytes reach the picture's width and height in its header.
  if (png.size() < 24 || !png.startsWith(kPngSignature)) return 0;
  const quint32 width = be32(png, 16), height = be32(png, 20);
  if (width != height || width == 0 || width > kMaxIconSize) return 0;
  return int(width);
}

// Adds a PNG picture unless it is no square picture of a sane size or one of its size is there already.
void addPicture(QList<IconImage>& images, const QByteArray& png) {
  const int size = pngSquareSize(png);
  if (size == 0) return;
  if (std::any_of(images.cbegin(), images.cend(), [&](const IconImage& img) { return img.size == size; })) return;
  images.append({size, png});
}

// One line of a mimeapps.list: its text without the line end, and the line end itself.
struct Line {
  QByteArray text;
  QByteArray end;
};

QList<Line> splitLines(const QByteArray& bytes) {
  QList<Line> lines;
  qsizetype at = 0;
  while (at < bytes.size()) {
    const qsizetype nl = bytes.indexOf('\n', at);
    Line line;
    if (nl < 0) {
      line.text = bytes.mid(at);
      at = bytes.size();
    } else {
      line.text = bytes.mid(at, nl - at);
      line.end = "\n";
      at = nl + 1;
    }
    if (line.text.endsWith('\r')) {
      line.text.chop(1);
      line.end.prepend('\r');
    }
    lines.append(line);
  }
  return lines;
}

// The line end of the file's first line that has one ("\n" or "\r\n"); "\n" when none has.
QByteArray fileLineEnd(const QList<Line>& lines) {
  for (const Line& line : lines)
    if (line.end.endsWith('\n')) return line.end;
  return "\n";
}

bool isGroup(const QByteArray& text) { return text.startsWith('[') && text.endsWith(']'); }
bool isBlankOrComment(const QByteArray& text) {
  const QByteArray t = text.trimmed();
  return t.isEmpty() || t.startsWith('#');
}

}  // namespace

ToolStartHook setToolStartHook(ToolStartHook hook) { return toolStartHook.exchange(hook); }

QString mimePackageFile(const QString& mimeType) {
  return dataHome() + QStringLiteral("/mime/packages/") + mimeType.section(u'/', -1) + QStringLiteral(".xml");
}

QString desktopEntryFile(const QString& desktopId) { return dataHome() + QStringLiteral("/applications/") + desktopId; }

QString mimeAppsFile() { return configHome() + QStringLiteral("/mimeapps.list"); }

QString iconName(const QString& mimeType) { return QString(mimeType).replace(u'/', u'-'); }

QString execArgument(const QString& argument) {
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool needsQuotes = argument.isEmpty();
  for (const QChar c : argument)
    if (kReserved.contains(c) || c.unicode() < 0x20) needsQuotes = true;
  QString arg;
  if (needsQuotes) {
    arg = QStringLiteral("\"");
    for (const QChar c : argument) {
      if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') arg += u'\\';
      arg += c;
    }
    arg += u'"';
  } else {
    arg = argument;
  }
  return entryString(arg.replace(u'%', QStringLiteral("%%")));
}

MergeResult setDefaultApplication(QByteArray& mimeApps, const QString& mimeType, const QString& desktopId) {
  static const QByteArray kGroup = "[Default Applications]";
  const QByteArray key = mimeType.toUtf8();
  const QByteArray id = desktopId.toUtf8();
  QList<Line> lines = splitLines(mimeApps);

  // Where the group is, where its last entry is, and our type's line in it.
  qsizetype group = -1, lastEntry = -1, found = -1;
  bool inGroup = false, anyGroup = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray& text = lines[i].text;
    if (isBlankOrComment(text)) continue;
    if (isGroup(text)) {
      anyGroup = true;
      inGroup = group < 0 && text == kGroup;
      if (inGroup) lastEntry = group = i;
      continue;
    }
    const qsizetype eq = text.indexOf('=');
    // An entry outside any group or a line that is no entry: not a file we understand.
    if (!anyGroup || eq <= 0) return MergeResult::Malformed;
    if (!inGroup) continue;
    lastEntry = i;
    if (found < 0 && text.left(eq).trimmed() == key) found = i;
  }

  if (found >= 0) {
    const QByteArray& text = lines[found].text;
    QList<QByteArray> ids = text.mid(text.indexOf('=') + 1).trimmed().split(';');
    ids.removeAll(QByteArray());
    if (!ids.isEmpty() && ids.first() == id) return MergeResult::Unchanged;
    ids.removeAll(id);
    ids.prepend(id);
    lines[found].text = key + '=' + ids.join(';') + ';';
  } else {
    // A new line ends as the line it follows; that line gets the line feed it
    // may lack (also after a bare CR, which readers that split at line feeds
    // take as part of the line), so no two entries ever join.
    auto endAfter = [&](qsizetype i) -> QByteArray {
      Line& line = lines[i];
      if (!line.end.endsWith('\n')) line.end += line.end.endsWith('\r') ? QByteArray("\n") : fileLineEnd(lines);
      return line.end;
    };
    const QByteArray entry = key + '=' + id + ';';
    if (group >= 0) {
      const QByteArray end = endAfter(lastEntry);
      lines.insert(lastEntry + 1, Line{entry, end});
    } else {
      const QByteArray end = lines.isEmpty() ? QByteArray("\n") : endAfter(lines.size() - 1);
      if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty()) lines.append(Line{{}, end});
      lines.append(Line{kGroup, end});
      lines.append(Line{entry, end});
    }
  }
  QByteArray out;
  for (const Line& line : lines) out += line.text + line.end;
  mimeApps = out;
  return MergeResult::Changed;
}

QList<IconImage> pngImagesOfIcon(const QByteArray& ico) {
  QList<IconImage> images;
  if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) return images;
  const qsizetype count = le16(ico, 4);
  if (ico.size() < 6 + 16 * count) return images;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype entry = 6 + 16 * i;
    const qint64 length = le32(ico, entry + 8);
    const qint64 offset = le32(ico, entry + 12);
    if (offset + length > ico.size()) continue;
    addPicture(images, ico.mid(offset, length));
  }
  return images;
}

bool registerDocumentType(const DocumentType& type) {
  bool ok = true;
  const QString data = dataHome();
  const QString config = configHome();
  if (data.isEmpty() || config.isEmpty()) return false;

  // The desktop looks icons up by name in its icon themes, which take PNG, not .ico.
  QList<IconImage> images;
  if (!type.iconFile.isEmpty()) {
    QByteArray ico;
    int err = 0;
    if (readSmallFile(type.iconFile, kMaxIconFile, ico, err)) images = pngImagesOfIcon(ico);
  }
  // A picture earlier builds wrote is the one taken now, as it came.
  const auto writePicture = [&](const QString& file, const QByteArray& png) {
    return replaceOwnFile(file, markedPng(png), LastName::Followed,
                          [&](const QByteArray& old) { return pngMarkHolds(old) || old == png; });
  };
  const QString name = iconName(type.mimeType);
  for (const IconImage& img : images) {
    const QString file = data + QStringLiteral("/icons/hicolor/%1x%1/mimetypes/%2.png").arg(img.size).arg(name);
    ok = writePicture(file, img.png) && ok;
  }
  const auto packageIsOurs = [&](const QByteArray& old) {
    if (packageMarkHolds(old)) return true;
    for (const bool withIcon : {false, true})
      for (const bool withSubClass : {false, true})
        if (old == mimePackage(type, withIcon, withSubClass)) return true;
    return false;
  };
  ok = replaceOwnFile(mimePackageFile(type.mimeType), markedPackage(mimePackage(type, !images.isEmpty())),
                      LastName::Followed, packageIsOurs) &&
       ok;

  // The program's own icon, one picture per size, under the program's name.
  QList<IconImage> appImages;
  for (const QString& file : type.applicationIconFiles) {
    QByteArray png;
    int err = 0;
    if (readSmallFile(file, kMaxIconFile, png, err)) addPicture(appImages, png);
  }
  const bool appIcon = !type.applicationIcon.isEmpty() && !appImages.isEmpty();
  if (appIcon) {
    for (const IconImage& img : appImages) {
      const QString file =
          data + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(img.size).arg(type.applicationIcon);
      ok = writePicture(file, img.png) && ok;
    }
  }

  // The user's own entry of that name wins over ours.
  ok = replaceOwnFile(desktopEntryFile(type.desktopId), desktopEntry(type, appIcon ? type.applicationIcon : QString()),
                      LastName::Kept, entryIsOurs) &&
       ok;

  const QString listFile = mimeAppsFile();
  QByteArray list;
  // A mimeapps.list that cannot be read or understood is the user's and stays as it is.
  if (readExisting(listFile, list)) {
    if (setDefaultApplication(list, type.mimeType, type.desktopId) == MergeResult::Changed) {
      int err = 0;
      ok = writeFileAtomically(listFile, list, err, {.makeFolder = true}) && ok;
    }
  } else {
    ok = false;
  }

  runTool(QStringLiteral("update-mime-database"), data + QStringLiteral("/mime"));
  runTool(QStringLiteral("update-desktop-database"), data + QStringLiteral("/applications"));
  return ok;
}

}  // namespace tide::desktop
