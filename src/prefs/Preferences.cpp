#include "prefs/Preferences.h"

#include "platform/core/LineEnd.h"

#include "platform/Desktop.h"
#include "platform/MessageService.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/SmallFile.h"
#include "platform/core/TextNumber.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide {
namespace {

constexpr qint64 kMaxFileSize = 1 << 20;  // the file holds a few dozen short entries

void plainBox(const QString& text) { MessageService::inform(text); }

void warningBox(const QString& text) {
  MessageRequest r;
  r.title = QStringLiteral("Warning");
  r.text = text;
  MessageService::show(r);
}

// File error codes as the messages show them, from the system's error number.
int64_t folderItemErrorCode(int err, bool creating) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
    case ENOTDIR:
      return creating ? 100 : 101;
    case EACCES:
    case EPERM:
    case EROFS:
      return 102;
    case ENOMEM:
      return 103;
    case EBUSY:
    case ETXTBSY:
      return 104;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return 105;
    default:
      return err;
  }
}

QString errorLine(int err, bool creating) {
  if (err == 0) return {};
  return QStringLiteral("Error: ") + ErrorUtilities::GetFolderItemError(folderItemErrorCode(err, creating));
}

// Writes the file anew in one piece, readable by its owner only. The previous
// file is replaced only when everything was written. A file the reader would
// refuse is not written at all: the next start would set it aside and begin
// from the defaults, losing every setting for the sake of one.
bool writeWholeFile(const QString& path, const QByteArray& bytes, int& err) {
  if (bytes.size() > kMaxFileSize) {
    err = EFBIG;
    return false;
  }
  return writeFileAtomically(path, bytes, err,
                             {.makeFolder = true, .permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner});
}

// Whether the walk's error means there is no such file: a folder on the way
// is missing, or is no folder at all.
bool noSuchFile(int err) { return err == ENOENT || err == ENOTDIR; }

// Why a change of the file could not be made, as the boxes say it.
QString reasonOf(int err, bool foreignLink) {
  if (foreignLink) return foreignLinkReason();
  if (err == EEXIST) return QStringLiteral("no backup name is free");
  return ErrorUtilities::GetFolderItemError(folderItemErrorCode(err, false));
}

