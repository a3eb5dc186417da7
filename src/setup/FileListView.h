#pragma once
// The file list widget: a table view over FileListModel painted by
// FileListDelegate, with fixed 18 px rows, fixed header sections, no sorting,
// several rows selectable, rows draggable out (never reordered), and
// Delete / Backspace reported as a removal request.
#include "run/core/RunState.h"
#include "setup/core/FileListModel.h"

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

  FileListModel* fileModel() const { return model_; }
  FileListDelegate* fileDelegate() const { return delegate_; }

  // Date columns 125 px wide, or hidden (0 px); the name column takes the rest.
  void applyDateColumns(bool showDateColumns);
  // Selects the given rows with one selection call (other selected rows stay selected).
  void selectRows(const std::vector<int64_t>& rows);
  // The start of a date run: row 0 becomes the current row and no row stays selected.
  void startRunSelection();
  // The rows a date run changed: both date cells from the entries (never from
  // the disk), then added to the selection (other selected rows stay).
  // Entries naming a row that does not exist are skipped. Costs about the
  // number of selected ranges, however scattered the rows are.
  void refreshRows(const std::vector<ChangedRow>& rows);
  // Makes `row` the top visible row, as far as the list can scroll, once the
  // view has laid out the rows it holds now (rows appended in this same event
  // count too).
  void scrollRowToTop(int64_t row);
  // Rows currently selected, as merged ascending ranges.
  std::vector<std::pair<int64_t, int64_t>> selectedRowRanges() const;

signals:
  // Delete or Backspace was typed in the list (the key is consumed).
  void deleteKeyPressed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

private:
  FileListModel* model_;
  FileListDelegate* delegate_;
  // The selection as merged ascending row ranges, kept while only
  // refreshRows changes it; rebuilt from the selection model after any
  // other change (a click, a removal).
  std::vector<std::pair<int64_t, int64_t>> keptRanges_;
  QItemSelection keptSelection_;  // the same ranges, in the same order
  bool keptStale_ = true;
  bool applyingSelection_ = false;
};

}  // namespace tide
