#include "FakeRunView.h"
#include "platform/core/Environment.h"
#include "run/RunController.h"
#include "run/core/RunRules.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"

#include <QTest>
#include <atomic>
#include <functional>
#include <numeric>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <optional>

using namespace tide;
using tide::test::FakeRunView;
using tide::test::MessageRecorder;

namespace {

const QString kCaution = QStringLiteral("Caution");

QString confirmation(const QString& sentence) {
  return QStringLiteral("This operation can not be undone!\n\n") + sentence +
         QStringLiteral("\n\nAre you sure you want to proceed?");
}

ChangedRow changed(int64_t row) {
  ChangedRow r;
  r.row = row;
  r.modification = DateValue::fromFields(2020, 1, 2, 3, 4, 5);
  r.hasCreation = true;
  r.creation = DateValue::fromFields(2019, 1, 2, 3, 4, 5);
  return r;
}

// Holds a reader body until the test lets it go, without any sleep.
class Gate {
public:
  void wait() {
    std::unique_lock lock(mMutex);
    mEntered = true;
    mCv.notify_all();
    mCv.wait(lock, [this] { return mOpen; });
  }
  void waitEntered() {
    std::unique_lock lock(mMutex);
    mCv.wait(lock, [this] { return mEntered; });
  }
  void open() {
    std::lock_guard lock(mMutex);
    mOpen = true;
    mCv.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mCv;
  bool mEntered = false;
  bool mOpen = false;
};

// The controller reads the clock to end a tick once it has worked its time.
// Here neither clock moves: a tick's work takes no time by the clock it reads,
// so what one tick does follows from the tick limits alone, however little of
// a core the test gets. A test that needs time to pass moves a clock of its own.
class RunFlow : public ::testing::Test {
protected:
  RunFlow() {
    prefs.Pref_ShowWarning = true;
    fixedClock.emplace(env::Overrides{.microseconds = [] { return int64_t{1'000'000}; },
                                      .wallClock =
                                          [](int64_t& s, int64_t& ns) {
                                            s = 1700000000;  // 2023-11-14 22:13:20 UTC
                                            ns = 0;
                                          }});
    view.currentState = [this] { return ctl.runState().state(); };
  }
  ~RunFlow() override {
    ctl.shutdown();
    fixedClock.reset();
  }

