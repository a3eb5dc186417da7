#include "setup/FileListView.h"

#include "setup/FileListDelegate.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

namespace tide {

FileListView::FileListView(QWidget* parent)
    : QTableView(parent), model_(new FileListModel(this)), delegate_(new FileListDelegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setSortingEnabled(false);
  setCornerButtonEnabled(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows may be dragged onto the new-date group but never dropped back here;
  // drops of files go to the group box around the list.
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setAcceptDrops(false);
  setDefaultDropAction(Qt::CopyAction);

  QHeaderView* rowsHeader = verticalHeader();
  rowsHeader->hide();
  rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
  rowsHeader->setMinimumSectionSize(1);
  rowsHeader->setDefaultSectionSize(FileListDelegate::RowHeight);

  QHeaderView* columns = horizontalHeader();
  columns->setSectionsMovable(false);
  columns->setSectionsClickable(false);
  columns->setHighlightSections(false);
  columns->setSortIndicatorShown(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  columns->setMinimumSectionSize(0);
  columns->setSectionResizeMode(FileListModel::NameColumn, QHeaderView::Stretch);
  columns->setSectionResizeMode(FileListModel::ModifiedColumn, QHeaderView::Fixed);
  columns->setSectionResizeMode(FileListModel::CreatedColumn, QHeaderView::Fixed);
  applyDateColumns(true);

  const auto stale = [this] {
    if (!applyingSelection_) keptStale_ = true;
  };
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, stale);
  connect(model_, &QAbstractItemModel::modelReset, this, stale);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, stale);
  connect(model_, &QAbstractItemModel::layoutChanged, this, stale);
}

void FileListView::applyDateColumns(bool showDateColumns) {
  constexpr int kDateWidth = 125;
  QHeaderView* columns = horizontalHeader();
  for (int c : {int(FileListModel::ModifiedColumn), int(FileListModel::CreatedColumn)}) {
    columns->setSectionHidden(c, !showDateColumns);
    if (showDateColumns) columns->resizeSection(c, kDateWidth);
  }
}

void FileListView::selectRows(const std::vector<int64_t>& rows) {
  if (rows.empty() || !selectionModel()) return;
  const QItemSelection selection = model_->selectionForRows(rows);
  if (!selection.isEmpty())
    selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListView::startRunSelection() {
  if (!selectionModel()) return;
  if (model_->size() > 0) selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  selectionModel()->clearSelection();
  keptRanges_.clear();
  keptSelection_.clear();
  keptStale_ = false;
}

void FileListView::refreshRows(const std::vector<ChangedRow>& rows) {
  std::vector<int64_t> indexes;
  indexes.reserve(rows.size());
  for (const ChangedRow& r : rows) {
    if (r.row < 0 || r.row >= model_->size()) continue;
    model_->setDates(r.row, r.hasCreation, r.creation, r.modification);
    // A row whose other date could not be written shows its new dates but is not a changed row.
    if (r.changed) indexes.push_back(r.row);
  }
  if (indexes.empty() || !selectionModel()) return;
  if (keptStale_) {
    keptRanges_ = selectedRowRanges();
    keptSelection_.clear();
  }
  std::vector<std::pair<int64_t, int64_t>> merged = FileListModel::withRows(keptRanges_, std::move(indexes));
  // A range that did not change keeps its selection range (and so its
  // persistent indexes): only new or widened ranges cost the model anything.
  QItemSelection selection;
  selection.reserve(static_cast<qsizetype>(merged.size()));
  const int lastColumn = FileListModel::ColumnCount - 1;
  const bool reuse = !keptStale_ && keptSelection_.size() == static_cast<qsizetype>(keptRanges_.size());
  size_t old = 0;
  for (const auto& range : merged) {
    while (reuse && old < keptRanges_.size() && keptRanges_[old].first < range.first) ++old;
    if (reuse && old < keptRanges_.size() && keptRanges_[old] == range)
      selection.append(keptSelection_.at(static_cast<qsizetype>(old)));
    else
      selection.append(QItemSelectionRange(model_->index(static_cast<int>(range.first), 0),
                                           model_->index(static_cast<int>(range.second), lastColumn)));
  }
  keptRanges_ = std::move(merged);
  keptSelection_ = selection;
  keptStale_ = false;
  // Adding a batch with Select merges it against every range already
  // selected, which grows with the square of scattered rows. The whole
  // selection, its ranges already spanning every column, replaces the old
  // one in two linear steps: cleared, then selected into an empty model.
  applyingSelection_ = true;
  selectionModel()->clearSelection();
  selectionModel()->select(selection, QItemSelectionModel::Select);
  applyingSelection_ = false;
}

void FileListView::scrollRowToTop(int64_t row) {
  if (row < 0 || row >= model_->size()) return;
  // Rows appended in this event are laid out only later; scrolling before
  // that would stop at the old end of the list.
  executeDelayedItemsLayout();
  scrollTo(model_->index(static_cast<int>(row), 0), QAbstractItemView::PositionAtTop);
}

std::vector<std::pair<int64_t, int64_t>> FileListView::selectedRowRanges() const {
  if (!selectionModel()) return {};
  return FileListModel::rowRanges(selectionModel()->selection());
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    event->accept();
    emit deleteKeyPressed();
    return;
  }
  QTableView::keyPressEvent(event);
}

void FileListView::startDrag(Qt::DropActions supportedActions) {
  // The drag carries the row it started on (the current row), one value only.
  QModelIndex start = currentIndex();
  if (!start.isValid()) {
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (selected.isEmpty()) return;
    start = selected.first();
  }
  QMimeData* data = model_->mimeData({start});
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions, Qt::CopyAction);
}

}  // namespace tide
