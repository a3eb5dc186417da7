/*
 * Keeps a whole-row selection for a flat model as two RowRanges: mKept holds finished selections,
 * and mCurrent holds one still being made under the Current flag, with mCurrentCommand saying
 * whether it adds, removes or toggles. Queries combine the two on demand, so a drag that grows or
 * shrinks only replaces mCurrent and leaves the kept rows alone. select() takes every view change,
 * and finalize() folds mCurrent into mKept. Model signals about top-level rows shift or clear both
 * sets, so the stored row numbers keep matching the model.
 */
#include "setup/core/RowSelectionModel.h"

namespace tide {

namespace {

// Columns are ignored: a range over rows 3..5 in any columns gives the row range 3..5. Invalid
// ranges are dropped.
RowRanges rowsOf(const QItemSelection& selection) {
  std::vector<RowRanges::Range> ranges;
  ranges.reserve(static_cast<std::size_t>(selection.size()));
  for (const QItemSelectionRange& r : selection)
    if (r.isValid()) ranges.emplace_back(r.top(), r.bottom());
  return RowRanges::fromRanges(std::move(ranges));
}

}  // namespace

RowSelectionModel::RowSelectionModel(QAbstractItemModel* model, QObject* parent) : QItemSelectionModel(model, parent) {
  if (!model) return;
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
    // Only top-level rows belong to this selection, so changes under a parent are ignored.
    if (parent.isValid()) return;
    mKept.rowsRemoved(first, last);
    mCurrent.rowsRemoved(first, last);
    changed();
  });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) return;
    // Rows appended at the end move nothing.
    mKept.rowsInserted(first, last - first + 1);
    // The count is last - first + 1: rows 4..6 inserted shift everything from row 4 down by 3.
    mCurrent.rowsInserted(first, last - first + 1);
  });
  // Rows that moved or were rebuilt are not the rows that were selected.
  connect(model, &QAbstractItemModel::modelReset, this, [this] { clearRows(); });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { clearRows(); });
}

bool RowSelectionModel::rowSelected(int64_t row) const {
  if (!mCurrent.empty() && mCurrent.contains(row)) {
    // Under Toggle, a row in mCurrent shows the opposite of its kept state. With kept 2..4 and
    // current 3..6, row 3 reads unselected and row 6 reads selected.
    if (mCurrentCommand & QItemSelectionModel::Toggle) return !mKept.contains(row);
    return !(mCurrentCommand & QItemSelectionModel::Deselect);
  }
  return mKept.contains(row);
}

bool RowSelectionModel::anySelected() const {
  if (mCurrent.empty()) return !mKept.empty();
  // A Deselect in progress can empty the result even when mKept is not empty, so the combination
  // must be built.
  return !selectedRows().empty();
}

RowRanges RowSelectionModel::selectedRows() const {
  if (mCurrent.empty()) return mKept;
  if (mCurrentCommand & QItemSelectionModel::Toggle) return mKept.toggled(mCurrent);
  if (mCurrentCommand & QItemSelectionModel::Deselect) return mKept.without(mCurrent);
  return mKept.united(mCurrent);
}

int64_t RowSelectionModel::firstSelectedRow() const {
  if (mCurrent.empty()) return mKept.firstRow();
  return selectedRows().firstRow();
}

void RowSelectionModel::finalize() {
  if (mCurrent.empty()) return;
  mKept = selectedRows();
  mCurrent.clear();
}

void RowSelectionModel::changed() { emit selectionChanged(QItemSelection(), QItemSelection()); }

void RowSelectionModel::selectRows(std::vector<int64_t> rows) {
  if (rows.empty()) return;
  // Fixing the in-progress selection first keeps the added rows selected, even if a Deselect or
  // Toggle under Current was pending.
  finalize();
  mKept.addRows(std::move(rows));
  changed();
}

void RowSelectionModel::clearRows() {
  if (mKept.empty() && mCurrent.empty()) return;
  mKept.clear();
  mCurrent.clear();
  changed();
}

void RowSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  select(QItemSelection(index, index), command);
}

void RowSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
  // NoUpdate carries no flags: nothing changes and no signal is emitted.
  if (command == QItemSelectionModel::NoUpdate) return;
  if (command & QItemSelectionModel::Clear) {
    // Emptying both sets before the new range is applied makes ClearAndSelect leave exactly the
    // new rows.
    mKept.clear();
    mCurrent.clear();
  }
  // A selection made without Current is final at once; one made with Current
  // replaces the previous one made so, until a final one comes.
  if (!(command & QItemSelectionModel::Current)) finalize();
  if (command & (QItemSelectionModel::Toggle | QItemSelectionModel::Select | QItemSelectionModel::Deselect)) {
    // This replaces the previous in-progress rows rather than adding to them. A drag from row 2 to
    // 7 and back to 5 leaves current as 2..5.
    mCurrent = rowsOf(selection);
    mCurrentCommand = command;
    if (!(command & QItemSelectionModel::Current)) finalize();
  }
  changed();
}

void RowSelectionModel::clear() {
  clearRows();
  QItemSelectionModel::clear();  // the current index
}

void RowSelectionModel::reset() {
  mKept.clear();
  mCurrent.clear();
  QItemSelectionModel::reset();
}

}  // namespace tide