  AppPrefs prefs;
  FakeRunView view;
  RunState state;
  RunController ctl{view, prefs, state};
  std::optional<env::ScopedOverrides> fixedClock;
};

}  // namespace

// The rules decide from the boxes, the two mode sets and the row count alone.
TEST(EnableRules, Table) {
  struct Case {
    const char* what;
    RunChoices in;
    int64_t rows = 0;
    EnableStates out;
  };
  const RunChoices start{};  // designed values: all boxes checked, both "Current"
  auto with = [start](auto change) {
    RunChoices in = start;
    change(in);
    return in;
  };
  const Case cases[] = {
      {.what = "designed start, empty list",
       .in = start,
       .out = {.hiddenAndContents = true, .dateModeMembers = true, .timeModeMembers = true}},
      {.what = "first row",
       .in = with([](RunChoices&) {}),
       .rows = 3,
       .out = {.go = true, .hiddenAndContents = true, .dateModeMembers = true, .timeModeMembers = true}},
      {.what = "no date kind",
       .in = with([](RunChoices& i) { i.creationDate = i.modificationDate = false; }),
       .rows = 3,
       .out = {.hiddenAndContents = true, .dateModeMembers = true, .timeModeMembers = true}},
      {.what = "creation only",
       .in = with([](RunChoices& i) { i.modificationDate = false; }),
       .rows = 3,
       .out = {.go = true, .hiddenAndContents = true, .dateModeMembers = true, .timeModeMembers = true}},
      {.what = "neither date nor time",
       .in = with([](RunChoices& i) { i.date = i.time = false; }),
       .rows = 3,
       .out = {.hiddenAndContents = true}},
      {.what = "no item kind",
       .in = with([](RunChoices& i) { i.filters.files = i.filters.folders = i.filters.aliases = false; }),
       .rows = 3,
       .out = {.dateModeMembers = true, .timeModeMembers = true}},
      {.what = "aliases only",
       .in = with([](RunChoices& i) { i.filters.files = i.filters.folders = false; }),
       .rows = 3,
       .out = {.go = true, .hiddenAndContents = true, .dateModeMembers = true, .timeModeMembers = true}},
      {.what = "date absolute",
       .in = with([](RunChoices& i) { i.dateMode = DateModeAbsolute; }),
       .rows = 3,
       .out = {.go = true,
               .hiddenAndContents = true,
               .dateModeMembers = true,
               .dateAbsolute = true,
               .timeModeMembers = true}},
      {.what = "date offset",
       .in = with([](RunChoices& i) { i.dateMode = DateModeOffset; }),
       .rows = 3,
       .out = {.go = true,
               .hiddenAndContents = true,
               .dateModeMembers = true,
               .dateOffset = true,
               .timeModeMembers = true}},
      {.what = "date offset, date unchecked",
       .in = with([](RunChoices& i) { i.dateMode = DateModeOffset, i.date = false; }),
       .rows = 3,
       .out = {.go = true, .hiddenAndContents = true, .timeModeMembers = true}},
      {.what = "time absolute",
       .in = with([](RunChoices& i) { i.timeMode = TimeModeAbsolute; }),
       .rows = 3,
       .out = {.go = true,
               .hiddenAndContents = true,
               .dateModeMembers = true,
               .timeModeMembers = true,
               .timeAbsolute = true}},
      {.what = "time offset",
       .in = with([](RunChoices& i) { i.timeMode = TimeModeOffset; }),
       .rows = 3,
       .out = {.go = true,
               .hiddenAndContents = true,
               .dateModeMembers = true,
               .timeModeMembers = true,
               .timeOffset = true}},
      {.what = "time absolute, time unchecked",
       .in = with([](RunChoices& i) { i.timeMode = TimeModeAbsolute, i.time = false; }),
       .rows = 3,
       .out = {.go = true, .hiddenAndContents = true, .dateModeMembers = true}},
      {.what = "no member chosen",
       .in = with([](RunChoices& i) { i.dateMode = DateModeNone, i.timeMode = TimeModeNone; }),
       .rows = 3,
       .out = {.go = true, .hiddenAndContents = true, .dateModeMembers = true, .timeModeMembers = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(enableRules(c.in, c.rows), c.out);
  }
}

// Every request is refused while a worker runs or a run or an add is pending,
// with the text of whatever keeps the window busy; nothing changes.
TEST_F(RunFlow, RefusedWhileBusy) {
  view.addRows(2);
  const QString adding =
      QStringLiteral("Files are currently being added to the list.\n\nPlease wait until this task has been completed.");
  const QString dating =
      QStringLiteral("Dates are already being changed.\n\nplease wait until this task has been completed.");
  struct Case {
    State state;
    const QString& text;
  } cases[] = {{StateDateRunRequested, dating}, {StateDateRunning, dating}, {StateDateRunFinished, dating},
               {StateAddRequested, adding},     {StateAdding, adding},      {StateAddFinished, adding}};
  for (const Case& c : cases) {
    for (RunMode mode : {RunModeNormal, RunModeFoldersToNewest, RunModeSequentialDates}) {
      SCOPED_TRACE(int64_t(c.state) * 10 + int64_t(mode));
      MessageRecorder boxes;
      ctl.runState().setState(c.state);
      ctl.run(mode);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Warning"));
      EXPECT_EQ(boxes.shown[0].text, c.text);
      EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
      EXPECT_EQ(ctl.runState().state(), c.state);
      EXPECT_FALSE(ctl.timerActive());
      EXPECT_EQ(view.parseCalls, 0);
    }
  }
  ctl.runState().setState(StateIdle);

  // A reader that really runs: a Special command gets the adding text.
  Gate gate;
  QObject::connect(&ctl, &RunController::addReaderRequested,
                   [&](const WalkFilters&) { state.startReader([&gate](RunState&) { gate.wait(); }); });
  state.setState(StateAddRequested);
  ctl.tick();
  gate.waitEntered();
  ASSERT_TRUE(ctl.runState().readerRunning());
  {
    MessageRecorder boxes;
    ctl.run(RunModeUpDateAll);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, adding);
  }
  gate.open();
  QTRY_COMPARE(ctl.runState().state(), StateAddFinished);
  ctl.tick();
  EXPECT_EQ(ctl.runState().state(), StateIdle);
}

// Only a Go run with "Date:" on and "Absolute:" chosen checks the date, and
// the check comes before the confirmation; the request's moment is kept.
TEST_F(RunFlow, AbsoluteDateCheckOnlyWhenItApplies) {
  view.addRows(3);
  struct Case {
    RunMode mode;
    bool date = false;
    DateMode dateMode;
    TimeMode timeMode;
    bool checks = false;
  } cases[] = {
      {.mode = RunModeNormal, .date = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeCurrent, .checks = true},
      {.mode = RunModeNormal, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute},
      {.mode = RunModeNormal, .date = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute},
      {.mode = RunModeNormal, .date = true, .dateMode = DateModeCurrent, .timeMode = TimeModeAbsolute},
      {.mode = RunModeFoldersToNewest, .date = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute},
      {.mode = RunModeSetCreationToModification,
       .date = true,
       .dateMode = DateModeAbsolute,
       .timeMode = TimeModeCurrent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int64_t(c.mode) * 100 + int64_t(c.dateMode) * 10 + c.date);
    view.c.date = c.date;
    view.c.dateMode = c.dateMode;
    view.c.timeMode = c.timeMode;
    view.parseCalls = 0;
    view.parseResult = false;  // an invalid date: the field has shown its own "Error" box
    MessageRecorder boxes;
    ctl.run(c.mode);
    EXPECT_EQ(view.parseCalls, c.checks ? 1 : 0);
    EXPECT_EQ(ctl.dNow().sqlDateTime(), DateValue::now().sqlDateTime());
    if (c.checks) {
      EXPECT_TRUE(boxes.shown.empty());  // no confirmation after a refused date
      EXPECT_EQ(ctl.runState().state(), StateIdle);
      EXPECT_FALSE(ctl.timerActive());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, kCaution);
    }
    EXPECT_EQ(view.log.filter(QStringLiteral("parse")).value(0, QStringLiteral("parse(true)")),
              QStringLiteral("parse(true)"));
    view.log.clear();
  }
}

// The confirmation names the dates and the items as the request says; its
// answer decides; without the warning preference no box is shown.
TEST_F(RunFlow, ConfirmationSentenceAndAnswer) {
  // clang-format off
  struct Case {
    RunMode mode;
    bool creation = false, modification = false;
    int rows = 0;
    const char* firstName;
    const char* sentence;
  } cases[] = {
      {.mode = RunModeNormal, .creation = true, .modification = true, .rows = 12, .firstName = "",
       .sentence = "You are about to change the creation and modification date of 12 items. "},
      {.mode = RunModeNormal, .creation = true, .rows = 1, .firstName = "report.txt",
       .sentence = "You are about to change the creation date of \"\u2068report.txt\u2069\". "},
      {.mode = RunModeNormal, .modification = true, .rows = 3, .firstName = "",
       .sentence = "You are about to change the modification date of 3 items. "},
      {.mode = RunModeFoldersToNewest, .creation = true, .modification = true, .rows = 40, .firstName = "",
       .sentence = "You are about to change the modification date of all the folders in the file list. "},
      {.mode = RunModeFoldersToNewest, .creation = true, .modification = true, .rows = 1, .firstName = "Photos",
       .sentence = "You are about to change the modification date of \"\u2068Photos\u2069\". "},
      {.mode = RunModeUpDateAll, .rows = 5, .firstName = "",
       .sentence = "You are about to change the modification date of 5 items. "},
      {.mode = RunModeBackDateAll, .creation = true, .rows = 5, .firstName = "",
       .sentence = "You are about to change the modification date of 5 items. "},
      {.mode = RunModeSetModificationToCreation, .creation = true, .modification = true, .rows = 5, .firstName = "",
       .sentence = "You are about to change the modification date of 5 items. "},
      {.mode = RunModeSetCreationToModification, .modification = true, .rows = 5, .firstName = "",
       .sentence = "You are about to change the creation date of 5 items. "},
      {.mode = RunModeSequentialDates, .creation = true, .modification = true, .firstName = "",
       .sentence = "You are about to change the modification date of 0 items. "},
  };
  // clang-format on
  view.c.dateMode = DateModeCurrent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    view.rows.clear();
    view.addRows(c.rows);
    if (c.rows == 1) view.rows[0].name = QString::fromUtf8(c.firstName);
    view.c.creationDate = c.creation;
    view.c.modificationDate = c.modification;
    {
      MessageRecorder boxes;
      boxes.answers = {1};  // Cancel
      ctl.run(c.mode);
      ASSERT_EQ(boxes.shown.size(), 1u);
      const MessageRequest& box = boxes.shown[0];
      EXPECT_EQ(box.title, kCaution);
      EXPECT_EQ(box.text, confirmation(QString::fromUtf8(c.sentence)));
      EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
      EXPECT_EQ(box.defaultButton, 1);
      EXPECT_EQ(box.cancelButton, 1);
      EXPECT_EQ(box.icon, MessageIcon::Caution);
      EXPECT_EQ(ctl.runState().state(), StateIdle);
      EXPECT_FALSE(ctl.timerActive());
    }
    {
      MessageRecorder boxes;
      boxes.answers = {0};  // OK
      ctl.run(c.mode);
      EXPECT_EQ(ctl.runState().state(), StateDateRunRequested);
      EXPECT_EQ(ctl.runMode(), c.mode);
      EXPECT_TRUE(ctl.timerActive());
    }
    ctl.shutdown();
    ctl.runState().setState(StateIdle);
  }

