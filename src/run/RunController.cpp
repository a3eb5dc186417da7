#include "run/RunController.h"

#include "platform/MessageService.h"
#include "platform/core/Environment.h"
#include "platform/core/LineEnd.h"

#include <QDebug>
#include <QMetaMethod>
#include <algorithm>
#include <climits>
#include <utility>

namespace tide {
namespace {

int toProgressInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); }

// The fewest rows a step takes however slow the rows come (fewer when the
// limits allow fewer per step): every step makes progress worth its cost.
constexpr std::size_t kFewestRowsPerStep = 64;
}  // namespace

RunController::RunController(RunView& view, const AppPrefs& prefs, RunState& state, QTimer* timer, QObject* parent)
    : QObject(parent), mView(view), mPrefs(prefs), mState(state), mTimer(timer ? timer : &mOwnTimer) {
  mNsPerRow.fill(-1.0);
  mTimer->setInterval(kPeriodMs);
  mTimer->setSingleShot(false);
  connect(mTimer, &QTimer::timeout, this, &RunController::tick);
}

RunController::~RunController() { shutdown(); }

template <typename Work>
std::size_t RunController::takeStep(StepKind kind, std::size_t most, Work&& work) {
  // The clock is read only between steps, so a step must stay short however
  // little of a core the thread gets: its rows follow from the time per row
  // its kind's steps took so far (the first takes the fewest). Rows that
  // come slower are believed at once, faster ones half way per step, so
  // one slow step is enough to shrink the next and a lull of the load
  // grows them back within a few.
  double& nsPerRow = mNsPerRow[static_cast<std::size_t>(kind)];  // below 0: no step of the kind yet
  const std::size_t fewest = std::min(kFewestRowsPerStep, mLimits.rowsPerStep);
  std::size_t rows = fewest;
  if (nsPerRow >= 0.0) {
    const double fit = static_cast<double>(mLimits.stepNs) / std::max(nsPerRow, 1.0);
    rows = fit >= static_cast<double>(mLimits.rowsPerStep) ? mLimits.rowsPerStep
                                                           : std::max(fewest, static_cast<std::size_t>(fit));
  }
  rows = std::min(rows, most);
  if (rows == 0) return 0;
  const int64_t startUs = env::microseconds();
  const std::size_t done = work(rows);
  if (done == 0) return 0;
  mTickWorked = true;
  const double measured = static_cast<double>((env::microseconds() - startUs) * 1000) / static_cast<double>(done);
  nsPerRow = measured >= nsPerRow ? measured : (nsPerRow + measured) / 2;
  return done;
}

bool RunController::datesBusy() const { return mState.dateWorkerRunning() || isDateState(mState.state()); }
bool RunController::addingBusy() const { return mState.readerRunning() || isAddState(mState.state()); }
bool RunController::busy() const { return mState.anyWorkerRunning() || mState.state() != StateIdle; }

void RunController::run(RunMode mode) {
  if (addingBusy()) {
    MessageService::warn(runRequestBusyAddingText(), mView.messageParent());
    return;
  }
  if (datesBusy()) {
    MessageService::warn(runRequestBusyDatesText(), mView.messageParent());
    return;
  }
  // Current date and time mean the moment of the request, not of the answer.
  mDNow = DateValue::now();
  const RunChoices c = mView.choices();
  if (mode == RunModeNormal && c.date && c.dateMode == DateModeAbsolute) {
    if (!mView.parseDateField(true)) return;
  }
  if (mPrefs.Pref_ShowWarning) {
    const int64_t rows = mView.rowCount();
    if (!MessageService::confirm(
            confirmationText(mode, c.creationDate, c.modificationDate, rows, rows == 1 ? mView.rowName(0) : QString()),
            mView.messageParent()))
      return;
  }
  mRunMode = mode;
  mState.setState(StateDateRunRequested);
  mTimer->start();
}

