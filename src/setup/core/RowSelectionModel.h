#pragma once
// The file list's selection: whole rows, kept as RowRanges. Qt's own
// selection keeps one pair of persistent indexes per range and answers "is
// this cell selected" by walking every range; a date run that selects
// hundreds of thousands of scattered rows would make every painted cell and
// every tick pay for all of them. Here a row is looked up in about the
// logarithm of the ranges, and rows added past the last range cost only
// themselves.
//
// Every selection change of the view (clicks, keys, select all, the drag
// over rows) arrives through select() and is kept here; the base class holds
// no range, so its own queries (isSelected, selectedRows, hasSelection,
// selection) always answer "nothing": ask rowSelected(), selectedRows() and
// anySelected() instead. selectionChanged is emitted with empty arguments
// after every change: the view repaints what it shows.
#include "setup/core/RowRanges.h"

#include <QItemSelectionModel>

namespace tide {

class RowSelectionModel : public QItemSelectionModel {
  Q_OBJECT
public:
  explicit RowSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr);

  bool rowSelected(int64_t row) const;
  bool anySelected() const;
  // The selected rows as merged ascending ranges.
  RowRanges selectedRows() const;
  // The topmost selected row; -1 when none is.
  int64_t firstSelectedRow() const;

  // Adds the rows to the selection (other selected rows stay).
  void selectRows(std::vector<int64_t> rows);
  // Deselects every row.
  void clearRows();

  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
  void clear() override;
  void reset() override;

private:
  // Ends a selection made with Current: it joins the kept rows.
  void finalize();
  void changed();

  RowRanges mKept;
  // A selection still being made (Current: a drag over rows, Shift with a
  // key or a click) and what it does to the kept rows.
  RowRanges mCurrent;
  QItemSelectionModel::SelectionFlags mCurrentCommand = QItemSelectionModel::NoUpdate;
};

}  // namespace tide
