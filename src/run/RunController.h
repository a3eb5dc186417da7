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
#include <array>
#include <exception>
#include <memory>
#include <vector>

namespace tide {

class RunController : public QObject {
  Q_OBJECT
public:
  // `prefs` is read at every request (Pref_ShowWarning). `timer` (the window's
  // timerGUI) is set to 50 ms and drives tick(); without one the controller
  // keeps its own. Everything given must outlive the controller.
  RunController(RunView& view, const AppPrefs& prefs, RunState& state, QTimer* timer = nullptr,
                QObject* parent = nullptr);
  ~RunController() override;  // cancels and joins a running worker

  // Requests a date run of `mode` (Go's or a Special one). Refuses
  // while busy, checks the absolute date of a Go run that uses it, asks in a
  // "Caution" box when the warning preference is on; then state 1, timer on.
  void run(RunMode mode);
  // Go pressed: "Go" requests a normal run (runRequested, or run() itself
  // when nothing answers it); "Cancel" asks the worker to stop.
  void goPressed();
  // One tick of the timer: one step of the state machine. A worker that
  // ended with an exception ends the step with that exception, rethrown here.
  void tick();
  // The enable rules applied to the window. While the busy
  // look shows, Go stays enabled: it is the "Cancel" button then.
  void updateGui();
  // Window close: asks a running worker to stop and waits for its current item.
  void shutdown();

  // ---- busy tests ----------------------------------------------------------
  bool busy() const;        // a worker runs or the state is not idle
  bool datesBusy() const;   // the date worker runs or the state is 1, 2 or 3
  bool addingBusy() const;  // the reader runs or the state is 11, 12 or 13
  bool busyLook() const { return mBusyLook; }

  // ---- state ---------------------------------------------------------------
  RunState& runState() { return mState; }
  const RunState& runState() const { return mState; }
  RunMode runMode() const { return mRunMode; }
  const DateValue& dNow() const { return mDNow; }
  bool timerActive() const { return mTimer && mTimer->isActive(); }

  // How much of the rows one tick handles: it works in steps (rows copied
  // into a run's snapshot, refreshed and selected, freed, or added from what
  // an add found) and reads the clock after each; once it has worked workNs
  // the rest waits for the next tick. The clock is read only between steps,
  // so a step is sized by time too: from the time per row the steps of its
  // kind took so far, it takes what lasts about stepNs, never more than
  // rowsPerStep rows, never fewer than a few dozen. On an idle machine a
  // step is rowsPerStep rows; when the window's thread gets only a sliver of
  // a core the steps shrink, so the tick still ends soon after its time.
  // The clock is env::microseconds, which tests replace to see steps follow
  // the time their rows take; they make the limits small to see the work split.
  struct TickLimits {
    std::size_t rowsPerStep = 4096;
    int64_t workNs = 15'000'000;
    int64_t stepNs = 2'000'000;
  };
  void setTickLimits(const TickLimits& limits) { mLimits = limits; }
  // Rows refreshed (changed and verified) in the current or last date run.
  int64_t rowsChangedInRun() const { return mRowsChanged; }

signals:
  // Go's run request (always a normal run), answered by the window's Run
  // (which a subclass may override, and which comes back to run()). With
  // nothing connected Go calls run() itself. It carries no mode: Qt streams
  // a signal's enum argument as its underlying type, and has no operator for
  // the `long` that int64_t is here.
  void runRequested();
  // The adding side of the timer's states, answered by the file list (whose
  // requesters collect the items, set state 11 and start the timer).
  // State 11, last step: start the reader on the collected items with these
  // copies of the filter boxes. With nothing connected the add finishes at
  // once, having walked nothing.
  void addReaderRequested(const WalkFilters& filters);
  // States 12 and 13: up to `count` queued items, from the head, become rows.
  // A tick asks in steps of at most rowsPerStep, until it has worked its time.
  void addFoundRequested(qint64 count);
  // State 13 once every found item is a row: scroll to the last added row, show the row count.
  void addFinishing();
  // Once the state is back to idle (the box about unreadable folders).
  void addEnded();

private:
  void startDateRun();      // state 1
  void showDateProgress();  // state 2
  void finishDateRun();     // state 3
  void startAdd();          // state 11
  void addFound();          // state 12
  void finishAdd();         // state 13
  void enterBusyLook();
  void leaveBusyLook();
  // Drops a removal of a run's rows that is begun and not made, in the
  // window too; its old rows are freed with the run's end.
  void dropRemoval();
  // Refreshes and selects the rows that exist; returns the last of them, or
  // -1 when there is none.
  int64_t refresh(std::vector<ChangedRow> rows);
  // Takes up to `share` queued rows from the head into the list, in steps,
  // until the tick has worked its time; scrolls to the last one. True when
  // the tick stopped for its time with rows of its share still queued.
  bool refreshShare(std::size_t share);
  // The same for the items an add found: up to `share` of them become rows.
  bool addShare(std::size_t share);
  // The timer's period: 50 ms, or a short pause while a tick has left work behind.
  void setTimerPace(bool catchUp);
  // The next tick comes after the short pause (and comes at all).
  void catchUp();
  // Whether this tick may take another step (its first always), or a piece
  // of work that cannot be split (when it has done little so far).
  bool mayTakeStep() const;
  bool mayTakeWhole() const;
  // The kinds of step, each with the time per row its steps took so far.
  enum class StepKind { SnapshotRows, RefreshRows, PrepareRemoval, FreeItems, AddRows, Count };
  // One step of `kind` over at most `most` rows: `work(n)` handles up to n
  // rows and returns how many it handled; the time that took sizes the next
  // steps of the kind.
  template <typename Work>
  std::size_t takeStep(StepKind kind, std::size_t most, Work&& work);
  int64_t tickElapsedNs() const;

  static constexpr int kPeriodMs = 50;
  static constexpr int kCatchUpMs = 5;
  // Rethrows an exception that escaped a worker, once its run or add has
  // finished like any other: tick() then ends with it.
  [[noreturn]] void passOnException(std::exception_ptr e);

  RunView& mView;
  const AppPrefs& mPrefs;
  RunState& mState;
  QTimer mOwnTimer;
  QPointer<QTimer> mTimer;
  RunMode mRunMode = RunModeNormal;
  DateValue mDNow;
  DateMode mDateMode = DateModeAbsolute;  // the last chosen members, kept when none is chosen
  TimeMode mTimeMode = TimeModeAbsolute;
  bool mBusyLook = false;
  int64_t mRowsChanged = 0;
  TickLimits mLimits;
  int64_t mTickStartUs = 0;  // when the current tick began (env::microseconds)
  // Per kind of step: nanoseconds per row, from the steps taken so far (below 0: none yet).
  std::array<double, static_cast<std::size_t>(StepKind::Count)> mNsPerRow;
  bool mTickWorked = false;                    // the current tick has taken a step
  std::shared_ptr<DateRunSnapshot> mSnapshot;  // a run's snapshot while its rows are copied
  bool mRemoved = false;                       // the end of a run has removed its rows (or had none to remove)
  bool mRemovalBegun = false;                  // the end of a run is preparing the removal of its rows
  std::size_t mToPrepare = 0;                  // rows the removal still has to look at
  std::size_t mReleasing = 0;                  // old rows the removal left, freed a step at a time
};

}  // namespace tide