void RunController::goPressed() {
  if (mView.goCaption() != QStringLiteral("Go")) {
    mState.Cancel.store(true);  // the busy caption "Cancel" only asks the worker to stop
    return;
  }
  if (isSignalConnected(QMetaMethod::fromSignal(&RunController::runRequested)))
    emit runRequested();
  else
    run(RunModeNormal);
}

void RunController::tick() {
  mTickStartUs = env::microseconds();
  mTickWorked = false;
  switch (mState.state()) {
    case StateDateRunRequested:
      startDateRun();
      break;
    case StateDateRunning:
      showDateProgress();
      break;
    case StateDateRunFinished:
      finishDateRun();
      break;
    case StateAddRequested:
      startAdd();
      break;
    case StateAdding:
      addFound();
      break;
    case StateAddFinished:
      finishAdd();
      break;
    case StateIdle:
      break;
  }
}

void RunController::updateGui() {
  EnableStates states = enableRules(mView.choices(), mView.rowCount());
  if (mBusyLook) states.go = true;
  mView.applyEnableStates(states);
}

void RunController::shutdown() {
  if (mTimer) {
    mTimer->stop();
    setTimerPace(false);
  }
  mSnapshot.reset();  // a run whose rows were still being copied never starts
  mReleasing = 0;
  mToPrepare = 0;
  mRemovalBegun = false;
  mRemoved = false;
  mState.shutdown();
}

void RunController::enterBusyLook() {
  mState.Cancel.store(false);
  mBusyLook = true;
  mView.setBusyLook(true);
}

void RunController::leaveBusyLook() {
  mBusyLook = false;
  mView.setBusyLook(false);
}

void RunController::dropRemoval() {
  mReleasing = mView.discardRowRemoval();
  mRemovalBegun = false;
  mToPrepare = 0;
}

void RunController::startDateRun() {
  if (!mSnapshot) {
    // A removal belongs to the run that prepared it: none begun before this
    // run may take this run's rows, nor be finished with its selection.
    dropRemoval();
    mRemoved = false;
    enterBusyLook();
    mSnapshot = std::make_shared<DateRunSnapshot>();
    mSnapshot->RunMode = mRunMode;
    mSnapshot->choices = mView.choices();
    // A set with no member chosen runs on the member it had last.
    if (mSnapshot->choices.timeMode != TimeModeNone) mTimeMode = mSnapshot->choices.timeMode;
    if (mSnapshot->choices.dateMode != DateModeNone) mDateMode = mSnapshot->choices.dateMode;
    mSnapshot->choices.timeMode = mTimeMode;
    mSnapshot->choices.dateMode = mDateMode;
    mView.deselectAllRows();
    mSnapshot->FolderItemList.reserve(static_cast<std::size_t>(std::max<int64_t>(0, mView.rowCount())));
    mSnapshot->dNow = mDNow;
    mRowsChanged = 0;
  }
  // The items only: a row's column-0 text is its item's name, which the
  // worker takes itself for the one line that needs it. A million rows take
  // longer than a tick may last on a busy machine, so they are copied in
  // steps over as many ticks as they need; the list cannot change meanwhile.
  std::vector<FileItem>& items = mSnapshot->FolderItemList;
  const int64_t rows = mView.rowCount();
  while (std::ssize(items) < rows) {
    if (!mayTakeStep()) {
      catchUp();
      return;
    }
    takeStep(StepKind::SnapshotRows, static_cast<std::size_t>(rows - std::ssize(items)), [&](std::size_t n) {
      mView.appendRowItems(std::ssize(items), static_cast<int64_t>(n), items);
      return n;
    });
  }
  setTimerPace(false);
  // Cancel was cleared with the busy look, before the first of these ticks:
  // one pressed while the rows were being copied stops the run at once.
  mState.setState(StateDateRunning);
  mState.startDateRun(std::exchange(mSnapshot, nullptr));
}

