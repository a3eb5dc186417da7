#pragma once
// The file list's rows and their table model. A row keeps what the folder
// reader read off the main thread (kind flags, nesting level, both dates as
// numbers), so neither painting nor the timer ever touches the disk; dates are
// turned into text only when a cell is shown.
#include "platform/core/DateValue.h"
#include "platform/core/FileItem.h"
#include "platform/core/FoundItem.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace tide {

// One row of the file list.
struct FileListRow {
  enum Flag : uint8_t {
    Hidden = 1,        // a dot-name: grey text while not selected
    Alias = 2,         // a symlink: italic, alias icon
    Folder = 4,        // a real folder: bold, folder icon
    TargetFolder = 8,  // an alias whose target is a folder
  };
  static constexpr int64_t NoDate = std::numeric_limits<int64_t>::min();
  // Deeper than any real path can go; keeps the indentation arithmetic in range.
  static constexpr int64_t MaxLevel = 1 << 20;

  FileItem item;      // the listed file or folder (the row tag): its name and its folder's item
  int32_t level = 0;  // nesting level, drawn as indentation
  uint8_t flags = 0;
  int64_t modification = NoDate;  // wall-clock seconds since 1904 (DateValue::wholeSeconds)
  int64_t creation = NoDate;

  bool has(Flag f) const { return (flags & f) != 0; }
  // The column-0 text, taken from the item's name (never re-read from the disk).
  QString displayName() const { return item.displayName(); }

  // A row from what the reader found.
  static FileListRow fromFound(const FoundItem& found);
  // "YYYY-MM-DD HH:MM:SS", or empty when the date is unknown.
  static QString formatDate(int64_t wallSeconds);
};

class FileListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { NameColumn = 0, ModifiedColumn = 1, CreatedColumn = 2, ColumnCount = 3 };
  // Mime type of a row dragged out of the list; the value is the row index in decimal digits.
  static constexpr const char* RowDragMimeType = "application/x-tidemarker-row";

  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

  // A row is an int64_t everywhere in the program; Qt's model interface takes
  // an int, and the list never holds more rows than an int counts, so the
  // conversion is exact and made only here.
  static int qtRow(int64_t row) { return static_cast<int>(row); }
  QModelIndex rowIndex(int64_t row, int column = NameColumn) const { return index(qtRow(row), column); }

  int64_t size() const { return std::ssize(mRows); }
  const FileListRow& row(int64_t r) const { return mRows[r]; }
  const std::deque<FileListRow>& rows() const { return mRows; }

  // Appends rows at the end with one insertion notice. The rows already held
  // stay where they are: growing the list never moves them.
  void appendRows(std::vector<FileListRow>&& rows);
  // New dates of a row after a date run changed it (read back by the worker).
  void setDates(int64_t row, bool hasCreation, const DateValue& creation, const DateValue& modification);
  // Removes whole ranges [first, last], already merged and sorted bottom-up.
  // With `removedItems`, the removed rows' items are moved there, in no
  // particular order, instead of being released here: the caller can free a
  // large removal in parts.
  void removeRanges(const std::vector<std::pair<int64_t, int64_t>>& bottomUpRanges,
                    std::vector<FileItem>* removedItems = nullptr);
  void clear();

  // The same removal in parts, for a caller that must not hold the thread
  // for the whole of it: the rows kept are copied into a new list a step at
  // a time while the views still show the old one, which the new list then
  // replaces under one reset; the old rows are freed a step at a time
  // afterwards. Nothing else may change the rows meanwhile. Only scattered
  // ranges in a long list are compacted this way: a removal whose ranges
  // removeRanges takes one by one has nothing to prepare, and
  // finishStagedRemoval removes them as removeRanges does.
  // Begins with ranges already merged and sorted bottom-up; returns how many
  // rows are to be looked at before the removal.
  int64_t beginStagedRemoval(std::vector<std::pair<int64_t, int64_t>> bottomUpRanges);
  // Looks at up to `most` more of those rows; returns how many it looked at.
  std::size_t stageRemoval(std::size_t most);
  // Removes the ranges begun with (the rest of their rows looked at first).
  void finishStagedRemoval();
  // Drops a removal begun and not finished: the rows stay as they are, and
  // the copies gathered so far join the old rows to be freed in parts.
  void discardStagedRemoval();
  // Old rows (and removed items) still held after a removal in parts.
  std::size_t retiredRows() const { return mRetired.size() + mRetiredItems.size(); }
  // Frees up to `most` of them; returns how many.
  std::size_t freeRetiredRows(std::size_t most);

  // The column-0 heading: "1 Item", otherwise the count and " Items".
  static QString countHeading(int64_t count);
  // Rewrites the heading from the current row count (only then does it change).
  void updateCountHeading();
  QString heading() const { return mHeading; }

private:
  // The most rows the list holds: what Qt's int row can number.
  static constexpr int64_t kMaxRows = std::numeric_limits<int>::max();

  // Kept in blocks: appending a million rows to a million rows costs the new
  // rows, not a move of the old ones on the main thread.
  std::deque<FileListRow> mRows;
  QString mHeading;
  // A removal in parts: its ranges (ascending; empty when none is begun),
  // the next of them and the next row to look at, and the rows kept so far.
  struct Staged {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    bool compacting = false;
    std::size_t range = 0;
    int64_t next = 0;
    std::deque<FileListRow> kept;
  } mStaged;
  std::deque<FileListRow> mRetired;     // the rows before the last removal in parts
  std::vector<FileItem> mRetiredItems;  // the items of ranges that were removed one by one
};

}  // namespace tide
