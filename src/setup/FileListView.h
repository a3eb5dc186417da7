#pragma once
// The file list widget: a table view over FileListModel painted by
// FileListDelegate, with fixed 18 px rows, fixed header sections, no sorting,
// several rows selectable, rows draggable out (never reordered), and
// Delete / Backspace reported as a removal request.
#include "run/core/RunState.h"
#include "setup/core/FileListModel.h"
#include "setup/core/RowSelectionModel.h"

#include <QItemSelection>
#include <QTableView>
#include <cstdint>
#include <vector>

namespace tide {

class FileListDelegate;

class FileListView : public QTableView {
  Q_OBJECT
public:
  explicit FileListView(QWidget* parent = nullptr);

  FileListModel* fileModel() const { return mModel; }
  FileListDelegate* fileDelegate() const { return mDelegate; }

  // Date columns 125 px wide, or hidden (0 px); the name column takes the rest.
  void applyDateColumns(bool showDateColumns);
  // The least width at which the name column is as wide as in a list
  // `designedWidth` wide that shows both date columns: narrower by the date
  // columns hidden now.
  int widthKeepingNameColumn(int designedWidth) const;
  // The selection, kept as row ranges: see RowSelectionModel. Qt's own
  // selection queries on this view see nothing; these answer instead.
  bool isRowSelected(int64_t row) const { return mSelection->rowSelected(row); }
  bool hasSelectedRows() const { return mSelection->anySelected(); }
  int64_t selectedRowCount() const { return mSelection->selectedRows().rowCount(); }
  // Rows currently selected, as merged ascending ranges.
  std::vector<std::pair<int64_t, int64_t>> selectedRowRanges() const { return mSelection->selectedRows().ranges(); }
  // Adds the given rows to the selection (other selected rows stay).
  void selectRows(const std::vector<int64_t>& rows);
  // Deselects every row (hides QAbstractItemView::clearSelection, which
  // would ask Qt's own, empty, selection first).
  void clearSelection();
  // The start of a date run: row 0 becomes the current row and no row stays selected.
  void startRunSelection();
  // The rows a date run changed: both date cells from the entries (never from
  // the disk), then added to the selection (other selected rows stay).
  // Entries naming a row that does not exist are skipped. Costs about the
  // number of entries, however many rows are selected already.
  void refreshRows(const std::vector<ChangedRow>& rows);
  // Makes `row` the top visible row, as far as the list can scroll, once the
  // view has laid out the rows it holds now (rows appended in this same event
  // count too).
  void scrollRowToTop(int64_t row);

signals:
  // Delete or Backspace was typed in the list (the key is consumed).
  void deleteKeyPressed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  // Qt decides what a click does from its own selection, which holds nothing
  // here: the same decisions, taken from the kept rows.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  // What a drag would carry: the current row when selected, else the first selected row.
  QModelIndexList selectedIndexes() const override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
  FileListModel* mModel;
  FileListDelegate* mDelegate;
  RowSelectionModel* mSelection;
  // The row a mouse press landed on, and whether Ctrl with that press (and
  // the drag after it) selects or deselects.
  mutable int64_t mPressedRow = -1;
  mutable QItemSelectionModel::SelectionFlags mCtrlCommand = QItemSelectionModel::Select;
};

}  // namespace tide