int64_t RunController::refresh(std::vector<ChangedRow> rows) {
  // The list cannot change during a run, but a queued index is never used on
  // a row that does not exist.
  const int64_t count = mView.rowCount();
  rows.erase(
      std::remove_if(rows.begin(), rows.end(), [count](const ChangedRow& r) { return r.row < 0 || r.row >= count; }),
      rows.end());
  if (rows.empty()) return -1;
  mRowsChanged += std::count_if(rows.begin(), rows.end(), [](const ChangedRow& r) { return r.changed; });
  mView.refreshRows(rows);
  return rows.back().row;
}

bool RunController::refreshShare(std::size_t share) {
  // The worker hands its rows over in batches, and a tick that comes late
  // (a busy machine) finds all that piled up meanwhile: the share is taken
  // in steps, and once a tick has worked its time the rest stays queued.
  int64_t last = -1;
  while (share > 0 && mayTakeStep()) {
    const std::size_t taken = takeStep(StepKind::RefreshRows, share, [&](std::size_t n) {
      std::vector<ChangedRow> rows = mState.takeChanged(n);
      const std::size_t count = rows.size();
      if (const int64_t r = refresh(std::move(rows)); r >= 0) last = r;
      return count;
    });
    if (taken == 0) break;
    share -= taken;
  }
  if (last >= 0) mView.scrollRowToTop(last);
  return share > 0 && mState.changedPending() > 0;
}

int64_t RunController::tickElapsedNs() const { return (env::microseconds() - mTickStartUs) * 1000; }

bool RunController::mayTakeStep() const { return !mTickWorked || tickElapsedNs() < mLimits.workNs; }

bool RunController::mayTakeWhole() const { return !mTickWorked || tickElapsedNs() < mLimits.workNs / 2; }

void RunController::catchUp() {
  setTimerPace(true);
  if (!mTimer->isActive()) mTimer->start();
}

void RunController::setTimerPace(bool catchUp) {
  // Rows a tick had to leave are taken once the window has drawn and
  // answered what waits, not a whole period later, so the run ends about
  // when it would have had every tick taken its share; the pause lets the
  // event loop fall idle between two such ticks.
  const int interval = catchUp ? kCatchUpMs : kPeriodMs;
  if (mTimer->interval() != interval) mTimer->setInterval(interval);
}

void RunController::showDateProgress() {
  const RunState::Progress p = mState.progress();
  // A maximum below 0 (an empty work order) shows the indeterminate bar.
  const int maximum = toProgressInt(p.max);
  mView.setProgress(maximum, std::min(toProgressInt(p.value), maximum));
  setTimerPace(refreshShare((mState.changedPending() + 1) / 2));
}

