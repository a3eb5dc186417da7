#include "run/RunController.h"

#include "platform/MessageService.h"
#include "platform/core/LineEnd.h"

#include <QDebug>
#include <QMetaMethod>
#include <algorithm>
#include <climits>

namespace tide {
namespace {

int toProgressInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); }
}  // namespace

RunController::RunController(RunView& view, const AppPrefs& prefs, RunState& state, QTimer* timer, QObject* parent)
    : QObject(parent), view_(view), prefs_(prefs), state_(state), timer_(timer ? timer : &ownTimer_) {
  timer_->setInterval(50);
  timer_->setSingleShot(false);
  connect(timer_, &QTimer::timeout, this, &RunController::tick);
}

RunController::~RunController() { shutdown(); }

bool RunController::datesBusy() const { return state_.dateWorkerRunning() || isDateState(state_.state()); }
bool RunController::addingBusy() const { return state_.readerRunning() || isAddState(state_.state()); }
bool RunController::busy() const { return state_.anyWorkerRunning() || state_.state() != StateIdle; }

void RunController::run(RunMode mode) {
  if (addingBusy()) {
    MessageService::warn(runRequestBusyAddingText(), view_.messageParent());
    return;
  }
  if (datesBusy()) {
    MessageService::warn(runRequestBusyDatesText(), view_.messageParent());
    return;
  }
  // Current date and time mean the moment of the request, not of the answer.
  dNow_ = DateValue::now();
  const RunChoices c = view_.choices();
  if (mode == RunModeNormal && c.date && c.dateMode == DateModeAbsolute) {
    if (!view_.parseDateField(true)) return;
  }
  if (prefs_.Pref_ShowWarning) {
    const int64_t rows = view_.rowCount();
    MessageRequest r;
    r.title = QStringLiteral("Caution");
    r.text = confirmationText(mode, c.creationDate, c.modificationDate, rows, rows == 1 ? view_.rowName(0) : QString());
    r.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    r.defaultButton = 1;
    r.cancelButton = 1;
    r.icon = MessageIcon::Caution;
    r.parent = view_.messageParent();
    if (MessageService::show(r) != 0) return;
  }
  runMode_ = mode;
  state_.setState(StateDateRunRequested);
  timer_->start();
}

void RunController::goPressed() {
  if (view_.goCaption() != QStringLiteral("Go")) {
    state_.Cancel.store(true);  // the busy caption "Cancel" only asks the worker to stop
    return;
  }
  if (isSignalConnected(QMetaMethod::fromSignal(&RunController::runRequested)))
    emit runRequested();
  else
    run(RunModeNormal);
}

void RunController::tick() {
  switch (state_.state()) {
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
  EnableStates states = enableRules(view_.choices(), view_.rowCount());
  if (busyLook_) states.go = true;
  view_.applyEnableStates(states);
}

void RunController::shutdown() {
  if (timer_) timer_->stop();
  state_.shutdown();
}

void RunController::enterBusyLook() {
  state_.Cancel.store(false);
  busyLook_ = true;
  view_.setBusyLook(true);
}

void RunController::leaveBusyLook() {
  busyLook_ = false;
  view_.setBusyLook(false);
}

void RunController::startDateRun() {
  enterBusyLook();
  auto snap = std::make_shared<DateRunSnapshot>();
  snap->RunMode = runMode_;
  snap->choices = view_.choices();
  // A set with no member chosen runs on the member it had last.
  if (snap->choices.timeMode != TimeModeNone) timeMode_ = snap->choices.timeMode;
  if (snap->choices.dateMode != DateModeNone) dateMode_ = snap->choices.dateMode;
  snap->choices.timeMode = timeMode_;
  snap->choices.dateMode = dateMode_;
  view_.deselectAllRows();
  // The items only: a row's column-0 text is its item's name, which the
  // worker takes itself for the one line that needs it.
  snap->FolderItemList = view_.rowItems();
  snap->dNow = dNow_;
  rowsChanged_ = 0;
  state_.Cancel.store(false);
  state_.setState(StateDateRunning);
  state_.startDateRun(std::move(snap));
}

void RunController::refresh(std::vector<ChangedRow> rows) {
  // The list cannot change during a run, but a queued index is never used on
  // a row that does not exist.
  const int64_t count = view_.rowCount();
  rows.erase(
      std::remove_if(rows.begin(), rows.end(), [count](const ChangedRow& r) { return r.row < 0 || r.row >= count; }),
      rows.end());
  if (rows.empty()) return;
  rowsChanged_ += std::count_if(rows.begin(), rows.end(), [](const ChangedRow& r) { return r.changed; });
  const int64_t last = rows.back().row;
  view_.refreshRows(rows);
  view_.scrollRowToTop(last);
}

void RunController::showDateProgress() {
  const RunState::Progress p = state_.progress();
  // A maximum below 0 (an empty work order) shows the indeterminate bar.
  const int maximum = toProgressInt(p.max);
  view_.setProgress(maximum, std::min(toProgressInt(p.value), maximum));
  refresh(state_.takeChangedHalf());
}

void RunController::finishDateRun() {
  timer_->stop();
  state_.joinWorkers();
  refresh(state_.takeAllChanged());
  // A worker that failed did not finish its run: the crash report comes
  // before anything that tells of a finished run (removal, error log).
  if (std::exception_ptr e = state_.takeDateWorkerException()) {
    leaveBusyLook();
    updateGui();
    state_.setState(StateIdle);
    passOnException(e);
  }
  // The selected rows are exactly the ones this run changed; when it changed
  // none the removal finds no selection and says so before the idle look.
  if (view_.choices().clearList) view_.removeSelectedRows();
  leaveBusyLook();
  updateGui();
  // The lines go to the window, which frees them when it is dismissed.
  TextLines errors = state_.takeErrorLines();
  if (!errors.empty()) view_.showErrorLog(std::move(errors));
  state_.setState(StateIdle);
  view_.repaintWindow();
}

void RunController::startAdd() {
  enterBusyLook();
  const WalkFilters filters = view_.choices().filters;
  state_.Cancel.store(false);
  state_.setState(StateAdding);
  if (isSignalConnected(QMetaMethod::fromSignal(&RunController::addReaderRequested)))
    emit addReaderRequested(filters);
  else
    state_.startReader([](RunState&) {});  // nothing to walk: the add still finishes
}

void RunController::addFound() { emit addFoundRequested(false); }

void RunController::finishAdd() {
  timer_->stop();
  state_.joinWorkers();
  emit addFoundRequested(true);
  emit addFinishing();
  leaveBusyLook();
  // The count above applied the rules while Go was still "Cancel".
  updateGui();
  std::exception_ptr e = state_.takeReaderException();
  state_.setState(StateIdle);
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
