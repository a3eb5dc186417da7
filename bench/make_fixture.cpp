// Makes the benchmarks' fixtures:
//   bench_make_fixture flat DIR [N]              N empty files (default 100000)
//   bench_make_fixture tree DIR [FOLDERS] [FILES] FOLDERS folders (default 1000, in
//                                                 groups of 10 under 100 parents) of
//                                                 FILES empty files each (default 100)
//   bench_make_fixture deep DIR [LEVELS]         LEVELS folders (default 3000), each
//                                                 inside the one before, and an empty
//                                                 file beside each; every name 255 bytes
// Once made, the fixture is counted: when it does not hold what was asked for
// (out of inodes or space, or a folder that held something else before), the
// program says so and ends with status 1. It prints the counts it made.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "mkdir %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

bool makeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
}

std::string numbered(const char* prefix, long i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06ld", prefix, i);
  return buf;
}

long argOr(int argc, char** argv, int index, long fallback) {
  if (argc <= index) return fallback;
  const long v = std::strtol(argv[index], nullptr, 10);
  return v > 0 ? v : fallback;
}

struct Count {
  long folders = 0;  // the root included
  long files = 0;
};

// The subfolders of the open folder `fd`; its other entries are counted as files.
std::vector<std::string> listFolder(int fd, Count& count) {
  std::vector<std::string> folders;
  const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
  if (!dir) {
    if (own >= 0) ::close(own);
    return folders;
  }
  while (const dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      folders.emplace_back(e->d_name);
    else
      ++count.files;
  }
  ::closedir(dir);
  return folders;
}

// Everything in `root`, the root included. One descriptor at a time: each
// folder is entered from the one above and left through "..", so neither
// depth nor the descriptor limit stops the count.
Count countTree(const std::string& root) {
  Count count;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return count;
  struct Level {
    std::vector<std::string> folders;
    size_t next = 0;
  };
  ++count.folders;
  std::vector<Level> stack{{listFolder(fd, count)}};
  while (fd >= 0) {
    Level& top = stack.back();
    if (top.next < top.folders.size()) {
      const int sub = ::openat(fd, top.folders[top.next++].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) continue;
      ::close(fd);
      fd = sub;
      ++count.folders;
      stack.push_back({listFolder(fd, count)});
      continue;
    }
    stack.pop_back();
    const int up = stack.empty() ? -1 : ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = up;
  }
  return count;
}

// Compares what `root` holds now with what was asked for.
int checked(const std::string& root, long folders, long files) {
  const Count count = countTree(root);
  if (count.folders != folders || count.files != files) {
    std::fprintf(stderr,
                 "%s holds %ld folders and %ld files, not the %ld folders and %ld files asked for "
                 "(out of inodes or space, or the folder held something before); not a usable fixture\n",
                 root.c_str(), count.folders, count.files, folders, files);
    return 1;
  }
  std::printf("%s: %ld folders and %ld files, %ld items\n", root.c_str(), folders, files, folders + files);
  return 0;
}

// The deep tree: each level opened from the one above, as no path reaches its
// bottom (a path of 3,000 names of 255 bytes is 750 KB long).
int makeDeep(const std::string& root, long levels) {
  const std::string folderName(255, 'd');
  const std::string fileName = std::string(251, 'f') + ".txt";
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (long level = 1; level <= levels; ++level) {
    if (fd < 0) {
      std::fprintf(stderr, "open level %ld: %s\n", level - 1, std::strerror(errno));
      return 1;
    }
    const int file = ::openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || (::mkdirat(fd, folderName.c_str(), 0755) != 0 && errno != EEXIST)) {
      std::fprintf(stderr, "level %ld: %s\n", level, std::strerror(errno));
      if (file >= 0) ::close(file);
      ::close(fd);
      return 1;
    }
    ::close(file);
    const int next = ::openat(fd, folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd >= 0) ::close(fd);
  return checked(root, levels + 1, levels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s flat DIR [N] | tree DIR [FOLDERS] [FILES] | deep DIR [LEVELS]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::string root = argv[2];
  if (!makeDir(root)) return 1;
  if (kind == "flat") {
    const long n = argOr(argc, argv, 3, 100000);
    for (long i = 0; i < n; ++i)
      if (!makeFile(root + "/" + numbered("f", i))) return 1;
    return checked(root, 1, n);
  }
  if (kind == "tree") {
    const long folders = argOr(argc, argv, 3, 1000);
    const long files = argOr(argc, argv, 4, 100);
    for (long f = 0; f < folders; ++f) {
      const std::string parent = root + "/" + numbered("p", f / 10);
      if (!makeDir(parent)) return 1;
      const std::string folder = parent + "/" + numbered("d", f);
      if (!makeDir(folder)) return 1;
      for (long i = 0; i < files; ++i)
        if (!makeFile(folder + "/" + numbered("f", i))) return 1;
    }
    return checked(root, 1 + (folders + 9) / 10 + folders, folders * files);
  }
  if (kind == "deep") return makeDeep(root, argOr(argc, argv, 3, 3000));
  std::fprintf(stderr, "unknown fixture kind %s\n", kind.c_str());
  return 2;
}
