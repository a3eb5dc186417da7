#include "platform/core/DesktopTypes.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/SmallFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace tide::desktop {
namespace {

constexpr qint64 kMaxTextFile = 1 << 20;
constexpr qint64 kMaxIconFile = 4 << 20;
constexpr int kMaxIconSize = 1024;
// The desktop's tools finish in well under a second; one that hangs must not hold the start-up for long.
constexpr int kToolMilliseconds = 15000;

QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// Reads what is there now; false when there is something that cannot be read.
bool readExisting(const QString& path, QByteArray& bytes, bool& exists) {
  bytes.clear();
  const QFileInfo info(path);
  exists = info.exists() || info.isSymLink();
  if (!exists) return true;
  int err = 0;
  return readSmallFile(path, kMaxTextFile, bytes, err);
}

bool writeIfChanged(const QString& path, const QByteArray& bytes) {
  QByteArray old;
  bool exists = false;
  if (readExisting(path, old, exists) && exists && old == bytes) return true;
  int err = 0;
  return writeFileAtomically(path, bytes, err, {.makeFolder = true});
}

// Runs one of the desktop's own tools, when installed, and waits a bounded time for it.
void runTool(const QString& name, const QStringList& args) {
  const QString exe = QStandardPaths::findExecutable(name);
  if (exe.isEmpty()) return;
  QProcess process;
  process.setProgram(exe);
  process.setArguments(args);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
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

QByteArray mimePackage(const DocumentType& type, bool withIcon) {
  QString xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "  <mime-type type=\"%1\">\n"
                    "    <comment>%2</comment>\n")
                    .arg(type.mimeType.toHtmlEscaped(), type.comment.toHtmlEscaped());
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
  text += QStringLiteral("Terminal=false\n");
  return text.toUtf8();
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

bool isGroup(const QByteArray& text) { return text.startsWith('[') && text.endsWith(']'); }
bool isBlankOrComment(const QByteArray& text) {
  const QByteArray t = text.trimmed();
  return t.isEmpty() || t.startsWith('#');
}

}  // namespace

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
    const QByteArray entry = key + '=' + id + ';';
    if (group >= 0) {
      const QByteArray end = lines[lastEntry].end.isEmpty() ? QByteArray("\n") : lines[lastEntry].end;
      if (lines[lastEntry].end.isEmpty()) lines[lastEntry].end = end;
      lines.insert(lastEntry + 1, Line{entry, end});
    } else {
      if (!lines.isEmpty() && lines.last().end.isEmpty()) lines.last().end = "\n";
      if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty()) lines.append(Line{{}, "\n"});
      lines.append(Line{kGroup, "\n"});
      lines.append(Line{entry, "\n"});
    }
  }
  QByteArray out;
  for (const Line& line : lines) out += line.text + line.end;
  mimeApps = out;
  return MergeResult::Changed;
}

QList<IconImage> pngImagesOfIcon(const QByteArray& ico) {
  static const QByteArray kPng("\x89PNG\r\n\x1a\n", 8);
  QList<IconImage> images;
  if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) return images;
  const qsizetype count = le16(ico, 4);
  if (ico.size() < 6 + 16 * count) return images;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype entry = 6 + 16 * i;
    const qint64 length = le32(ico, entry + 8);
    const qint64 offset = le32(ico, entry + 12);
    // 24 bytes reach the picture's width and height in its header.
    if (length < 24 || offset + length > ico.size()) continue;
    const QByteArray png = ico.mid(offset, length);
    if (!png.startsWith(kPng)) continue;
    const quint32 width = be32(png, 16), height = be32(png, 20);
    if (width != height || width == 0 || width > kMaxIconSize) continue;
    const bool seen =
        std::any_of(images.cbegin(), images.cend(), [&](const IconImage& img) { return img.size == int(width); });
    if (!seen) images.append({int(width), png});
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
  const QString name = iconName(type.mimeType);
  for (const IconImage& img : images) {
    const QString file = data + QStringLiteral("/icons/hicolor/%1x%1/mimetypes/%2.png").arg(img.size).arg(name);
    ok = writeIfChanged(file, img.png) && ok;
  }
  // Without a picture a theme can hold, the entry names the icon file itself.
  const QString entryIcon = !images.isEmpty() ? name : type.iconFile;

  ok = writeIfChanged(mimePackageFile(type.mimeType), mimePackage(type, !images.isEmpty())) && ok;
  ok = writeIfChanged(desktopEntryFile(type.desktopId), desktopEntry(type, entryIcon)) && ok;

  const QString listFile = mimeAppsFile();
  QByteArray list;
  bool exists = false;
  // A mimeapps.list that cannot be read or understood is the user's and stays as it is.
  if (readExisting(listFile, list, exists)) {
    if (setDefaultApplication(list, type.mimeType, type.desktopId) == MergeResult::Changed) {
      int err = 0;
      ok = writeFileAtomically(listFile, list, err, {.makeFolder = true}) && ok;
    }
  } else {
    ok = false;
  }

  runTool(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
  runTool(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")});
  return ok;
}

}  // namespace tide::desktop
