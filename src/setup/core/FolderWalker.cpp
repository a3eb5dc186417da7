#include "setup/core/FolderWalker.h"

#include "platform/core/BidiIsolate.h"
#include "platform/core/LineEnd.h"
#include "platform/core/SlicedWork.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <sys/stat.h>

namespace tide {

namespace {

// Folders deeper than this in the walk give their descriptor back; when the
// walk returns to such a folder it opens it again as ".." of the child it
// leaves, checked against the folder's identity, so a deep tree cannot run
// out of descriptors and never needs a full path.
constexpr size_t kOpenFrames = 64;

// From this many children on, a folder's children are looked at ahead of the
// walk by a few threads: each look waits on the kernel (and, on a cold or
// network volume, on the disk), and one thread alone spends most of an add
// of a big folder there. Smaller folders are not worth the hand-over.
constexpr size_t kLookAheadFrom = 256;
// Children looked at in one window; the walk works on one window while the
// threads look at the next. The first windows are small so that the walk
// soon has work of its own beside the threads', the later ones large so
// that handing over costs little.
constexpr size_t kFirstLookWindow = 256;
constexpr size_t kLookWindow = 4096;
constexpr size_t kLookSlice = 64;

// What statAt told of one child, and errno when it failed.
struct Look {
  FileStat st;
  int error = 0;
  bool taken = false;  // false: left out (a cancel), the walk looks itself
};

// The looks at one folder's children, a window ahead of the walk. Only the
// threads write into a window until it is finished; then only the walk
// reads it. The folder's descriptor and names belong to the frame, which
// ends this before either goes.
class ChildLooks {
public:
  ChildLooks(WorkerThreads& threads, int folderFd, const QByteArray* names, size_t count, size_t from,
             const std::atomic<bool>& cancel)
      : mThreads(threads), mFd(folderFd), mNames(names), mCount(count), mCancel(cancel), mNext(from) {
    while (mPending.size() < kWindowsAhead && mNext < mCount) start();
  }
  ChildLooks(const ChildLooks&) = delete;
  ChildLooks& operator=(const ChildLooks&) = delete;
  ~ChildLooks() {
    for (Window& w : mPending) w.work->finish();
  }

  // The look at child `i` when this has it.
  bool take(size_t i, FileStat& st, int& error) {
    if (i < mReady.from || i >= mReady.from + mReady.looks.size()) {
      if (mPending.empty() || i < mPending.front().from || i >= mPending.front().from + mPending.front().looks.size())
        return false;
      mPending.front().work->finish();
      mReady = std::move(mPending.front());
      mPending.pop_front();
      if (mNext < mCount) start();
    }
    Look& look = mReady.looks[i - mReady.from];
    if (!look.taken) return false;
    st = look.st;
    error = look.error;
    return true;
  }

private:
  // Windows the threads may work on before the walk needs them: a thread
  // the system has set aside for a while holds up one window, which the walk
  // reaches only after the others.
  static constexpr size_t kWindowsAhead = 3;

  struct Window {
    size_t from = 0;
    std::vector<Look> looks;
    std::unique_ptr<SlicedWork> work;
  };

  void start() {
    mWindow = mWindow == 0 ? kFirstLookWindow : std::min(kLookWindow, mWindow * 2);
    Window& w = mPending.emplace_back();
    w.from = mNext;
    w.looks.assign(std::min(mWindow, mCount - mNext), Look{});
    mNext += w.looks.size();
    Look* const looks = w.looks.data();
    const QByteArray* const names = mNames + w.from;
    w.work =
        std::make_unique<SlicedWork>(mThreads, w.looks.size(), kLookSlice, [this, looks, names](size_t a, size_t b) {
          for (size_t k = a; k < b; ++k) {
            if (mCancel.load(std::memory_order_relaxed)) return;
            looks[k].st = statAt(mFd, names[k]);
            looks[k].error = looks[k].st.exists ? 0 : errno;
            looks[k].taken = true;
          }
        });
  }

