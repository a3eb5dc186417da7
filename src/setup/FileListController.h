#pragma once
// What the main window does with its file list: the three ways of adding
// items (file chooser, folder chooser, drops on the list's group box), the
// reader's start and the rows it found, the count heading with the remove
// button, and removing the selected rows.
//
// Every request from the user is refused while the run state is not idle:
// rows must keep their positions while a date run addresses them by index,
// and a second add must not start while one is walking.
#include "platform/core/FileItem.h"
#include "setup/FileListWindow.h"
#include "setup/core/FolderReader.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QMimeData;
class QWidget;

namespace tide {

class FileListView;
class RunState;

class FileListController : public QObject {
  Q_OBJECT
public:
  // The window is read through `window` (see FileListWindow.h); it must
  // outlive the controller.
  FileListController(FileListView* list, RunState& run, FileListWindow& window, QObject* parent = nullptr);

  // The remove button: enabled exactly while the list has rows (UpdateFileCount).
  void setDeleteButton(QWidget* button) { mDeleteButton = button; }
  // Makes `group` accept dropped files and folders (its drag-enter and drop events).
  void installDropTarget(QWidget* group);

  // ---- adding ----------------------------------------------------------------
  // "Add Files" (false) and "Add Folder" (true): buttons and File menu items.
  void DoAdd(bool chooseFolder);
  // Drag-enter of the group: true refuses the drag.
  bool GroupFiles_DragEnter(const QMimeData* data) const;
  // Drop on the group.
  void GroupFiles_DropObject(const QMimeData* data);
  // The items of the last accepted request (the reader's input).
  const std::vector<FileItem>& DroppedFolderItems() const { return mDropped; }

  // The timer's part (state 11, step "start the reader"): starts the reader
  // on a snapshot of the collected items and the given filter copies.
  void startReader(const WalkFilters& filters);
  // The timer's part (states 12 and 13): turns up to `count` queued items,
  // from the head, into rows with one insertion. Returns the rows added.
  int64_t appendFound(qint64 count);
  // The timer's part at state 13 after the last rows: scrolls the last added
  // row to the top and updates the count heading.
  void finishAdd();
  // After the add is over (state back to 0): one box naming the folders whose
  // contents could not be read, if any.
  void reportUnreadable();
  // A path made short enough for a line or two of a message box, its middle elided.
  static QString elideForMessage(const QString& path);

  // ---- removal -----------------------------------------------------------------
  // The remove button and Edit > Remove: refused while busy, else DeleteItem(true).
  void removeSelected();
  // Delete or Backspace in the list: as removeSelected, then the count heading again.
  void lFiles_KeyDown();
  // Removes the selected rows bottom-up as merged ranges; with selectAfter the
  // row now standing where the topmost removed row stood (or the new last row)
  // is selected. Nothing selected: "Please select item(s) first".
  void DeleteItem(bool selectAfter);
  // The end of a date run removes the selected rows as DeleteItem(false)
  // does, unrefused, in parts no tick has to take whole: begin with the rows
  // selected now (returns how many rows are to be looked at), prepare up to
  // `most` of them at a time (returns how many), then remove them at once
  // (returns how many old rows are left to free), and free those up to
  // `most` at a time (returns how many). The rows must not change meanwhile.
  // A removal begun can be dropped instead of finished: the rows stay, and
  // it returns how many old rows are left to free.
  int64_t beginRemovingSelected();
  std::size_t prepareRemoval(std::size_t most);
  std::size_t finishRemoval();
  std::size_t discardRemoval();
  std::size_t freeRemoved(std::size_t most);
  // Count heading, remove button, enable rules.
  void UpdateFileCount();
  // Whether Edit > Remove should be enabled now: never while busy (the queue
  // of changed rows would name the wrong rows), else with a selection or rows.
  bool removeEnabled() const;

  // Column widths from the date-column preference; returns the window's
  // minimum width for it (the designed one, less without the date columns).
  int InitializeList(int designedMinWidth, bool showDateColumns);

  // Shows the busy "Warning" box when the run state is not idle; true when refused.
  bool refuseWhileBusy();

  // The refusals of the list's requests (add, drop, remove) while an add and
  // while a date run is under way; a run request says it in other words (RunRules).
  static QString listRequestBusyAddingText();
  static QString listRequestBusyDatesText();

  // The file dialog (several files of every kind) or the folder dialog (one
  // folder), modal to `parent`; the chosen paths, empty when cancelled.
  static QStringList showChooser(QWidget* parent, bool chooseFolder);

signals:
  // An add was requested (state 11): the window's timer must run repeating
  // to take it up.
  void timerStartRequested();
  // The rows changed: the window re-applies its enable rules.
  void guiUpdateRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // "Please select item(s) first", the busy cursor gone first.
  void sayNothingSelected();
  void requestAdd(std::vector<FileItem> items);
  bool anyKindFilterOn() const;

  FileListView* mList;
  RunState& mRun;
  FileListWindow& mWindow;
  QPointer<QWidget> mDeleteButton;
  QPointer<QWidget> mDropTarget;
  std::vector<FileItem> mDropped;
  std::shared_ptr<ReaderOutcome> mOutcome;
  int64_t mLastAppended = -1;
  bool mRemovalSelected = false;  // a removal in parts found rows selected
};

}  // namespace tide