  prefs.Pref_ShowWarning = false;
  MessageRecorder boxes;
  view.c.dateMode = DateModeAbsolute;
  view.parseCalls = 0;
  ctl.run(RunModeSequentialDates);
  ctl.shutdown();
  ctl.runState().setState(StateIdle);
  ctl.run(RunModeNormal);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(view.parseCalls, 1);  // the date check still runs
  EXPECT_EQ(ctl.runState().state(), StateDateRunRequested);
  EXPECT_EQ(ctl.runMode(), RunModeNormal);
  EXPECT_TRUE(ctl.timerActive());
}

// Go asks for a run while it reads "Go" and only asks to stop while it reads "Cancel".
TEST_F(RunFlow, GoButtonRunsOrCancels) {
  prefs.Pref_ShowWarning = false;
  view.addRows(1);
  view.caption = QStringLiteral("Cancel");
  ctl.runState().setState(StateDateRunning);
  ctl.goPressed();
  EXPECT_TRUE(ctl.runState().Cancel.load());
  EXPECT_EQ(ctl.runState().state(), StateDateRunning);
  ctl.runState().setState(StateIdle);
  ctl.runState().Cancel.store(false);
  view.caption = QStringLiteral("Go");
  ctl.goPressed();
  EXPECT_FALSE(ctl.runState().Cancel.load());
  EXPECT_EQ(ctl.runState().state(), StateDateRunRequested);
  EXPECT_EQ(ctl.runMode(), RunModeNormal);
}

