#pragma once
// The names in a fixture folder in byte order, without "." and "..": the order
// the benchmarks hand their items to the worker.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace tide::bench {

inline std::vector<std::string> sortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tide::bench
