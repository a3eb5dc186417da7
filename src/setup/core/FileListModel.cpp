#include "setup/core/FileListModel.h"

#include <QMimeData>

#include <algorithm>

namespace tide {

FileListRow FileListRow::fromFound(const FoundItem& found) {
  const FileStat& stat = found.stat;
  FileListRow row;
  row.item = found.item;
  row.level = static_cast<int32_t>(std::clamp<int64_t>(found.level, 0, MaxLevel));
  if (!found.item.visible()) row.flags |= Hidden;
  if (stat.isAlias) {
    row.flags |= Alias;
    if (found.targetIsFolder) row.flags |= TargetFolder;
  } else if (stat.isDirectory) {
    row.flags |= Folder;
  }
  if (stat.exists) {
    if (found.modification.isValid()) row.modification = found.modification.wholeSeconds();
    if (stat.hasCreation && found.creation.isValid()) row.creation = found.creation.wholeSeconds();
  }
  return row;
}

QString FileListRow::formatDate(int64_t wallSeconds) {
  if (wallSeconds == NoDate) return {};
  DateValue d;
  d.setTotalSeconds(static_cast<double>(wallSeconds));
  return d.isValid() ? d.sqlDateTime() : QString();
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent), mHeading(countHeading(0)) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return qtRow(size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= size()) return {};
  if (role != Qt::DisplayRole) return {};
  const FileListRow& r = row(index.row());
  switch (index.column()) {
    case NameColumn:
      return r.displayName();
    case ModifiedColumn:
      return FileListRow::formatDate(r.modification);
    case CreatedColumn:
      return FileListRow::formatDate(r.creation);
    default:
      return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn:
      return mHeading;
    case ModifiedColumn:
      return QStringLiteral("Modified");
    case CreatedColumn:
      return QStringLiteral("Created");
    default:
      return {};
  }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows can be dragged out (onto the new-date group) but never dropped back to reorder.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList FileListModel::mimeTypes() const { return {QString::fromLatin1(RowDragMimeType)}; }

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  // One value only, also when several rows are selected: the row the drag started on
  // is handed first by the view.
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(RowDragMimeType), QByteArray::number(indexes.first().row()));
  return mime;
}

