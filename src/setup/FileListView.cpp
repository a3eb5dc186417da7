#include "setup/FileListView.h"

#include "setup/FileListDelegate.h"

#include <QDrag>
#include <QHeaderView>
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
  if (!selection.isEmpty()) selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListView::refreshRows(const std::vector<ChangedRow>& rows) {
  std::vector<int64_t> indexes;
  indexes.reserve(rows.size());
  for (const ChangedRow& r : rows) {
    if (r.row < 0 || r.row >= model_->size()) continue;
    model_->setDates(r.row, r.hasCreation, r.creation, r.modification);
    indexes.push_back(r.row);
  }
  selectRows(indexes);
}

void FileListView::scrollRowToTop(int64_t row) {
  if (row < 0 || row >= model_->size()) return;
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