// Renames `from` to `to` in `folder` only while nothing is at `to`: 0, EEXIST
// when the name is taken, or why it could not be renamed.
int renameToFreeName(int folder, const QByteArray& from, const QByteArray& to) {
  if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A volume whose rename cannot refuse a taken name (NFS, FUSE volumes such
  // as ntfs-3g) is asked first: only a name made in the user's own folder in
  // the moment between the look and the rename could be replaced.
  struct stat st {};
  if (::fstatat(folder, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}

// A link at the file's own name (a preferences file kept in a dotfiles
// folder) is set aside or removed itself, never what it leads to. Reads and
// writes go through the user's own link, but what it leads to is a file the
// user placed outside the folder the program keeps its files in, and not
// always a preferences file at all (a link to /dev/null, or to a folder):
// renaming or deleting there would take it from where the user keeps it, or
// lose it. Acting on the link loses nothing: what it leads to stays as it
// was, and the next write makes a file of its own at the name.

// Moves an unreadable file aside to the first free name of "<name>.bak",
// "<name>.bak.1", "<name>.bak.2" and on: nothing already there (a backup the
// user keeps, a file set aside before, a folder, a link) is replaced, and
// nothing is ever deleted to make room. The folder is reached as the writer
// reaches it, and both names are taken in the folder it checked, so another
// user's link on the way moves nothing of theirs. 0, or why the file could
// not be moved.
int keepAsBackup(const QString& path, bool& foreignLink) {
  CheckedName file;
  if (const int e = walkToName(path, LastName::Kept, file)) {
    foreignLink = file.foreignLink;
    return e;
  }
  if (!file.exists) return ENOENT;
  const QByteArray backup = file.name + ".bak";
  for (int n = 0; n < 1000; ++n) {
    const int e =
        renameToFreeName(file.folder.get(), file.name, n == 0 ? backup : backup + '.' + QByteArray::number(n));
    if (e != EEXIST) return e;
  }
  return EEXIST;
}

// Removes the file at `path` (a link there: the link) in the folder the
// writer's walk checked. 0 when it is gone or was never there; otherwise why
// it is still there.
int removeFile(const QString& path, bool& foreignLink) {
  CheckedName file;
  if (const int e = walkToName(path, LastName::Kept, file)) {
    foreignLink = file.foreignLink;
    return noSuchFile(e) ? 0 : e;
  }
  if (!file.exists || ::unlinkat(file.folder.get(), file.name.constData(), 0) == 0 || errno == ENOENT) return 0;
  return errno;
}

// Whether something may still be at `path`: anything the walk cannot get
// past (another user's link) counts as there.
bool mayBeThere(const QString& path) {
  CheckedName file;
  const int e = walkToName(path, LastName::Kept, file);
  return e == 0 ? file.exists : !noSuchFile(e);
}

// Reads the file through the writer's walk: a link on the way is followed
// only when the running user or root owns it.
bool readChecked(const QString& path, QByteArray& bytes, int& err, bool& foreignLink) {
  return readSmallFileChecked(path, LastName::Followed, kMaxFileSize, bytes, err, foreignLink);
}

// Files that could not be read nor set aside: this run leaves them as they
// are, so what they hold is never lost to the defaults. Main thread only.
QSet<QString>& heldFiles() {
  static QSet<QString> held;
  return held;
}

// Holds the file as it is and says why, for a change of it that could not be
// made (`what`: the box's first line; `readErr`: the read's error, or 0).
void hold(const QString& path, const QString& what, int readErr, const QString& notDone, int err, bool foreignLink) {
  heldFiles().insert(path);
  QString text = what + kLineEnd + kLineEnd;
  if (readErr != 0) text += errorLine(readErr, false) + kLineEnd;
  warningBox(text + notDone + QStringLiteral(" (") + reasonOf(err, foreignLink) +
             QStringLiteral("), so it is left as it is: ") + isolated(QDir::toNativeSeparators(path)) + kLineEnd +
             kLineEnd + QStringLiteral("Tidemarker runs on its default preferences and cannot keep them."));
}

// Sets an unreadable file aside; when that fails, holds it and says why.
// A file behind another user's link is not theirs to lose to the defaults,
// nor ours to move: it is held as it is.
void setAsideOrHold(const QString& path, int err, bool foreignLink) {
  const QString what = QStringLiteral("Error reading preferences.");
  if (foreignLink) return hold(path, what, err, QStringLiteral("The file is neither read nor set aside"), err, true);
  bool backupForeign = false;
  const int e = keepAsBackup(path, backupForeign);
  if (e == 0) {
    if (err != 0)
      warningBox(what + kLineEnd + kLineEnd + errorLine(err, false) + kLineEnd +
                 QStringLiteral("A new preferences file will be created."));
    return;
  }
  hold(path, what, err, QStringLiteral("The file could not be set aside"), e, backupForeign);
}

}  // namespace

QString PrefValue::toText() const {
  if (const auto* t = std::get_if<QString>(&mV)) return *t;
  if (const auto* b = std::get_if<bool>(&mV)) return *b ? QStringLiteral("True") : QStringLiteral("False");
  return QString::number(std::get<int64_t>(mV));
}

bool PrefValue::toBool(bool fallback) const {
  if (const auto* b = std::get_if<bool>(&mV)) return *b;
  if (const auto* t = std::get_if<QString>(&mV)) {
    if (t->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t->compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  }
  return fallback;
}

int64_t PrefValue::toInt(int64_t fallback) const {
  if (const auto* i = std::get_if<int64_t>(&mV)) return *i;
  if (const auto* t = std::get_if<QString>(&mV)) {
    const QString s = t->trimmed();
    qsizetype at = 0;
    if (at < s.size() && (s[at] == u'-' || s[at] == u'+')) ++at;
    if (at < s.size() && s[at] >= u'0' && s[at] <= u'9') return valInt(s);
  }
  return fallback;
}

namespace ErrorUtilities {
QString GetFolderItemError(int64_t code) {
  switch (code) {
    case 0:
      return QStringLiteral("No Error");
    case 100:
      return QStringLiteral("Destination does not exist");
    case 101:
      return QStringLiteral("File not found");
    case 102:
      return QStringLiteral("Access denied");
    case 103:
      return QStringLiteral("Out of memory");
    case 104:
      return QStringLiteral("File in use");
    case 105:
      return QStringLiteral("Invalid name");
    default:
      return QStringLiteral("FolderItem Error ") + QString::number(code);
  }
}
}  // namespace ErrorUtilities

QString Preferences::folder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString Preferences::pathOf(const QString& name) const {
  const QString dir = folder();
  if (dir.isEmpty() || name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") return {};
  return dir + u'/' + name;
}

QList<QString> Preferences::keys() const {
  QList<QString> out;
  for (const auto& [key, value] : mDict) out.append(key);
  return out;
}

void Preferences::Put(const QString& key, const PrefValue& value) {
  if (const auto at = mIndex.constFind(key); at != mIndex.cend()) {
    mDict[*at].second = value;
    return;
  }
  mIndex.insert(key, mDict.size());
  mDict.append({key, value});
}

PrefValue Preferences::Get(const QString& key, const PrefValue& defaultValue) {
  if (const auto at = mIndex.constFind(key); at != mIndex.cend()) return mDict[*at].second;
  Put(key, defaultValue);
  return defaultValue;
}

void Preferences::Clear() {
  mDict.clear();
  mIndex.clear();
}

QString Preferences::ToXML(const QString& text) const {
  QString out = text;
  out.replace(u'&', QStringLiteral("&amp;"));
  out.replace(u'>', QStringLiteral("&gt;"));
  out.replace(u'<', QStringLiteral("&lt;"));
  return out;
}

QString Preferences::FromXML(const QString& text) const {
  QString out = text;
  out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return out;
}

bool Preferences::ReadFile() {
  if (Filename.isEmpty()) {
    plainBox(QStringLiteral("Can't read preferences because no filename has been set"));
    return false;
  }
  const QString path = pathOf(Filename);
  if (path.isEmpty()) {
    warningBox(QStringLiteral("Error reading preferences.") + kLineEnd + kLineEnd +
               QStringLiteral("Error: FolderItem is NIL"));
    return false;
  }
  QByteArray bytes;
  int err = 0;
  bool foreignLink = false;
  if (!readChecked(path, bytes, err, foreignLink)) {
    if (err == ENOENT) return false;  // no file (a folder missing on the way: none either)
    setAsideOrHold(path, err, foreignLink);
    return false;
  }
  const QString text = QString::fromUtf8(bytes);

  static const QString kKey = QStringLiteral("<key>");
  static const QString kKeyEnd = QStringLiteral("</key>");
  static const QString kString = QStringLiteral("<string>");
  static const QString kStringEnd = QStringLiteral("</string>");

  const qsizetype firstKey = text.indexOf(kKey);
  if (firstKey < 0 || text.indexOf(kKeyEnd, firstKey) < 0) {
    setAsideOrHold(path, 0, false);
    return false;
  }
  // Every search starts where the previous one of its kind ended or later,
  // so the scan reads the text a bounded number of times whatever it holds.
  // A value ends at its "</string>" only when no "<key>" comes first: a
  // "</string>" further on belongs to a later pair, and values reaching over
  // the keys that follow them would make every pair as long as the rest of
  // the file (a minute for a 1 MiB file). Such a pair is skipped, and the
  // scan goes on with the next key.
  const QStringView all(text);
  qsizetype key = firstKey;
  while (key >= 0) {
    const qsizetype keyStart = key + kKey.size();
    const qsizetype keyEnd = text.indexOf(kKeyEnd, keyStart);
    if (keyEnd < 0) break;
    const qsizetype str = text.indexOf(kString, keyEnd);
    if (str < 0) break;
    const qsizetype valueStart = str + kString.size();
    const qsizetype nextKey = text.indexOf(kKey, valueStart);
    const qsizetype limit = nextKey < 0 ? text.size() : nextKey;
    const qsizetype valueLength = all.mid(valueStart, limit - valueStart).indexOf(kStringEnd);
    if (valueLength < 0) {
      key = nextKey;
      continue;
    }
    Put(FromXML(text.mid(keyStart, keyEnd - keyStart)), FromXML(text.mid(valueStart, valueLength)));
    key = nextKey;
  }
  return true;
}

void Preferences::WriteFile() {
  if (Filename.isEmpty()) {
    plainBox(QStringLiteral("Can't write preferences because no filename has been set"));
    return;
  }
  if (mDict.isEmpty()) {
    plainBox(QStringLiteral("Can't write preferences because none have been set"));
    return;
  }
  QStringList lines{
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
      QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
      QStringLiteral("<plist version=\"1.0\">"),
      QStringLiteral("<dict>"),
  };
  for (qsizetype i = 0; i < mDict.size(); ++i) {
    if (i > 0) lines.append(QStringLiteral("\t"));
    lines.append(QStringLiteral("\t<key>") + ToXML(mDict[i].first) + QStringLiteral("</key>"));
    lines.append(QStringLiteral("\t"));
    lines.append(QStringLiteral("\t<string>") + ToXML(mDict[i].second.toText()) + QStringLiteral("</string>"));
  }
  lines.append(QStringLiteral("\t</dict>"));
  lines.append(QStringLiteral("</plist>"));
  lines.append(QString());
  // The file ends "</plist>" LF CR LF on every platform, so one file reads the same everywhere.
  const QByteArray bytes = (lines.join(u'\n') + QStringLiteral("\r\n")).toUtf8();

  const QString path = pathOf(Filename);
  if (path.isEmpty()) {
    warningBox(QStringLiteral("Error creating preferences file.") + kLineEnd + kLineEnd +
               QStringLiteral("Error: FolderItem is NIL"));
    return;
  }
  if (heldFiles().contains(path)) {
    // Once it is gone (the user moved it), the file can be written again.
    if (mayBeThere(path)) return;
    heldFiles().remove(path);
  }
  int err = 0;
  if (!writeWholeFile(path, bytes, err))
    warningBox(QStringLiteral("Error creating preferences file.") + kLineEnd + kLineEnd + errorLine(err, true));
}

void Preferences::DeleteFile() {
  const QString path = pathOf(Filename);
  if (path.isEmpty()) return;
  bool foreignLink = false;
  // What stays is read again at the next start; no write of this run replaces it meanwhile.
  if (const int e = removeFile(path, foreignLink))
    hold(path, QStringLiteral("Error deleting preferences file."), 0, QStringLiteral("The file could not be deleted"),
         e, foreignLink);
}

void Preferences::WritePagePrefsFile(const QString& text) {
  if (PagePrefsFilename.isEmpty()) {
    plainBox(QStringLiteral("can't write page preferences because no filename has been set"));
    return;
  }
  const QString path = pathOf(PagePrefsFilename);
  if (path.isEmpty()) {
    plainBox(QStringLiteral("couldn't write page preferences File"));
    return;
  }
  int err = 0;
  if (!writeWholeFile(path, (text + kLineEnd).toUtf8(), err))
    warningBox(QStringLiteral("Error creating preferences file.") + kLineEnd + kLineEnd + errorLine(err, true));
}

QString Preferences::ReadPagePrefsFile() {
  if (PagePrefsFilename.isEmpty()) {
    plainBox(QStringLiteral("Can't read preferences because no filename has been set"));
    return {};
  }
  const QString path = pathOf(PagePrefsFilename);
  if (path.isEmpty()) return {};
  QByteArray bytes;
  int err = 0;
  bool foreignLink = false;
  if (!readChecked(path, bytes, err, foreignLink)) {
    if (err == ENOENT) return {};
    warningBox(QStringLiteral("Error reading preferences.") + kLineEnd + kLineEnd + errorLine(err, false) + kLineEnd +
               QStringLiteral("A new preferences file will be created."));
    return {};
  }
  return QString::fromUtf8(bytes);
}

void Preferences::DeletePagePrefsFile() {
  const QString path = pathOf(PagePrefsFilename);
  bool foreignLink = false;
  if (!path.isEmpty()) removeFile(path, foreignLink);
}

void Preferences::PutWin(const QString& name, const WindowSettings& ws) {
  Put(name + QStringLiteral("_Left"), ws.Left);
  Put(name + QStringLiteral("_Top"), ws.Top);
  Put(name + QStringLiteral("_Width"), ws.Width);
  // Files in use spell the height key this way; reading and writing both keep it.
  Put(name + QStringLiteral("_Heigth"), ws.Height);
}

WindowSettings Preferences::GetWin(const QString& name) {
  const int64_t none = -1;
  WindowSettings ws;
  ws.Left = Get(name + QStringLiteral("_Left"), none).toInt(none);
  ws.Top = Get(name + QStringLiteral("_Top"), none).toInt(none);
  ws.Width = Get(name + QStringLiteral("_Width"), none).toInt(none);
  ws.Height = Get(name + QStringLiteral("_Heigth"), none).toInt(none);
  return ws;
}

WindowSettings Preferences::CreateWindowSettings(const QWidget* w) {
  // geometry() on both sides: mixing the frame position (pos()) with
  // setGeometry() would move the window by its frame on every run.
  const QRect g = w->geometry();
  return WindowSettings{g.y(), g.x(), g.width(), g.height()};
}

void Preferences::ApplyWindowSettings(const WindowSettings& ws, QWidget* w) {
  // Only what is stored and fits is applied: placing a window that has no
  // stored position would take its placement away from the platform (under
  // a window manager its title bar would land above the screen).
  QRect g = w->geometry();
  bool placed = false;
  for (const QRect& area : desktop::availableScreenAreas()) {
    const int64_t left = area.left(), top = area.top();
    if (ws.Left >= left && ws.Left < left + area.width() && ws.Top >= top && ws.Top < top + area.height()) {
      g.moveTo(static_cast<int>(ws.Left), static_cast<int>(ws.Top));
      placed = true;
      break;
    }
  }
  bool sized = false;
  if (ws.Width >= w->minimumWidth() && ws.Width <= w->maximumWidth()) {
    g.setWidth(static_cast<int>(ws.Width));
    sized = true;
  }
  if (ws.Height >= w->minimumHeight() && ws.Height <= w->maximumHeight()) {
    g.setHeight(static_cast<int>(ws.Height));
    sized = true;
  }
  if (placed)
    w->setGeometry(g);  // geometry(), as CreateWindowSettings takes it back
  else if (sized)
    w->resize(g.size());
}

}  // namespace tide
