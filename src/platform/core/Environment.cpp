#include "platform/core/Environment.h"

#include "platform/core/AtomicFile.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide::env {
namespace {
std::mutex& mutex() {
  static std::mutex m;
  return m;
}
// Never destroyed: a worker may still ask while exit() runs the static
// destructors.
Overrides& current() {
  static Overrides* o = new Overrides;
  return *o;
}
template <typename F>
F get(F Overrides::*member) {
  std::lock_guard lock(mutex());
  return current().*member;
}
}  // namespace

namespace {

// Whether `path` names an existing folder of the running user, other than the
// root folder, reached as the writer reaches what it writes: each link on the
// way followed only when the running user or root owns it. Anything else would
// put what the program keeps where it does not belong: as root, below a HOME
// that does not exist (made anew from "/"), in the system's own folders
// ("/.config"), or in another user's folders, where that user then meets files
// of root's they can neither read nor replace.
bool isOwnFolder(QByteArray path) {
  if (!path.startsWith('/')) return false;
  // "/home/u/" and "/home/u/." name the folder itself.
  while (path.size() > 1 && (path.endsWith('/') || path.endsWith("/."))) path.chop(path.endsWith('/') ? 1 : 2);
  CheckedName folder;
  if (walkToName(QFile::decodeName(path), LastName::Followed, folder) != 0 || !folder.exists) return false;
  struct stat st {};
  struct stat root {};
  if (::fstatat(folder.folder.get(), folder.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid())
    return false;
  return ::stat("/", &root) != 0 || st.st_dev != root.st_dev || st.st_ino != root.st_ino;
}

}  // namespace

void ignoreUnusableXdgFolders() {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    if (qEnvironmentVariableIsSet(name) && !isOwnFolder(qgetenv(name))) qunsetenv(name);
  }
  // The folder lists are only looked in, never written to, and hold the
  // system's own folders: only relative entries, which no rule allows, go.
  for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    if (!qEnvironmentVariableIsSet(name)) continue;
    const QByteArray value = qgetenv(name);
    QByteArrayList kept;
    for (const QByteArray& folder : value.split(':'))
      if (folder.startsWith('/')) kept.append(folder);
    if (kept.isEmpty())
      qunsetenv(name);
    else if (const QByteArray joined = kept.join(':'); joined != value)
      qputenv(name, joined);
  }
}

void useAccountHomeWhenHomeIsUnusable() {
  if (isOwnFolder(qgetenv("HOME"))) return;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_dir || found->pw_dir[0] != '/') return;
  qputenv("HOME", QByteArray(found->pw_dir));
}

int64_t microseconds() {
  if (auto f = get(&Overrides::microseconds)) return f();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void wallClock(int64_t& seconds, int64_t& nanoseconds) {
  if (auto f = get(&Overrides::wallClock)) return f(seconds, nanoseconds);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  seconds = ts.tv_sec;
  nanoseconds = ts.tv_nsec;
}

void sleepMilliseconds(int ms) {
  if (auto f = get(&Overrides::sleepMilliseconds)) return f(ms);
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

QString executablePath() {
  if (auto f = get(&Overrides::executablePath)) return f();
  return QCoreApplication::applicationFilePath();
}

QString executableFolder() { return QFileInfo(executablePath()).absolutePath(); }

bool samePath(const QString& a, const QString& b) {
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
  return a.compare(b, Qt::CaseInsensitive) == 0;
#else
  // "CaseA" and "casea" are two folders here: a program moved between them has moved.
  return a == b;
#endif
}

QStringList commandLine() {
  if (auto f = get(&Overrides::commandLine)) return f();
  return QCoreApplication::arguments();
}

namespace {
QList<QByteArray>& rememberedArguments() {
  static QList<QByteArray> args;
  return args;
}
}  // namespace

void rememberCommandLine(int argc, char** argv) {
  QList<QByteArray> args;
  for (int i = 0; i < argc && argv && argv[i]; ++i) args.append(QByteArray(argv[i]));
  std::lock_guard lock(mutex());
  rememberedArguments() = args;
}

QList<QByteArray> commandLineBytes() {
  if (auto f = get(&Overrides::commandLineBytes)) return f();
  {
    std::lock_guard lock(mutex());
    if (!current().commandLine && !rememberedArguments().isEmpty()) return rememberedArguments();
  }
  QList<QByteArray> out;
  for (const QString& a : commandLine()) out.append(QFile::encodeName(a));
  return out;
}

Overrides setOverrides(const Overrides& o) {
  std::lock_guard lock(mutex());
  Overrides previous = current();
  current() = o;
  return previous;
}

}  // namespace tide::env