// A state-2 tick takes half of the queue, rounded up, and the finishing tick
// everything left; each tick refreshes, selects and scrolls in one step.
TEST_F(RunFlow, ChangedRowsDrainHalfPerTickThenAllAtTheEnd) {
  view.addRows(8);
  ctl.runState().setState(StateDateRunning);
  for (int64_t r : {4, 0, 6, 2, 7}) ctl.runState().appendChanged(changed(r));
  ctl.runState().setProgressMax(7);
  ctl.runState().setProgressValue(5);
  ctl.tick();
  ASSERT_EQ(view.refreshed.size(), 1u);
  EXPECT_EQ(view.refreshed[0], (std::vector<int64_t>{4, 0, 6}));
  EXPECT_EQ(view.scrolledTo, (std::vector<int64_t>{6}));
  EXPECT_EQ(view.progressMax, 7);
  EXPECT_EQ(view.progressValue, 5);
  EXPECT_EQ(view.rows[4].modified, QStringLiteral("2020-01-02 03:04:05"));
  EXPECT_EQ(view.rows[4].created, QStringLiteral("2019-01-02 03:04:05"));
  ctl.tick();
  ctl.tick();
  EXPECT_EQ(view.refreshed, (std::vector<std::vector<int64_t>>{{4, 0, 6}, {2}, {7}}));
  ctl.tick();  // nothing queued: progress only, the list keeps its scroll position
  EXPECT_EQ(view.refreshed.size(), 3u);
  EXPECT_EQ(view.scrolledTo, (std::vector<int64_t>{6, 2, 7}));

  // An empty work order leaves -1: the bar stays indeterminate.
  ctl.runState().setProgressMax(-1);
  ctl.runState().setProgressValue(0);
  ctl.tick();
  EXPECT_EQ(view.progressMax, 0);
  EXPECT_EQ(view.progressValue, 0);

  for (int64_t r : {1, 3, 5, 99}) ctl.runState().appendChanged(changed(r));  // 99: no such row
  ctl.runState().setState(StateDateRunFinished);
  ctl.tick();
  EXPECT_EQ(view.refreshed.back(), (std::vector<int64_t>{1, 3, 5}));
  EXPECT_EQ(view.selectedRows(), (QList<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ctl.runState().state(), StateIdle);
}

// The end of a run: remaining rows, Clear List, idle look, rules, the error
// log only when there are lines (state 3 while it shows), then state 0.
TEST_F(RunFlow, FinishingARun) {
  // clang-format off
  struct Case {
    const char* what;
    bool clearList = false;
    std::vector<int64_t> changedRows;
    QStringList errors;
    QStringList remaining;
    QStringList log;
  } cases[] = {
      {.what = "plain", .changedRows = {1, 3}, .remaining = {"item 0", "item 1", "item 2", "item 3", "item 4"},
       .log = {"idle", "rules", "repaint"}},
      {.what = "clear list", .clearList = true, .changedRows = {1, 3}, .remaining = {"item 0", "item 2", "item 4"},
       .log = {"remove", "idle", "rules", "repaint"}},
      {.what = "clear list, errors", .clearList = true, .changedRows = {0}, .errors = {"a: failed", "b: failed"},
       .remaining = {"item 1", "item 2", "item 3", "item 4"},
       .log = {"remove", "idle", "rules", "errorlog", "repaint"}},
      {.what = "clear list, nothing changed: the removal still runs (and finds no selection)", .clearList = true,
       .errors = {"x"}, .remaining = {"item 0", "item 1", "item 2", "item 3", "item 4"},
       .log = {"remove", "idle", "rules", "errorlog", "repaint"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.rows.clear();
    view.c.clearList = c.clearList;
    view.log.clear();
    view.errorLogs.clear();
    view.stateAtErrorLog.clear();
    MessageRecorder boxes;
    // A real request over an empty list: the worker has nothing to do.
    prefs.Pref_ShowWarning = false;
    view.c.dateMode = DateModeCurrent;
    ctl.run(RunModeNormal);
    ctl.tick();
    EXPECT_TRUE(view.busyLook);
    EXPECT_EQ(view.caption, QStringLiteral("Cancel"));
    EXPECT_EQ(view.log, (QStringList{"busy", "deselect"}));
    ctl.shutdown();  // stop the timer and wait for the worker: the test plays its part
    ASSERT_EQ(ctl.runState().state(), StateDateRunFinished);
    // What a worker over five rows would have left: changed rows and error lines.
    view.addRows(5);
    for (int64_t r : c.changedRows) ctl.runState().appendChanged(changed(r));
    const QStringList workerLines = ctl.runState().errorLog();
    for (const QString& e : c.errors) ctl.runState().appendError(e);
    view.log.clear();
    view.enabled = {};
    view.c.dateMode = DateModeAbsolute;
    ctl.tick();
    EXPECT_EQ(view.names(), c.remaining);
    EXPECT_EQ(view.log, c.log);
    EXPECT_FALSE(view.busyLook);
    EXPECT_FALSE(view.progressVisible);
    EXPECT_EQ(view.caption, QStringLiteral("Go"));
    EXPECT_TRUE(view.enabled.dateAbsolute);  // the rules ran after the idle look
    EXPECT_EQ(view.enabled.go, !view.rows.empty());
    QStringList expectedLog = workerLines + c.errors;
    if (expectedLog.isEmpty()) {
      EXPECT_TRUE(view.errorLogs.empty());
    } else {
      ASSERT_EQ(view.errorLogs.size(), 1u);
      EXPECT_EQ(view.errorLogs[0], expectedLog);
      EXPECT_EQ(view.stateAtErrorLog, (std::vector<State>{StateDateRunFinished}));
    }
    EXPECT_EQ(ctl.runState().state(), StateIdle);
    EXPECT_FALSE(ctl.timerActive());
    EXPECT_TRUE(boxes.shown.empty());
  }
}

// A removal of rows belongs to the run that began it. "Clear List after
// Processing" unchecked while the run's removal is being prepared drops it at
// that run's end, the rows staying as they are; and a run's first tick drops,
// before anything else, a removal the window still holds begun, so that none
// is ever finished with another run's selection.
TEST_F(RunFlow, ARemovalIsDroppedOnUncheckAndAtARunsFirstTick) {
  struct Case {
    const char* what;
    bool leftBegun;         // the window holds a removal begun before the run
    bool uncheckOnBegun;    // the box is unchecked once the run's removal is begun
    QStringList firstTick;  // what the run's first tick asks of the window
    QStringList end;        // and the ticks of its end
    QStringList remaining;
  } cases[] = {
      {"unchecked while the removal is prepared",
       false,
       true,
       {"busy", "deselect"},
       {"discard", "idle", "rules", "repaint"},
       {"item 0", "item 1", "item 2", "item 3", "item 4"}},
      {"a removal left begun",
       true,
       false,
       {"discard", "busy", "deselect"},
       {"remove", "idle", "rules", "repaint"},
       {"item 0", "item 2", "item 4"}},
  };
  prefs.Pref_ShowWarning = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.rows.clear();
    view.c.clearList = true;
    view.c.dateMode = DateModeCurrent;
    view.removalBegun = c.leftBegun;
    view.toPrepare = c.leftBegun ? 3 : 0;
    view.log.clear();
    ctl.run(RunModeNormal);
    ctl.tick();
    EXPECT_EQ(view.log, c.firstTick);
    ctl.shutdown();  // stop the timer and wait for the worker over no rows: the test plays its part
    ASSERT_EQ(ctl.runState().state(), StateDateRunFinished);
    view.addRows(5);
    for (int64_t r : {1, 3}) ctl.runState().appendChanged(changed(r));
    view.log.clear();
    // One step a tick: the removal is prepared over several ticks.
    ctl.setTickLimits({.rowsPerStep = 2, .workNs = 0});
    for (int ticks = 0; ctl.runState().state() != StateIdle && ticks < 100; ++ticks) {
      ctl.tick();
      if (c.uncheckOnBegun && view.removalBegun) view.c.clearList = false;
    }
    EXPECT_EQ(ctl.runState().state(), StateIdle);
    EXPECT_EQ(view.log, c.end);
    EXPECT_EQ(view.names(), c.remaining);
    EXPECT_FALSE(view.removalBegun);
    ctl.setTickLimits({});
  }
}

// While busy the Go button is "Cancel" and stays enabled whatever the rules
// say; the rules govern it again once the window is idle.
TEST_F(RunFlow, GoStaysEnabledAsCancelWhileBusy) {
  view.c.creationDate = view.c.modificationDate = false;  // the rules disable Go
  view.addRows(1);
  ctl.runState().setState(StateAdding);
  ctl.updateGui();
  EXPECT_FALSE(view.enabled.go);
  ctl.runState().setState(StateAddRequested);
  ctl.tick();  // busy look; the reader (none set) finishes at once
  ctl.updateGui();
  EXPECT_TRUE(view.enabled.go);
  QTRY_COMPARE(ctl.runState().state(), StateAddFinished);
  ctl.tick();
  EXPECT_FALSE(view.busyLook);
  EXPECT_FALSE(view.enabled.go);
}

// Adding: the busy look, the filter copies, the reader started in state 12,
// the file list's drain at every tick and the rest at the end, then the
// count, the idle look with the rules, state 0 and the after-add step. A
// tick takes half of the queue at most, in steps, and only while it has
// time; the end of the add waits until every found item is in, and the
// timer keeps coming meanwhile.
TEST_F(RunFlow, AddingStates) {
  struct Case {
    RunController::TickLimits limits;
    QStringList adding;  // per tick, what it asked of the list (5 items queued)
    QStringList ending;  // per tick from state 13 until idle (3 more queued)
  };
  const Case cases[] = {
      {{.rowsPerStep = 4096, .workNs = INT64_MAX},
       {"take 3", "take 1", "take 1"},
       {"take 3, finish, busy 1, after, state 0"}},
      {{.rowsPerStep = 2, .workNs = 0},
       {"take 2", "take 2", "take 1"},
       {"take 2", "take 1", "finish, busy 1, after, state 0"}},
  };
  view.addRows(2);
  view.c.filters.hidden = false;
  view.c.filters.aliases = false;
  std::optional<Gate> gate;
  WalkFilters seen;
  State stateAtStart = StateIdle;
  QStringList steps;
  QObject::connect(&ctl, &RunController::addReaderRequested, [&](const WalkFilters& f) {
    seen = f;
    stateAtStart = state.state();
    state.startReader([g = &*gate](RunState&) { g->wait(); });
  });
  QObject::connect(&ctl, &RunController::addFoundRequested, [&](qint64 count) {
    auto found = state.takeFound(static_cast<std::size_t>(count));
    for (FoundItem& f : found) view.rows.push_back({f.item, QStringLiteral("found"), f.level});
    steps << QStringLiteral("take %1").arg(found.size());
  });
  QObject::connect(&ctl, &RunController::addFinishing,
                   [&] { steps << QStringLiteral("finish, busy %1").arg(view.busyLook); });
  QObject::connect(&ctl, &RunController::addEnded,
                   [&] { steps << QStringLiteral("after, state %1").arg(int64_t(state.state())); });
  const auto tick = [&] {
    steps.clear();
    ctl.tick();
    return steps.join(QStringLiteral(", "));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits.workNs == 0 ? "steps of 2, no time" : "whole shares");
    ctl.setTickLimits(c.limits);
    gate.emplace();
    const std::size_t first = view.rows.size();
    state.setState(StateAddRequested);
    ctl.tick();
    gate->waitEntered();
    EXPECT_EQ(stateAtStart, StateAdding);
    EXPECT_TRUE(seen.files && seen.folders && seen.contents);
    EXPECT_FALSE(seen.hidden || seen.aliases);
    EXPECT_TRUE(view.busyLook);
    EXPECT_FALSE(state.Cancel.load());
    for (int i = 0; i < 5; ++i) state.appendFound(FoundItem{FileItem(), i, {}});
    QStringList adding;
    for (int i = 0; i < 3; ++i) adding << tick();
    EXPECT_EQ(adding, c.adding);
    for (int i = 0; i < 3; ++i) state.appendFound(FoundItem{FileItem(), 1, {}});
    view.log.clear();
    gate->open();
    QTRY_COMPARE(state.state(), StateAddFinished);
    QStringList ending;
    while (state.state() != StateIdle) {
      EXPECT_TRUE(view.log.isEmpty());  // no idle look before every item is in
      ending << tick();
      if (state.state() != StateIdle) {
        EXPECT_TRUE(ctl.timerActive());
      }
    }
    EXPECT_EQ(ending, c.ending);
    EXPECT_EQ(view.log, (QStringList{"idle", "rules"}));
    ASSERT_EQ(view.rows.size(), first + 8);
    std::vector<int64_t> levels;
    for (std::size_t r = first; r < view.rows.size(); ++r) levels.push_back(view.rows[r].level);
    EXPECT_EQ(levels, (std::vector<int64_t>{0, 1, 2, 3, 4, 1, 1, 1}));
    EXPECT_FALSE(ctl.timerActive());
  }
}

// The clock is read only between steps, so each step is sized by the time
// its kind's rows took so far. When the rows become forty times dearer (the
// window's thread gets a sliver of a core) the steps shrink to what fits a
// step's time as soon as one step of the dear rows has been seen, no tick
// takes a step once it has worked its time, and every row still comes, once
// and in order; while rows are cheap the steps stay whole. Driven by a
// clock that moves only by what the rows cost, for a run's snapshot, a
// run's rows and an add's rows.
TEST_F(RunFlow, StepsFollowTheTimeTheirRowsTake) {
  constexpr int64_t kRows = 30000;
  constexpr int64_t kDearFrom = 20000;
  constexpr int64_t kCheapNs = 100;
  constexpr int64_t kDearNs = 4000;
  const RunController::TickLimits limits;  // as the window has them
  ctl.setTickLimits(limits);
  std::atomic<int64_t> nowNs = 0;
  env::ScopedOverrides clock(env::Overrides{.microseconds = [&nowNs] { return nowNs.load() / 1000; },
                                            .wallClock =
                                                [](int64_t& s, int64_t& ns) {
                                                  s = 1700000000;
                                                  ns = 0;
                                                }});
  struct Step {
    int64_t first = 0;
    int64_t count = 0;
    int64_t ns = 0;
  };
  std::vector<std::vector<Step>> ticks;
  std::vector<int64_t> seen;
  const auto take = [&](const std::vector<int64_t>& rows) {
    ASSERT_FALSE(rows.empty());
    int64_t ns = 0;
    for (int64_t r : rows) ns += r < kDearFrom ? kCheapNs : kDearNs;
    nowNs += ns;
    ticks.back().push_back({rows.front(), std::ssize(rows), ns});
    seen.insert(seen.end(), rows.begin(), rows.end());
  };
  view.onRows = take;
  QObject::connect(&ctl, &RunController::addFoundRequested, [&](qint64 count) {
    std::vector<int64_t> rows;
    for (const FoundItem& f : state.takeFound(static_cast<std::size_t>(count))) rows.push_back(f.level);
    take(rows);
  });
  view.addRows(kRows);
  prefs.Pref_ShowWarning = false;

  const struct {
    const char* what;
    std::function<void()> start;
    std::function<bool()> working;
  } cases[] = {
      {"a run's rows",
       [&] {
         for (int64_t r = 0; r < kRows; ++r) state.appendChanged(changed(r));
         state.setState(StateDateRunFinished);
       },
       [&] { return state.state() != StateIdle; }},
      {"an add's rows",
       [&] {
         state.setState(StateAdding);
         state.startReader([](RunState& s) {
           std::vector<FoundItem> found;
           for (int64_t i = 0; i < kRows; ++i) found.push_back(FoundItem{FileItem(), i, {}});
           s.appendFound(std::move(found));
         });
         QTRY_COMPARE(state.state(), StateAddFinished);
       },
       [&] { return state.state() != StateIdle; }},
      {"a run's snapshot", [&] { ctl.run(RunModeNormal); },
       [&] {
         // Cancel (cleared by the first tick's busy look): the worker stops at its first item.
         if (!ticks.empty()) state.Cancel.store(true);
         return state.state() == StateDateRunRequested;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ticks.clear();
    seen.clear();
    c.start();
    while (c.working()) {
      ASSERT_LT(ticks.size(), 1000u);
      ticks.emplace_back();
      ctl.tick();
    }
    std::vector<int64_t> all(kRows);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all);
    bool dearSeen = false;  // a step of dear rows alone has been taken
    bool first = true;
    for (const std::vector<Step>& tick : ticks) {
      int64_t worked = 0;
      for (const Step& s : tick) {
        EXPECT_TRUE(worked == 0 || worked < limits.workNs) << "a step after the tick's time, at row " << s.first;
        worked += s.ns;
        if (s.first + s.count <= kDearFrom) {
          if (!first) {
            EXPECT_EQ(s.count, std::min<int64_t>(static_cast<int64_t>(limits.rowsPerStep), kRows - s.first))
                << "at row " << s.first;
          }
        } else if (dearSeen) {
          EXPECT_LE(s.ns, limits.stepNs) << "at row " << s.first;
          EXPECT_LT(s.count, static_cast<int64_t>(limits.rowsPerStep));
        }
        dearSeen = dearSeen || s.first >= kDearFrom;
        first = false;
      }
    }
    EXPECT_TRUE(dearSeen);
  }
}

// A reader that dies still ends the add; what it found stays listed, and the
// failure itself leaves the timer's step on the main thread (where the
// application turns it into the crash report) instead of ending quietly.
TEST_F(RunFlow, AWorkerThatThrowsEndsTheAddAndPassesTheFailureOn) {
  MessageRecorder boxes;
  QObject::connect(&ctl, &RunController::addReaderRequested, [&](const WalkFilters&) {
    state.startReader([](RunState& s) {
      s.appendFound(FoundItem{FileItem(), 0, {}});
      throw std::runtime_error("disk on fire");
    });
  });
  QObject::connect(&ctl, &RunController::addFoundRequested, [&](qint64 count) {
    for (FoundItem& f : state.takeFound(static_cast<std::size_t>(count)))
      view.rows.push_back({f.item, QStringLiteral("found"), f.level});
  });
  state.setState(StateAddRequested);
  ctl.tick();
  QTRY_COMPARE(state.state(), StateAddFinished);
  try {
    ctl.tick();
    ADD_FAILURE() << "the failure was not passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk on fire");
  }
  EXPECT_EQ(state.state(), StateIdle);
  EXPECT_FALSE(view.busyLook);
  EXPECT_EQ(view.rows.size(), 1u);
  EXPECT_TRUE(boxes.shown.empty());
}
