#pragma once
// The run flow of the main window: the run request behind Go and the Special
// commands, the 50 ms timer that turns requests into running workers and
// moves their results into the window, the busy and idle looks, and the
// enable rules. It owns no widget: the window is reached through RunView, and
// the run state and the timer are the window's.
//
// Busy means a worker runs or the run state is not idle: a request that
// arrives while a run or an add is pending or finishing is refused, so it can
// never overwrite a state the timer has not handled yet.
#include "prefs/core/AppPrefs.h"
#include "run/RunView.h"
#include "run/core/RunState.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>
#include <vector>

namespace tide {

// What the folder reader works from: the items to add and the five filter boxes.
struct AddSnapshot {
  std::vector<FileItem> DroppedFolderItems;
  bool DoFiles = true;
  bool DoFolders = true;
  bool DoAlias = true;
  bool DoHidden = true;
  bool DoContents = true;
};

class RunController : public QObject {
  Q_OBJECT
public:
  // Runs on the reader thread: walks the snapshot's items and hands every
  // found item to state.appendFound, testing state.Cancel as it goes.
  using ReaderBody = std::function<void(const AddSnapshot&, RunState&)>;

  // `prefs` is read at every request (Pref_ShowWarning). `timer` (the window's
  // timerGUI) is set to 50 ms and drives tick(); without one the controller
  // keeps its own. Everything given must outlive the controller.
  RunController(RunView& view, const AppPrefs& prefs, RunState& state, QTimer* timer = nullptr,
                QObject* parent = nullptr);
  ~RunController() override;  // cancels and joins a running worker

  // winMain.Run: requests a date run of `mode` (0 Go, 1..6 Special). Refuses
  // while busy, checks the absolute date of a Go run that uses it, asks in a
  // "Caution" box when the warning preference is on; then state 1, timer on.
  void run(int64_t mode);
  // winMain.pbGo_Action: "Go" requests a normal run; "Cancel" asks the worker to stop.
  void goPressed();
  // An add request (dialog or drop): false, with nothing changed, while busy;
  // otherwise the items are kept for the reader, state 11, timer on.
  bool requestAdd(std::vector<FileItem> items);
  // winMain.timerGUI_Action: one step of the state machine.
  void tick();
  // winMain.UpdateGUI: the enable rules applied to the window. While the busy
  // look shows, Go stays enabled: it is the "Cancel" button then.
  void updateGui();
  // Window close: asks a running worker to stop and waits for its current item.
  void shutdown();

  // ---- busy tests ----------------------------------------------------------
  bool busy() const;            // a worker runs or the state is not idle
  bool datesBusy() const;       // the date worker runs or the state is 1, 2 or 3
  bool addingBusy() const;      // the reader runs or the state is 11, 12 or 13
  bool busyLook() const { return busyLook_; }

  // ---- hooks ---------------------------------------------------------------
  void setReaderBody(ReaderBody body) { readerBody_ = std::move(body); }
  // Runs on the main thread once an add has finished (state back to idle).
  void setAddFinishedHandler(std::function<void()> handler) { addFinished_ = std::move(handler); }
  // Receives an exception that escaped a worker, on the main thread, after the
  // run or add was finished like any other. Unset: the exception is dropped with a warning.
  void setWorkerExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    workerException_ = std::move(handler);
  }

  // ---- state ---------------------------------------------------------------
  RunState& runState() { return state_; }
  const RunState& runState() const { return state_; }
  int64_t runMode() const { return runMode_; }
  const DateValue& dNow() const { return dNow_; }
  bool timerActive() const { return timer_ && timer_->isActive(); }
  // Rows refreshed (changed and verified) in the current or last date run.
  int64_t rowsChangedInRun() const { return rowsChanged_; }

private:
  void startDateRun();     // state 1
  void showDateProgress(); // state 2
  void finishDateRun();    // state 3
  void startAdd();         // state 11
  void addFound();         // state 12
  void finishAdd();        // state 13
  void enterBusyLook();
  void leaveBusyLook();
  void refresh(std::vector<ChangedRow> rows);
  void append(std::vector<FoundItem> items);
  void passOnException(std::exception_ptr e);

  RunView& view_;
  const AppPrefs& prefs_;
  RunState& state_;
  QTimer ownTimer_;
  QPointer<QTimer> timer_;
  int64_t runMode_ = RunModeNormal;
  DateValue dNow_;
  int64_t dateMode_ = DateModeAbsolute;  // the last chosen members, kept when none is chosen
  int64_t timeMode_ = TimeModeAbsolute;
  std::vector<FileItem> dropped_;
  bool busyLook_ = false;
  int64_t rowsChanged_ = 0;
  int64_t rowsAppended_ = 0;
  ReaderBody readerBody_;
  std::function<void()> addFinished_;
  std::function<void(std::exception_ptr)> workerException_;
};

}  // namespace tide