void RunController::finishDateRun() {
  if (!mRemoved) {
    mState.joinWorkers();
    // The rows still queued come in over as many ticks as they need; the
    // end of the run (removal, idle look, error log) waits until all are in.
    if (refreshShare(mState.changedPending())) {
      catchUp();
      return;
    }
    // A worker that failed did not finish its run: the crash report comes
    // before anything that tells of a finished run (removal, error log).
    if (std::exception_ptr e = mState.takeDateWorkerException()) {
      mTimer->stop();
      setTimerPace(false);
      leaveBusyLook();
      updateGui();
      mState.setState(StateIdle);
      passOnException(e);
    }
    // The selected rows are exactly the ones this run changed; when it
    // changed none the removal finds no selection and says so before the
    // idle look. Removing half of a million scattered rows takes longer than
    // a tick may last on a busy machine: the rows kept are gathered in steps
    // over as many ticks as they need, and only the exchange of the rows the
    // list shows is a tick's work.
    if (mView.choices().clearList) {
      // A removal with nothing to prepare (a few ranges) goes in the tick
      // that begins it, as a whole.
      bool wholeNow = false;
      if (!mRemovalBegun) {
        if (!mayTakeWhole()) {
          catchUp();
          return;
        }
        mToPrepare = static_cast<std::size_t>(std::max<int64_t>(0, mView.beginRemovingSelectedRows()));
        mRemovalBegun = true;
        wholeNow = mToPrepare == 0;
        mTickWorked = true;
      }
      while (mToPrepare > 0) {
        if (!mayTakeStep()) {
          catchUp();
          return;
        }
        const std::size_t looked = takeStep(StepKind::PrepareRemoval, mToPrepare,
                                            [this](std::size_t n) { return mView.prepareRowRemoval(n); });
        mToPrepare = looked == 0 ? 0 : mToPrepare - std::min(looked, mToPrepare);
      }
      if (!wholeNow && !mayTakeWhole()) {
        catchUp();
        return;
      }
      mReleasing = mView.removeSelectedRows();
      mRemovalBegun = false;
      mTickWorked = true;
    } else if (mRemovalBegun) {
      // "Clear List after Processing" was unchecked while the removal was
      // being prepared: the list stays as it is, as it would had the box been
      // unchecked before the run ended, and nothing of the removal is left
      // for a later run to finish.
      dropRemoval();
    }
    mRemoved = true;
  }
  // Half a million old rows take longer to free than a tick may last on a
  // busy machine: they go a step at a time, over as many ticks as they
  // need, before the window shows the run has ended.
  while (mReleasing > 0) {
    if (!mayTakeStep()) {
      catchUp();
      return;
    }
    const std::size_t freed =
        takeStep(StepKind::FreeItems, mReleasing, [this](std::size_t n) { return mView.freeRemovedRows(n); });
    mReleasing = freed == 0 ? 0 : mReleasing - std::min(freed, mReleasing);
  }
  // The idle look and the error log's window come in a tick of their own
  // when this one has done much already.
  if (!mayTakeWhole()) {
    catchUp();
    return;
  }
  mRemoved = false;
  mTimer->stop();
  setTimerPace(false);
  leaveBusyLook();
  updateGui();
  // The lines go to the window, which frees them when it is dismissed.
  TextLines errors = mState.takeErrorLines();
  if (!errors.empty()) mView.showErrorLog(std::move(errors));
  mState.setState(StateIdle);
  mView.repaintWindow();
}

void RunController::startAdd() {
  enterBusyLook();
  const WalkFilters filters = mView.choices().filters;
  mState.Cancel.store(false);
  mState.setState(StateAdding);
  if (isSignalConnected(QMetaMethod::fromSignal(&RunController::addReaderRequested)))
    emit addReaderRequested(filters);
  else
    mState.startReader([](RunState&) {});  // nothing to walk: the add still finishes
}

bool RunController::addShare(std::size_t share) {
  // The reader hands its items over in batches, and a tick that comes late
  // finds all it walked meanwhile: as with a run's rows, the share goes in
  // steps and what the tick has no time for waits for the next.
  while (share > 0 && mayTakeStep()) {
    const std::size_t most = std::min(share, mState.foundPending());
    if (most == 0) break;
    share -= takeStep(StepKind::AddRows, most, [this](std::size_t n) {
      emit addFoundRequested(static_cast<qint64>(n));
      return n;
    });
  }
  return share > 0 && mState.foundPending() > 0;
}

void RunController::addFound() { setTimerPace(addShare((mState.foundPending() + 1) / 2)); }

void RunController::finishAdd() {
  mState.joinWorkers();
  // What the reader found last comes in over as many ticks as it needs; the
  // end of the add (count, idle look, the unreadable folders) waits until
  // every item is a row, and comes in a tick of its own when this one has
  // done much already.
  if (addShare(mState.foundPending()) || !mayTakeWhole()) {
    catchUp();
    return;
  }
  mTimer->stop();
  setTimerPace(false);
  emit addFinishing();
  leaveBusyLook();
  // The count above applied the rules while Go was still "Cancel".
  updateGui();
  std::exception_ptr e = mState.takeReaderException();
  mState.setState(StateIdle);
  // The crash report of a failed reader comes before the add's own boxes.
  if (e) passOnException(e);
  emit addEnded();
}

void RunController::passOnException(std::exception_ptr e) {
  // The run or add has ended like any other; the failure itself goes on from
  // here, on the main thread, to whatever reports unhandled failures (the
  // application's event filter turns it into the crash report). The stack it
  // shows is the one recorded where the worker threw.
  std::rethrow_exception(e);
}

}  // namespace tide
