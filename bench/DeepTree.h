#pragma once
// A tree thousands of folders deep and a flat folder of as many items, for the
// benchmarks that compare the two. Each folder of the tree holds one file and
// the next folder, with names of 255 bytes, so the deepest paths are far
// longer than PATH_MAX; everything is made and removed relative to folder
// descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tide::bench {

inline const std::string& deepName() {
  static const std::string name(255, 'n');  // cut to leave room for the level's digits
  return name;
}

// The name of the tree's folder at `level` (1 is the top one).
inline std::string deepFolderName(int level) {
  return deepName().substr(0, 255 - std::to_string(level).size()) + std::to_string(level);
}

// depth folders, each holding "f..." and the next folder; the top one in `at`.
inline void makeTree(int at, int depth) {
  int fd = ::dup(at);
  for (int level = 1; level <= depth; ++level) {
    const std::string folder = deepFolderName(level);
    ::mkdirat(fd, folder.c_str(), 0755);
    const int next = ::openat(fd, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    const std::string file(255, 'f');
    ::close(::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  ::close(fd);
}

// `count` empty files with names of 255 bytes in `at`; returns their names.
inline std::vector<std::string> makeFlat(int at, int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(249, 'f') + std::to_string(1000000 + i).substr(1));
    ::close(::openat(at, names.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  return names;
}

// Removes a tree of single folders of any depth without long paths: the
// folder below moves up in place of the one removed.
inline void removeTree(int at, const std::string& top) {
  std::string current = top;
  for (int step = 0; !current.empty(); ++step) {
    const int fd = ::openat(at, current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) break;
    DIR* d = ::fdopendir(fd);
    std::string below;
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      (e->d_type == DT_DIR ? below : files.emplace_back()) = n;
    }
    for (const std::string& f : files) ::unlinkat(::dirfd(d), f.c_str(), 0);
    const std::string next = below.empty() ? std::string() : "up" + std::to_string(step);
    if (!below.empty()) ::renameat(::dirfd(d), below.c_str(), at, next.c_str());
    ::closedir(d);
    ::unlinkat(at, current.c_str(), AT_REMOVEDIR);
    current = next;
  }
}

}  // namespace tide::bench
