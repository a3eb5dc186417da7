#include "setup/FileListView.h"

#include "setup/FileListDelegate.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QScrollBar>

namespace tide {

FileListView::FileListView(QWidget* parent)
    : QTableView(parent),
      model_(new FileListModel(this)),
      delegate_(new FileListDelegate(this)),
      selection_(new RowSelectionModel(model_, this)) {
  setModel(model_);
  QItemSelectionModel* qtOwn = selectionModel();
  setSelectionModel(selection_);
  delete qtOwn;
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
  std::vector<int64_t> existing;
  existing.reserve(rows.size());
  for (int64_t r : rows)
    if (r >= 0 && r < model_->size()) existing.push_back(r);
  selection_->selectRows(std::move(existing));
}

void FileListView::clearSelection() { selection_->clearRows(); }

void FileListView::startRunSelection() {
  if (model_->size() > 0) selection_->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  selection_->clearRows();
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
  selection_->selectRows(std::move(indexes));
}

void FileListView::scrollRowToTop(int64_t row) {
  if (row < 0 || row >= model_->size()) return;
  // Rows appended in this event are laid out only later; scrolling before
  // that would stop at the old end of the list.
  executeDelayedItemsLayout();
  scrollTo(model_->rowIndex(row), QAbstractItemView::PositionAtTop);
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
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty()) return;
    start = selected.first();
  }
  QMimeData* data = model_->mimeData({start});
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions, Qt::CopyAction);
}

QItemSelectionModel::SelectionFlags FileListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
  QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
  if (!event || selectionMode() != QAbstractItemView::ExtendedSelection) return command;
  const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
  if (!mouse) return command;
  const Qt::KeyboardModifiers modifiers = mouse->modifiers();
  const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
  const bool selected = index.isValid() && isRowSelected(index.row());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      pressedRow_ = index.isValid() ? index.row() : -1;
      // A press on a selected row keeps the selection (the row may be
      // dragged); the release then selects that row alone.
      if (plain && selected) return QItemSelectionModel::NoUpdate;
      // Ctrl adds an unselected row and removes a selected one, and a drag
      // that follows does the same to the rows it passes.
      if (command & QItemSelectionModel::Toggle) {
        ctrlCommand_ = selected ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
        return (command & ~QItemSelectionModel::Toggle) | ctrlCommand_;
      }
      return command;
    case QEvent::MouseMove:
      if (command & QItemSelectionModel::Toggle) return (command & ~QItemSelectionModel::Toggle) | ctrlCommand_;
      return command;
    case QEvent::MouseButtonRelease:
      if (plain && selected && index.row() == pressedRow_ && state() != QAbstractItemView::DragSelectingState &&
          !(mouse->button() & Qt::RightButton))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
      return command;
    default:
      return command;
  }
}

QModelIndexList FileListView::selectedIndexes() const {
  const QModelIndex current = currentIndex();
  if (current.isValid() && isRowSelected(current.row())) return {model_->index(current.row(), 0)};
  const int64_t first = selection_->firstSelectedRow();
  if (first < 0 || first >= model_->size()) return {};
  return {model_->rowIndex(first)};
}

void FileListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  viewport()->update();
}

}  // namespace tide
