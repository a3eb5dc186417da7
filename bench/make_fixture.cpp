// Makes the benchmark's fixtures:
//   bench_make_fixture flat DIR [N]              N empty files (default 100000)
//   bench_make_fixture tree DIR [FOLDERS] [FILES] FOLDERS folders (default 1000, in
//                                                 groups of 10 under 100 parents) of
//                                                 FILES empty files each (default 100)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s flat DIR [N] | tree DIR [FOLDERS] [FILES]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::string root = argv[2];
  if (!makeDir(root)) return 1;
  if (kind == "flat") {
    const long n = argOr(argc, argv, 3, 100000);
    for (long i = 0; i < n; ++i)
      if (!makeFile(root + "/" + numbered("f", i))) return 1;
    std::printf("%ld files in %s\n", n, root.c_str());
    return 0;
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
    std::printf("%ld folders of %ld files in %s\n", folders, files, root.c_str());
    return 0;
  }
  std::fprintf(stderr, "unknown fixture kind %s\n", kind.c_str());
  return 2;
}