  WorkerThreads& mThreads;
  const int mFd;
  const QByteArray* const mNames;
  const size_t mCount;
  const std::atomic<bool>& mCancel;
  size_t mNext;  // the first child no window holds yet
  size_t mWindow = 0;
  Window mReady;
  std::deque<Window> mPending;
};

struct Frame {
  FileItem folder;  // its children are made from it: each keeps its name, not a path
  std::vector<QByteArray> names;
  size_t next = 0;
  int64_t childLevel = 0;
  FileIdentity identity;
  int fd = -1;                        // the folder itself (O_PATH): children are looked at and entered through it
  std::unique_ptr<ChildLooks> looks;  // through fd, into names: ended before either goes

  Frame() = default;
  Frame(Frame&& o) noexcept
      : folder(std::move(o.folder)),
        names(std::move(o.names)),
        next(o.next),
        childLevel(o.childLevel),
        identity(o.identity),
        fd(std::exchange(o.fd, -1)),
        looks(std::move(o.looks)) {}
  Frame& operator=(Frame&&) = delete;
  Frame(const Frame&) = delete;
  ~Frame() { closeFd(); }
  void closeFd() {
    looks.reset();
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::atomic<FolderWalker::BeforeEnter> beforeEnter{nullptr};

// Errors that mean the item is simply gone (deleted, renamed or replaced during the walk).
bool isVanished(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// What the link `name` in the folder `dirFd` points to is a folder (the link followed).
bool targetIsFolderAt(int dirFd, const FileItem& item) {
  if (dirFd == AT_FDCWD) return item.targetIsDirectory();
  struct statx sx {};
  return ::statx(dirFd, item.nameBytes().constData(), AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) == 0 &&
         S_ISDIR(sx.stx_mode);
}

}  // namespace

FolderWalker::FolderWalker(const WalkFilters& filters, const std::atomic<bool>& cancel, Sink sink)
    : mFilters(filters), mCancel(cancel), mSink(std::move(sink)) {}

FolderWalker::~FolderWalker() = default;

FolderWalker::BeforeEnter FolderWalker::setBeforeEnter(BeforeEnter step) { return beforeEnter.exchange(step); }

void FolderWalker::walkAll(const std::vector<FileItem>& items) {
  for (const FileItem& item : items) {
    walk(item);
    if (cancelled()) break;
  }
}

void FolderWalker::noteUnreadable(const FileItem& folder) {
  const QByteArray path = folder.nativePathBytes();
  if (mSeenUnreadable.contains(path)) return;
  mSeenUnreadable.insert(path);
  mUnreadable.append(QFile::decodeName(path));
}

bool FolderWalker::handOn(const FileItem& item, int dirFd, int64_t level, const FileStat& st) {
  if (item.visible() || mFilters.hidden) {
    bool listed;
    if (st.isAlias)
      listed = mFilters.aliases;
    else if (st.isDirectory)
      listed = mFilters.folders;
    else
      listed = mFilters.files;  // plain files and also FIFOs, sockets and devices
    if (listed) {
      FoundItem found;
      found.targetIsFolder = st.isAlias && targetIsFolderAt(dirFd, item);
      found.item = item;
      found.level = level;
      found.stat = st;
      found.creation = st.creation();
      found.modification = st.modification();
      mSink(std::move(found));
    }
  }
  // Hidden or unlisted folders are still entered: their contents may be listed.
  return st.isDirectory && !st.isAlias && mFilters.contents;
}

void FolderWalker::walk(const FileItem& item) {
  if (item.isNull()) return;
  std::vector<Frame> stack;

  // Enters the folder `folder` of the folder `parentFd` (AT_FDCWD: by its path).
  auto enter = [&](const FileItem& folder, int parentFd, int64_t level, const FileStat& st) {
    for (const Frame& f : stack)
      if (f.identity == st.identity()) return;  // loops back to an ancestor
    Frame frame;
    frame.folder = folder;
    frame.childLevel = level + 1;
    frame.identity = st.identity();
    if (const BeforeEnter step = beforeEnter.load(std::memory_order_acquire)) step(folder);
    frame.fd = parentFd == AT_FDCWD
                   ? openPath(folder.nativePathBytes(), O_PATH | O_DIRECTORY | O_NOFOLLOW)
                   : ::openat(parentFd, folder.nameBytes().constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = frame.fd < 0 ? errno : 0;
    // Swapped between the look and the open: not the folder that was listed.
    if (frame.fd >= 0 && identityOf(frame.fd) != frame.identity) return;
    if (frame.fd >= 0) frame.names = readFolderNames(frame.fd, &error);
    if (error && !isVanished(error)) noteUnreadable(folder);
    if (frame.names.empty()) return;
    if (stack.size() >= kOpenFrames) stack[stack.size() - kOpenFrames].closeFd();
    stack.push_back(std::move(frame));
  };

  const QByteArray path = item.nativePathBytes();
  const FileStat first = statAt(AT_FDCWD, path);
  if (first.exists) {
    const FileItem listed(path, first.identity());
    if (handOn(listed, AT_FDCWD, 0, first)) enter(listed, AT_FDCWD, 0, first);
  } else if (!isVanished(errno)) {
    noteUnreadable(item);
  }

  while (!stack.empty()) {
    if (cancelled()) return;
    Frame& top = stack.back();
    if (top.next >= top.names.size()) {
      Frame done = std::move(top);
      stack.pop_back();
      if (!stack.empty() && stack.back().fd < 0) {
        // Given back while the walk was deeper: opened again from below.
        Frame& up = stack.back();
        up.fd = ::openat(done.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up.fd >= 0 && identityOf(up.fd) != up.identity) up.closeFd();
        if (up.fd < 0) {
          // Moved away meanwhile: what is left of it cannot be reached the way it was listed.
          noteUnreadable(up.folder);
          up.next = up.names.size();
        }
      }
      continue;
    }
    if (!top.looks && top.names.size() - top.next >= kLookAheadFrom) {
      if (!mThreads && slicedWorkThreads() > 0) mThreads = std::make_unique<WorkerThreads>(slicedWorkThreads());
      if (mThreads && mThreads->count() > 0)
        top.looks =
            std::make_unique<ChildLooks>(*mThreads, top.fd, top.names.data(), top.names.size(), top.next, mCancel);
    }
    const size_t index = top.next++;
    const QByteArray& name = top.names[index];
    FileStat st;
    int error = 0;
    if (!top.looks || !top.looks->take(index, st, error)) {
      st = statAt(top.fd, name);
      error = errno;
    }
    errno = error;
    if (st.exists) {
      const int64_t level = top.childLevel;
      const int fd = top.fd;
      const FileItem child(top.folder, name, st.identity());
      if (handOn(child, fd, level, st)) enter(child, fd, level, st);  // may move `top`
    } else if (!isVanished(errno)) {
      // A child that exists but cannot be looked at (a folder without search
      // permission) means its folder's contents were not fully read.
      noteUnreadable(stack.back().folder);
    }
  }
}

QString FolderWalker::unreadableMessage(const QStringList& folders,
                                        const std::function<QString(const QString&)>& shorten) {
  if (folders.isEmpty()) return {};
  constexpr int kShown = 20;
  QString text = QStringLiteral("The contents of these folders could not be read:") + QLatin1String(kLineEnd);
  const int shown = std::min<int>(kShown, static_cast<int>(folders.size()));
  for (int i = 0; i < shown; ++i)
    text += QLatin1String(kLineEnd) + isolated(shorten ? shorten(folders[i]) : folders[i]);
  if (folders.size() > kShown)
    text += QLatin1String(kLineEnd) + QStringLiteral("... and %1 more").arg(folders.size() - kShown);
  return text;
}

}  // namespace tide
