/*
 * Sets up a QTableView over FileListModel with FileListDelegate painting its cells, and replaces
 * Qt's selection model with a RowSelectionModel that keeps selected rows as ranges. Qt's selection
 * therefore stays empty, so the overrides below (selectionCommand, selectedIndexes,
 * selectionChanged) reach the kept rows instead. The controller and the date run use the public
 * row calls; keys and drags leave as a signal or a one-row drag.
 */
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
      mModel(new FileListModel(this)),
      mDelegate(new FileListDelegate(this)),
      mSelection(new RowSelectionModel(mModel, this)) {
  setModel(mModel);
  // setSelectionModel leaves the previous model alive, so Qt's own model is taken first and
  // deleted once replaced.
  QItemSelectionModel* qtOwn = selectionModel();
  setSelectionModel(mSelection);
  delete qtOwn;
  setItemDelegate(mDelegate);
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

  // The vertical header is hidden and its sections are fixed at RowHeight; the minimum of 1 lets
  // that default stand.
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
  // A zero minimum lets a hidden date section shrink to nothing; the name column takes whatever
  // width the fixed date columns leave.
  columns->setMinimumSectionSize(0);
  columns->setSectionResizeMode(FileListModel::NameColumn, QHeaderView::Stretch);
  columns->setSectionResizeMode(FileListModel::ModifiedColumn, QHeaderView::Fixed);
  columns->setSectionResizeMode(FileListModel::CreatedColumn, QHeaderView::Fixed);
  applyDateColumns(true);
}

namespace {
constexpr int kDateWidth = 125;
constexpr int kDateColumns[] = {FileListModel::ModifiedColumn, FileListModel::CreatedColumn};
}  // namespace

void FileListView::applyDateColumns(bool showDateColumns) {
  QHeaderView* columns = horizontalHeader();
  for (int c : kDateColumns) {
    columns->setSectionHidden(c, !showDateColumns);
    // Hidden sections are not resized, so the width is reapplied each time they are shown again.
    if (showDateColumns) columns->resizeSection(c, kDateWidth);
  }
}

// Each hidden date column takes kDateWidth off; a designed 600 with both hidden gives 350.
int FileListView::widthKeepingNameColumn(int designedWidth) const {
  int width = designedWidth;
  for (int c : kDateColumns)
    if (horizontalHeader()->isSectionHidden(c)) width -= kDateWidth;
  return width;
}

// Rows outside the model are dropped before they reach the selection.
void FileListView::selectRows(const std::vector<int64_t>& rows) {
  std::vector<int64_t> existing;
  existing.reserve(rows.size());
  for (int64_t r : rows)
    if (r >= 0 && r < mModel->size()) existing.push_back(r);
  mSelection->selectRows(std::move(existing));
}

void FileListView::clearSelection() { mSelection->clearRows(); }

void FileListView::startRunSelection() {
  // NoUpdate moves the current row to row 0 without selecting it; clearing then leaves no row
  // selected.
  if (mModel->size() > 0) mSelection->setCurrentIndex(mModel->index(0, 0), QItemSelectionModel::NoUpdate);
  mSelection->clearRows();
}

void FileListView::refreshRows(const std::vector<ChangedRow>& rows) {
  std::vector<int64_t> indexes;
  indexes.reserve(rows.size());
  for (const ChangedRow& r : rows) {
    // Dates are written for every in-range entry, but only entries marked changed are selected.
    if (r.row < 0 || r.row >= mModel->size()) continue;
    mModel->setDates(r.row, r.hasCreation, r.creation, r.modification);
    // A row whose other date could not be written shows its new dates but is not a changed row.
    if (r.changed) indexes.push_back(r.row);
  }
  mSelection->selectRows(std::move(indexes));
}

void FileListView::scrollRowToTop(int64_t row) {
  if (row < 0 || row >= mModel->size()) return;
  // Rows appended in this event are laid out only later; scrolling before
  // that would stop at the old end of the list.
  executeDelayedItemsLayout();
  scrollTo(mModel->rowIndex(row), QAbstractItemView::PositionAtTop);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  // Shift is allowed; Ctrl, Alt or Meta with the key passes it on to the table view.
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
  // With no current row, the drag falls back to selectedIndexes, which holds at most one index
  // here.
  if (!start.isValid()) {
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty()) return;
    start = selected.first();
  }
  QMimeData* data = mModel->mimeData({start});
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // Copy is used when the drag supports it, otherwise whatever it supports; copy is the default
  // action.
  drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions, Qt::CopyAction);
}

QItemSelectionModel::SelectionFlags FileListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
  QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
  // Only mouse events in extended selection mode are changed; keyboard and other events keep Qt's
  // command.
  if (!event || selectionMode() != QAbstractItemView::ExtendedSelection) return command;
  const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
  if (!mouse) return command;
  const Qt::KeyboardModifiers modifiers = mouse->modifiers();
  const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
  const bool selected = index.isValid() && isRowSelected(index.row());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      mPressedRow = index.isValid() ? index.row() : -1;
      // A press on a selected row keeps the selection (the row may be
      // dragged); the release then selects that row alone.
      if (plain && selected) return QItemSelectionModel::NoUpdate;
      // Ctrl adds an unselected row and removes a selected one, and a drag
      // that follows does the same to the rows it passes.
      if (command & QItemSelectionModel::Toggle) {
        // The choice is made once, at the press, from the pressed row, and stored so later moves
        // in the same drag apply it unchanged.
        mCtrlCommand = selected ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
        return (command & ~QItemSelectionModel::Toggle) | mCtrlCommand;
      }
      return command;
    case QEvent::MouseMove:
      if (command & QItemSelectionModel::Toggle) return (command & ~QItemSelectionModel::Toggle) | mCtrlCommand;
      return command;
    case QEvent::MouseButtonRelease:
      // A plain click that pressed and released on the same selected row selects that row alone,
      // unless the mouse moved into drag selection or the right button was used.
      if (plain && selected && index.row() == mPressedRow && state() != QAbstractItemView::DragSelectingState &&
          !(mouse->button() & Qt::RightButton))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
      return command;
    default:
      return command;
  }
}

// At most one index: column 0 of the current row when it is selected, else the first selected row,
// else none.
QModelIndexList FileListView::selectedIndexes() const {
  const QModelIndex current = currentIndex();
  if (current.isValid() && isRowSelected(current.row())) return {mModel->index(current.row(), 0)};
  const int64_t first = mSelection->firstSelectedRow();
  if (first < 0 || first >= mModel->size()) return {};
  return {mModel->rowIndex(first)};
}

void FileListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  // The whole viewport is repainted because cells read their selected state from the kept rows,
  // not from the ranges Qt reports changed.
  QTableView::selectionChanged(selected, deselected);
  viewport()->update();
}

}  // namespace tide
