#pragma once
// What the run flow needs of the main window. The window implements this and
// the run controller drives the window only through it, so the flow (run
// request, timer states, busy and idle looks, enable rules) can be exercised
// without the real window. Every call happens on the main thread.
#include "platform/core/DateValue.h"
#include "platform/core/FileItem.h"
#include "run/core/RunChoices.h"
#include "run/core/RunRules.h"
#include "run/core/RunState.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

namespace tide {

class RunView {
public:
  virtual ~RunView() = default;

  // ---- reading the window -------------------------------------------------
  // The check boxes, radio sets and new-date values as they stand now.
  virtual RunChoices choices() const = 0;
  virtual QString goCaption() const = 0;  // pbGo's caption: "Go" or "Cancel"
  virtual int64_t rowCount() const = 0;   // rows of lFiles
  // Appends the items (row tags) of `count` rows from row `first` on, in row
  // order: copies that share the rows' names, taken without converting
  // anything. The rows exist.
  virtual void appendRowItems(int64_t first, int64_t count, std::vector<FileItem>& items) const = 0;
  virtual QString rowName(int64_t row) const = 0;  // a row's column-0 text
  // Takes the absolute date field into the new date (see
  // setup/DateFieldInput.h) and shows it again; false, after an "Error" box
  // when showErrors is set, when the field holds no acceptable date.
  virtual bool parseDateField(bool showErrors) = 0;

  // ---- driving the window -------------------------------------------------
  // The look while a run or an add is busy, or the idle look (showRunLook).
  virtual void setBusyLook(bool busy) = 0;
  // The progress bar (showRunProgress); maximum is never negative.
  virtual void setProgress(int maximum, int value) = 0;
  // The start of a date run: row 0 becomes the current row and the selection
  // of every row is cleared in one step.
  virtual void deselectAllRows() = 0;
  // Writes both date cells of each named row from the entry, then adds all of
  // them to the selection as one QItemSelection (other selected rows stay);
  // every row index exists. Never touches the disk.
  virtual void refreshRows(const std::vector<ChangedRow>& rows) = 0;
  // Scrolls lFiles so that the row is its top visible row, as far as it can.
  virtual void scrollRowToTop(int64_t row) = 0;
  // Removes the selected rows without selecting another in their place, in
  // parts no tick has to take whole; the rows do not change meanwhile except
  // by this removal. Begins with the rows selected now and returns how many
  // rows are to be looked at before they go; prepareRowRemoval looks at up
  // to `most` of them and returns how many it looked at.
  virtual int64_t beginRemovingSelectedRows() = 0;
  virtual std::size_t prepareRowRemoval(std::size_t most) = 0;
  // Removes the rows begun with at once (or says none was selected); returns
  // how many old rows are left to free, which freeRemovedRows frees up to
  // `most` at a time, returning how many.
  virtual std::size_t removeSelectedRows() = 0;
  virtual std::size_t freeRemovedRows(std::size_t most) = 0;
  // Drops a removal begun and not yet made (nothing when none is), the rows
  // left as they are; returns how many old rows are left to free, as
  // removeSelectedRows does.
  virtual std::size_t discardRowRemoval() = 0;
  // Sets the enabled state of every control the enable rules govern.
  virtual void applyEnableStates(const EnableStates& states) = 0;
  // Shows the lines in the error log, modally; returns once dismissed, the
  // lines freed.
  virtual void showErrorLog(TextLines lines) = 0;
  // Repaints the whole window.
  virtual void repaintWindow() = 0;
  // Parent of the message boxes the run flow shows.
  virtual QWidget* messageParent() = 0;
};

}  // namespace tide
