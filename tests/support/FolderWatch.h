#pragma once
// Records what happens in a folder while it lives (inotify): every open,
// read, write, creation, rename and removal of the folder itself and of the
// names in it. The kernel queues each event as the call is made, so what a
// finished call did is there to be taken at once, with no waiting.
#include <QFile>
#include <QString>
#include <QStringList>

#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace tide::test {

class FolderWatch {
public:
  explicit FolderWatch(const QString& folder) : mFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (mFd >= 0 && ::inotify_add_watch(mFd, QFile::encodeName(folder).constData(), IN_ALL_EVENTS) < 0) {
      ::close(mFd);
      mFd = -1;
    }
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() {
    if (mFd >= 0) ::close(mFd);
  }

  bool ready() const { return mFd >= 0; }

  // What happened since the last call, one line per event: its kind and the name it concerns.
  QStringList events() {
    QStringList out;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = mFd >= 0 ? ::read(mFd, buffer, sizeof buffer) : -1;
      if (n <= 0) return out;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        out.append(kindOf(e->mask) + ' ' + (e->len ? QFile::decodeName(e->name) : QStringLiteral(".")));
        at += ssize_t(sizeof(inotify_event)) + e->len;
      }
    }
  }

private:
  static QString kindOf(uint32_t mask) {
    static const std::pair<uint32_t, const char*> kKinds[] = {
        {IN_ACCESS, "read"},
        {IN_MODIFY, "write"},
        {IN_ATTRIB, "attrib"},
        {IN_CLOSE_WRITE, "close"},
        {IN_CLOSE_NOWRITE, "close"},
        {IN_OPEN, "open"},
        {IN_MOVED_FROM, "moved-from"},
        {IN_MOVED_TO, "moved-to"},
        {IN_CREATE, "create"},
        {IN_DELETE, "delete"},
        {IN_DELETE_SELF, "delete-self"},
        {IN_MOVE_SELF, "move-self"},
    };
    QStringList kinds;
    for (const auto& [bit, name] : kKinds)
      if (mask & bit) kinds.append(QString::fromLatin1(name));
    return kinds.isEmpty() ? QStringLiteral("other") : kinds.join(u'+');
  }

  int mFd = -1;
};

}  // namespace tide::test