void FileListModel::appendRows(std::vector<FileListRow>&& rows) {
  if (rows.empty()) return;
  const int64_t room = kMaxRows - size();
  if (std::ssize(rows) > room) rows.erase(rows.begin() + room, rows.end());
  if (rows.empty()) return;
  const int64_t first = size();
  beginInsertRows({}, qtRow(first), qtRow(first + std::ssize(rows) - 1));
  mRows.insert(mRows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
}

void FileListModel::setDates(int64_t row, bool hasCreation, const DateValue& creation, const DateValue& modification) {
  if (row < 0 || row >= size()) return;  // never touch a row that is gone
  FileListRow& r = mRows[row];
  r.modification = modification.isValid() ? modification.wholeSeconds() : FileListRow::NoDate;
  r.creation = hasCreation && creation.isValid() ? creation.wholeSeconds() : FileListRow::NoDate;
  emit dataChanged(rowIndex(row, ModifiedColumn), rowIndex(row, CreatedColumn));
}

namespace {
// What a reset costs the views beyond their pass over the rows (they drop
// and rebuild their state), counted in rows.
constexpr int64_t kRowsPerReset = 1024;

// Whether the ranges cost less compacted under one reset than removed one by one.
bool compacts(const std::vector<std::pair<int64_t, int64_t>>& bottomUpRanges, int64_t count) {
  const int64_t compaction = 2 * count + kRowsPerReset;
  int64_t oneByOne = 0;
  for (const auto& [first, last] : bottomUpRanges) {
    if (first < 0 || last < first || last >= count) continue;
    oneByOne += count + (count - last - 1);
    if (oneByOne > compaction) return true;
  }
  return false;
}
}  // namespace

void FileListModel::removeRanges(const std::vector<std::pair<int64_t, int64_t>>& bottomUpRanges,
                                 std::vector<FileItem>* removedItems) {
  // Each removal notice makes the views pass over all their rows (the row
  // header rebuilds its record of every row), and our own rows below the
  // range move up. One compaction under a reset moves each of our rows at
  // most once, and the views rebuild once. Take the cheaper path: a single
  // range goes on its own, scattered ranges in a long list are compacted.
  const int64_t count = size();
  if (compacts(bottomUpRanges, count)) {
    std::vector<char> gone(mRows.size(), 0);
    for (const auto& [first, last] : bottomUpRanges)
      for (int64_t r = std::max<int64_t>(first, 0); r <= last && r < count; ++r) gone[r] = 1;
    beginResetModel();
    int64_t out = 0;
    for (int64_t in = 0; in < count; ++in) {
      if (!gone[in])
        mRows[out++] = std::move(mRows[in]);
      else if (removedItems)
        removedItems->push_back(std::move(mRows[in].item));
    }
    mRows.erase(mRows.begin() + out, mRows.end());
    endResetModel();
    return;
  }
  for (const auto& [first, last] : bottomUpRanges) {
    if (first < 0 || last < first || last >= size()) continue;
    beginRemoveRows({}, qtRow(first), qtRow(last));
    if (removedItems)
      for (int64_t r = first; r <= last; ++r) removedItems->push_back(std::move(mRows[r].item));
    mRows.erase(mRows.begin() + first, mRows.begin() + last + 1);
    endRemoveRows();
  }
}

int64_t FileListModel::beginStagedRemoval(std::vector<std::pair<int64_t, int64_t>> bottomUpRanges) {
  const int64_t count = size();
  mStaged = {};
  mStaged.compacting = compacts(bottomUpRanges, count);
  if (!mStaged.compacting) {
    mStaged.ranges = std::move(bottomUpRanges);
    return 0;
  }
  // Ascending and inside the list, as the compaction takes them.
  std::erase_if(bottomUpRanges,
                [count](const auto& r) { return r.second < 0 || r.second < r.first || r.first >= count; });
  for (auto& r : bottomUpRanges) r = {std::max<int64_t>(r.first, 0), std::min(r.second, count - 1)};
  std::reverse(bottomUpRanges.begin(), bottomUpRanges.end());
  mStaged.ranges = std::move(bottomUpRanges);
  return count;
}

std::size_t FileListModel::stageRemoval(std::size_t most) {
  if (!mStaged.compacting) return 0;
  const int64_t start = mStaged.next;
  const int64_t end = std::min<int64_t>(size(), start + static_cast<int64_t>(std::min<std::size_t>(most, kMaxRows)));
  const auto& ranges = mStaged.ranges;
  while (mStaged.next < end) {
    while (mStaged.range < ranges.size() && ranges[mStaged.range].second < mStaged.next) ++mStaged.range;
    const int64_t keptEnd = mStaged.range < ranges.size() ? std::min(end, ranges[mStaged.range].first) : end;
    if (mStaged.next < keptEnd) {
      // Copies: the views show these rows until the removal.
      mStaged.kept.insert(mStaged.kept.end(), mRows.begin() + mStaged.next, mRows.begin() + keptEnd);
      mStaged.next = keptEnd;
    } else {
      mStaged.next = std::min(end, ranges[mStaged.range].second + 1);
    }
  }
  return static_cast<std::size_t>(end - start);
}

void FileListModel::finishStagedRemoval() {
  if (!mStaged.compacting) {
    removeRanges(mStaged.ranges, &mRetiredItems);
    mStaged = {};
    return;
  }
  while (mStaged.next < size()) stageRemoval(static_cast<std::size_t>(size() - mStaged.next));
  beginResetModel();
  mRows.swap(mStaged.kept);
  // The old rows hold the removed items and copies of the kept ones: the
  // caller frees them in parts.
  if (mRetired.empty())
    mRetired.swap(mStaged.kept);
  else
    mRetired.insert(mRetired.end(), std::make_move_iterator(mStaged.kept.begin()),
                    std::make_move_iterator(mStaged.kept.end()));
  endResetModel();
  mStaged = {};
}

void FileListModel::discardStagedRemoval() {
  if (mRetired.empty())
    mRetired.swap(mStaged.kept);
  else
    mRetired.insert(mRetired.end(), std::make_move_iterator(mStaged.kept.begin()),
                    std::make_move_iterator(mStaged.kept.end()));
  mStaged = {};
}

std::size_t FileListModel::freeRetiredRows(std::size_t most) {
  std::size_t freed = 0;
  const std::size_t items = std::min(most, mRetiredItems.size());
  mRetiredItems.erase(mRetiredItems.end() - static_cast<std::ptrdiff_t>(items), mRetiredItems.end());
  freed += items;
  const std::size_t rows = std::min(most - freed, mRetired.size());
  mRetired.erase(mRetired.end() - static_cast<std::ptrdiff_t>(rows), mRetired.end());
  freed += rows;
  if (mRetiredItems.empty()) mRetiredItems.shrink_to_fit();
  if (mRetired.empty()) mRetired.shrink_to_fit();
  return freed;
}

void FileListModel::clear() {
  if (mRows.empty()) return;
  beginResetModel();
  mRows.clear();
  mRows.shrink_to_fit();
  endResetModel();
}

QString FileListModel::countHeading(int64_t count) {
  if (count == 1) return QStringLiteral("1 Item");
  return QString::number(count) + QStringLiteral(" Items");
}

void FileListModel::updateCountHeading() {
  mHeading = countHeading(size());
  emit headerDataChanged(Qt::Horizontal, NameColumn, NameColumn);
}

}  // namespace tide
