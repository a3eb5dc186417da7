#include "setup/core/RowSelectionModel.h"

namespace tide {

namespace {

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
    if (parent.isValid()) return;
    kept_.rowsRemoved(first, last);
    current_.rowsRemoved(first, last);
    changed();
  });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) return;
    // Rows appended at the end move nothing.
    kept_.rowsInserted(first, last - first + 1);
    current_.rowsInserted(first, last - first + 1);
  });
  // Rows that moved or were rebuilt are not the rows that were selected.
  connect(model, &QAbstractItemModel::modelReset, this, [this] { clearRows(); });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { clearRows(); });
}

bool RowSelectionModel::rowSelected(int64_t row) const {
  if (!current_.empty() && current_.contains(row)) {
    if (currentCommand_ & QItemSelectionModel::Toggle) return !kept_.contains(row);
    return !(currentCommand_ & QItemSelectionModel::Deselect);
  }
  return kept_.contains(row);
}

bool RowSelectionModel::anySelected() const {
  if (current_.empty()) return !kept_.empty();
  return !selectedRows().empty();
}

RowRanges RowSelectionModel::selectedRows() const {
  if (current_.empty()) return kept_;
  if (currentCommand_ & QItemSelectionModel::Toggle) return kept_.toggled(current_);
  if (currentCommand_ & QItemSelectionModel::Deselect) return kept_.without(current_);
  return kept_.united(current_);
}

int64_t RowSelectionModel::firstSelectedRow() const {
  if (current_.empty()) return kept_.firstRow();
  return selectedRows().firstRow();
}

void RowSelectionModel::finalize() {
  if (current_.empty()) return;
  kept_ = selectedRows();
  current_.clear();
}

void RowSelectionModel::changed() { emit selectionChanged(QItemSelection(), QItemSelection()); }

void RowSelectionModel::selectRows(std::vector<int64_t> rows) {
  if (rows.empty()) return;
  finalize();
  kept_.addRows(std::move(rows));
  changed();
}

void RowSelectionModel::clearRows() {
  if (kept_.empty() && current_.empty()) return;
  kept_.clear();
  current_.clear();
  changed();
}

void RowSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  select(QItemSelection(index, index), command);
}

void RowSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
  if (command == QItemSelectionModel::NoUpdate) return;
  if (command & QItemSelectionModel::Clear) {
    kept_.clear();
    current_.clear();
  }
  // A selection made without Current is final at once; one made with Current
  // replaces the previous one made so, until a final one comes.
  if (!(command & QItemSelectionModel::Current)) finalize();
  if (command & (QItemSelectionModel::Toggle | QItemSelectionModel::Select | QItemSelectionModel::Deselect)) {
    current_ = rowsOf(selection);
    currentCommand_ = command;
    if (!(command & QItemSelectionModel::Current)) finalize();
  }
  changed();
}

void RowSelectionModel::clear() {
  clearRows();
  QItemSelectionModel::clear();  // the current index
}

void RowSelectionModel::reset() {
  kept_.clear();
  current_.clear();
  QItemSelectionModel::reset();
}

}  // namespace tide
