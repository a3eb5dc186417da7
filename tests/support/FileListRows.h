#pragma once
// Rows for tests of the file list: named r0, r1, ... in a folder that need
// not exist (rows never read the disk).
#include "setup/core/FileListModel.h"

#include <utility>
#include <vector>

namespace tide::test {

inline void appendNamedRows(FileListModel& model, int n) {
  std::vector<FileListRow> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    FileListRow r;
    r.item = FileItem::fromPath(QStringLiteral("/nowhere/r%1").arg(i));
    rows.push_back(std::move(r));
  }
  model.appendRows(std::move(rows));
}

}  // namespace tide::test
