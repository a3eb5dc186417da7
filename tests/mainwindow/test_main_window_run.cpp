// A date change from the real window: rows added by a drop, Go pressed, the
// files' dates changed on disk and the changed rows selected.
#include "WinMainFixture.h"
#include "platform/core/BidiIsolate.h"
#include "run/winErrLog.h"
#include "setup/FileListController.h"
#include "setup/core/DateText.h"
#include "support/Ext4Volume.h"
#include "support/MessageRecorder.h"
#include "support/NtfsVolume.h"
#include "support/ScopedLocale.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QProgressBar>
#include <QItemSelectionModel>
#include <QTableView>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <optional>

#include <sys/stat.h>

namespace tide::test {
namespace {

// Closes any modal window that a failing run would leave waiting (the error
// log), remembering that one was there, so a fault fails the test instead of
// hanging it.
struct ModalWatch {
  ModalWatch() {
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (QWidget* m = QApplication::activeModalWidget()) {
        seen << m->metaObject()->className();
        // The lines the error log shows, as the user reads them.
        if (auto* log = qobject_cast<winErrLog*>(m))
          for (qsizetype i = 0; i < log->txtErr()->lineCount(); ++i) errorLines << log->txtErr()->line(i);
        m->close();
      }
    });
    timer.start();
  }
  QTimer timer;
  QStringList seen;
  QStringList errorLines;
};

class WinMainRunTest : public WinMainTest {
protected:
  // Drops `folder` on the list's group and waits until its rows are listed.
  void dropAndWait(RecordingWinMain& w, const QString& folder, int64_t expectedRows) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    w.fileListFlow->GroupFiles_DropObject(&mime);
    QTRY_VERIFY_WITH_TIMEOUT(w.runState.state() == StateIdle && !w.timerGUI->isActive(), 20000);
    ASSERT_EQ(w.fileModel()->size(), expectedRows);
  }

  // Runs Go with the absolute new date and time `when` applied to the chosen dates.
  void goWith(RecordingWinMain& w, const DateValue& when, bool creation, bool modification) {
    w.passRunsOn = true;
    w.chkCreationDate->setChecked(creation);
    w.chkModificationDate->setChecked(modification);
    w.rbtnDateMode(0)->setChecked(true);
    w.rbtnTimeMode(0)->setChecked(true);
    w.d = when;
    w.UpdateDate();
    w.UpdateTime();
    ASSERT_TRUE(w.pbGo->isEnabled());
    MessageRecorder boxes;
    boxes.answers = {0};  // OK in the "Caution" box
    QTest::mouseClick(w.pbGo, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Caution");
    QTRY_VERIFY_WITH_TIMEOUT(w.runState.state() == StateIdle && !w.timerGUI->isActive(), 20000);
    EXPECT_EQ(w.pbGo->text(), "Go");
    EXPECT_TRUE(w.prProg->isHidden());
    EXPECT_TRUE(w.GroupFiles->isEnabled());
  }

  static void makeFiles(const QString& folder, int n) {
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < n; ++i) {
      QFile f(folder + QString("/file %1.txt").arg(i));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
  }
};

TEST_F(WinMainRunTest, GoChangesTheModificationDatesOnDiskAndSelectsTheChangedRows) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString folder = tmp.filePath("tree");
  makeFiles(folder, 3);
  RecordingWinMain& w = build();
  ModalWatch watch;
  dropAndWait(w, folder, 4);  // the folder and its three files
  EXPECT_EQ(w.fileModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "4 Items");

  const DateValue when = DateValue::fromFields(2019, 7, 4, 10, 20, 30);
  goWith(w, when, /*creation=*/false, /*modification=*/true);
  EXPECT_TRUE(watch.seen.isEmpty()) << watch.seen.join(' ').toStdString();
  EXPECT_EQ(w.runs, std::vector<int>{0});
  for (int64_t r = 0; r < w.fileModel()->size(); ++r) {
    const FileListRow& row = w.fileModel()->row(r);
    SCOPED_TRACE(row.displayName().toStdString());
    const auto onDisk = row.item.modificationDate();
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->wholeSeconds(), when.wholeSeconds());
    EXPECT_EQ(row.modification, when.wholeSeconds()) << "the row shows the new date";
  }
  EXPECT_EQ(w.lFiles->selectedRowCount(), 4);

  // "Clear List after Processing": the changed rows go.
  w.chkClearList->setChecked(true);
  goWith(w, DateValue::fromFields(2020, 2, 29, 1, 2, 3), false, true);
  EXPECT_EQ(w.fileModel()->size(), 0);
  EXPECT_EQ(w.fileModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "0 Items");
  EXPECT_FALSE(w.pbGo->isEnabled());
}

// Both dates asked on a volume that keeps no writable creation date: the
// modification dates are written, each row shows them from the read-back,
// but no row is selected as changed and each item has its line.
TEST_F(WinMainRunTest, OnlyTheModificationDateWrittenRefreshesTheRowsWithoutSelectingThem) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString folder = tmp.filePath("tree");
  makeFiles(folder, 2);
  RecordingWinMain& w = build();
  ModalWatch watch;
  dropAndWait(w, folder, 3);
  const DateValue when = DateValue::fromFields(2019, 7, 4, 10, 20, 30);
  goWith(w, when, /*creation=*/true, /*modification=*/true);
  EXPECT_EQ(watch.seen, QStringList{"tide::winErrLog"});
  for (int64_t r = 0; r < w.fileModel()->size(); ++r) {
    const FileListRow& row = w.fileModel()->row(r);
    SCOPED_TRACE(row.displayName().toStdString());
    EXPECT_EQ(row.item.modificationDate()->wholeSeconds(), when.wholeSeconds());
    EXPECT_EQ(row.modification, when.wholeSeconds()) << "the row shows the date the file has";
  }
  EXPECT_EQ(w.lFiles->selectedRowCount(), 0);
}

TEST_F(WinMainRunTest, ScatteredChangedRowsAreSelectedAndClearListFollowsWhatChanged) {
  // clang-format off
  struct Case {
    const char* what;
    bool clearList = false;
    int deleted;                // every how many-th file is deleted before Go (1: all of them)
    std::vector<int> selected;  // rows selected after the run (row 0 is the folder)
    int rowsAfter;
    bool selectFirstMessage = false;
  } cases[] = {
      {.what = "every second file gone", .deleted = 2, .selected = {0, 1, 3, 5, 7, 9}, .rowsAfter = 11},
      {.what = "every second file gone, list cleared", .clearList = true, .deleted = 2, .rowsAfter = 5},
      {.what = "every file gone, list cleared: nothing to remove", .clearList = true, .deleted = 1, .rowsAfter = 11,
       .selectFirstMessage = true},
  };
  // clang-format on
  RecordingWinMain& w = build();
  w.passRunsOn = true;
  prefs.Pref_ShowWarning = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("tree");
    makeFiles(folder, 10);
    clearRows();
    dropAndWait(w, folder, 11);
    for (int i = 0; i < 10; ++i)
      if ((i + 1) % c.deleted == 0) QFile::remove(folder + QString("/file %1.txt").arg(i));
    // The folder, when every file is gone, still changes: leave it out.
    if (c.deleted == 1) {
      ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    w.lFiles->selectionModel()->setCurrentIndex(w.fileModel()->index(7, 0), QItemSelectionModel::ClearAndSelect);
    w.chkClearList->setChecked(c.clearList);
    w.chkCreationDate->setChecked(false);
    w.chkModificationDate->setChecked(true);
    w.rbtnDateMode(2)->setChecked(true);
    w.rbtnTimeMode(2)->setChecked(true);
    QStringList boxes;
    std::optional<MessageService::ScopedResponder> responder;
    responder.emplace([&](const MessageRequest& r) {
      boxes << r.text + " / Go reads " + w.pbGo->text();
      return r.defaultButton;
    });
    ModalWatch watch;
    QTest::mouseClick(w.pbGo, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.runState.state() == StateIdle && !w.timerGUI->isActive(), 20000);
    if (!c.clearList) {
      EXPECT_EQ(w.lFiles->currentIndex().row(), 0) << "the run started at row 0";
    }
    responder.reset();
    EXPECT_EQ(watch.seen, QStringList{"tide::winErrLog"});
    EXPECT_EQ(boxes,
              c.selectFirstMessage ? QStringList{"Please select item(s) first / Go reads Cancel"} : QStringList{});
    std::vector<int> selected;
    for (const auto& [first, last] : w.lFiles->selectedRowRanges())
      for (int64_t r = first; r <= last; ++r) selected.push_back(static_cast<int>(r));
    if (!c.clearList) {
      EXPECT_EQ(selected, c.selected);
    }
    EXPECT_EQ(w.fileModel()->size(), c.rowsAfter);
  }
}

// A date the volume cannot hold (ext4 clamps 9999 to 2446): every item keeps
// its own date to the nanosecond, its row still shows it, nothing is selected
// and the error log names each item.
TEST_F(WinMainRunTest, ADateTheVolumeCannotHoldLeavesFilesAndRowsAsTheyWere) {
  QString why;
  auto volume = Ext4Volume::mount(&why);
  if (!volume) GTEST_SKIP() << why.toStdString();
  const QString folder = volume->path() + "/tree";
  makeFiles(folder, 2);
  RecordingWinMain& w = build();
  ModalWatch watch;
  dropAndWait(w, folder, 3);
  std::vector<timespec> before;
  std::vector<int64_t> shown;
  for (int64_t r = 0; r < w.fileModel()->size(); ++r) {
    struct stat st {};
    ASSERT_EQ(::lstat(w.fileModel()->row(r).item.nativePathBytes().constData(), &st), 0);
    before.push_back(st.st_mtim);
    shown.push_back(w.fileModel()->row(r).modification);
  }
  goWith(w, DateValue::fromFields(9999, 12, 31, 23, 59, 59), /*creation=*/false, /*modification=*/true);
  EXPECT_EQ(watch.seen, QStringList{"tide::winErrLog"});
  const QStringList lines = watch.errorLines;
  ASSERT_EQ(lines.size(), 3);
  for (int64_t r = 0; r < w.fileModel()->size(); ++r) {
    const FileListRow& row = w.fileModel()->row(r);
    SCOPED_TRACE(row.displayName().toStdString());
    struct stat st {};
    ASSERT_EQ(::lstat(row.item.nativePathBytes().constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, before[static_cast<size_t>(r)].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, before[static_cast<size_t>(r)].tv_nsec);
    EXPECT_EQ(row.modification, shown[static_cast<size_t>(r)]);
    EXPECT_EQ(lines[static_cast<qsizetype>(r)],
              isolated(row.item.name()) +
                  ": Unable to change Modification Date. (Path: " + isolated(row.item.parent().nativePath()) + ")");
  }
  EXPECT_EQ(w.lFiles->selectedRowCount(), 0);
}

TEST_F(WinMainRunTest, GoChangesBothDatesOnNtfs) {
  QString why;
  auto volume = NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << why.toStdString();
  const QString folder = volume->path() + "/tree";
  makeFiles(folder, 2);
  RecordingWinMain& w = build();
  ModalWatch watch;
  dropAndWait(w, folder, 3);
  const DateValue when = DateValue::fromFields(2019, 7, 4, 10, 20, 30);
  goWith(w, when, /*creation=*/true, /*modification=*/true);
  EXPECT_TRUE(watch.seen.isEmpty()) << watch.seen.join(' ').toStdString();
  for (int64_t r = 0; r < w.fileModel()->size(); ++r) {
    const FileListRow& row = w.fileModel()->row(r);
    SCOPED_TRACE(row.displayName().toStdString());
    const auto created = row.item.creationDate();
    const auto modified = row.item.modificationDate();
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(modified.has_value());
    EXPECT_EQ(created->wholeSeconds(), when.wholeSeconds());
    EXPECT_EQ(modified->wholeSeconds(), when.wholeSeconds());
    EXPECT_EQ(row.creation, when.wholeSeconds());
  }
  EXPECT_EQ(w.lFiles->selectedRowCount(), 3);
  // What the rows show is what the volume holds once mounted again.
  ASSERT_EQ(volume->remount(), QString());
  for (int64_t r = 0; r < w.fileModel()->size(); ++r) {
    const FileListRow& row = w.fileModel()->row(r);
    SCOPED_TRACE(row.displayName().toStdString());
    EXPECT_EQ(row.item.creationDate().value_or(DateValue()).wholeSeconds(), when.wholeSeconds());
    EXPECT_EQ(row.item.modificationDate().value_or(DateValue()).wholeSeconds(), when.wholeSeconds());
  }
}

// ---- Return and Enter: fields keep them, Go takes the rest ------------------------------

class WinMainReturnTest : public WinMainRunTest {
protected:
  const DateValue before = DateValue::fromFields(2020, 6, 10, 12, 0, 0);

  // A folder of two files, listed, all three dated `before`; only the
  // modification date is changed (this volume keeps no writable creation date).
  RecordingWinMain& listed() {
    EXPECT_TRUE(tmp.isValid());
    folder = tmp.filePath("tree");
    makeFiles(folder, 2);
    prefs.Pref_ShowWarning = false;  // nothing stands between a Go and the disk
    RecordingWinMain& w = build();
    w.passRunsOn = true;
    dropAndWait(w, folder, 3);
    w.chkCreationDate->setChecked(false);
    resetDates();
    return w;
  }
  void resetDates() {
    for (int64_t r = 0; r < window->fileModel()->size(); ++r)
      EXPECT_TRUE(window->fileModel()->row(r).item.setModificationDate(before));
  }
  // Every listed item's modification date on disk, "-" for one that cannot be read.
  QStringList onDisk() const {
    QStringList dates;
    for (int64_t r = 0; r < window->fileModel()->size(); ++r) {
      const std::optional<DateValue> m = window->fileModel()->row(r).item.modificationDate();
      dates << (m ? m->sqlDateTime() : QStringLiteral("-"));
    }
    return dates;
  }
  QStringList all(const char* date) const {
    return QStringList(static_cast<qsizetype>(window->fileModel()->size()), QString::fromLatin1(date));
  }
  void waitIdle() {
    QTRY_VERIFY_WITH_TIMEOUT(window->runState.state() == StateIdle && !window->timerGUI->isActive(), 20000);
  }
  // What a keyboard brings the main window after a dialog closed on the press
  // of Return: the repeats of the held key, then its release, all to the
  // window's focus widget.
  static void returnLeftovers(QWidget* window) {
    QWidget* to = window->focusWidget() ? window->focusWidget() : window;
    for (int i = 0; i < 2; ++i) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), /*autorep=*/true);
      QApplication::sendEvent(to, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
      QApplication::sendEvent(to, &release);
    }
    QTest::keyRelease(to, Qt::Key_Return);
  }

  QTemporaryDir tmp;
  QString folder;
};

TEST_F(WinMainReturnTest, ReturnAndEnterInAFieldNeverStartARun) {
  ScopedLocale pin("en_US");
  RecordingWinMain& w = listed();
  MessageRecorder boxes;
  // clang-format off
  struct Case {
    QLineEdit* field;
    int dateMode = 0, timeMode = 0;  // 0 "Absolute:", 1 "Offset:"
    const char* typed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* shown;  // the field afterwards
  } cases[] = {
      {.field = w.stDate, .typed = "3/1/2026", .key = Qt::Key_Return, .modifiers = Qt::ShiftModifier,
       .shown = "3/1/2026"},
      {.field = w.stDate, .typed = "03/02/2026", .key = Qt::Key_Enter,
       .modifiers = Qt::KeypadModifier | Qt::ShiftModifier, .shown = "3/2/2026"},
      {.field = w.stDate, .typed = "3/33/2026", .key = Qt::Key_Enter, .modifiers = Qt::KeypadModifier,
       .shown = "3/33/2026"},
      {.field = w.stDate, .typed = "3/3/2026", .key = Qt::Key_Return, .modifiers = Qt::NoModifier, .shown = "3/3/2026"},
      {.field = w.stDay, .dateMode = 1, .typed = "7", .key = Qt::Key_Return, .modifiers = Qt::NoModifier, .shown = "7"},
      {.field = w.stMonth, .dateMode = 1, .typed = "007", .key = Qt::Key_Enter, .modifiers = Qt::KeypadModifier,
       .shown = "7"},
      {.field = w.stYear, .dateMode = 1, .typed = "-1", .key = Qt::Key_Return, .modifiers = Qt::ControlModifier,
       .shown = "-1"},
      {.field = w.stHour, .typed = "7", .key = Qt::Key_Return, .modifiers = Qt::NoModifier, .shown = "07"},
      {.field = w.stMinute, .typed = "8", .key = Qt::Key_Enter, .modifiers = Qt::KeypadModifier, .shown = "08"},
      {.field = w.stSecond, .typed = "9", .key = Qt::Key_Return, .modifiers = Qt::ShiftModifier, .shown = "09"},
      {.field = w.stHour1, .timeMode = 1, .typed = "7", .key = Qt::Key_Enter, .modifiers = Qt::KeypadModifier,
       .shown = "07"},
      {.field = w.stMinute1, .timeMode = 1, .typed = "8", .key = Qt::Key_Return, .modifiers = Qt::NoModifier,
       .shown = "08"},
      {.field = w.stSecond1, .timeMode = 1, .typed = "9", .key = Qt::Key_Return, .modifiers = Qt::AltModifier,
       .shown = "09"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field->objectName().toStdString() + " " + c.typed + " key " + std::to_string(c.key));
    w.rbtnDateMode(c.dateMode)->setChecked(true);
    w.rbtnTimeMode(c.timeMode)->setChecked(true);
    ASSERT_TRUE(w.pbGo->isEnabled());
    c.field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.field->hasFocus());
    c.field->selectAll();
    QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
    QTest::keyClick(c.field, c.key, c.modifiers);
    // A run starts only through a request; none came, so nothing can follow.
    EXPECT_TRUE(w.runs.empty());
    EXPECT_EQ(w.runState.state(), StateIdle);
    EXPECT_FALSE(w.timerGUI->isActive());
    EXPECT_EQ(onDisk(), all("2020-06-10 12:00:00"));
    EXPECT_EQ(c.field->text(), QString::fromLatin1(c.shown)) << "taken and shown again";
    EXPECT_TRUE(c.field->hasFocus());
  }
  // Return in the date field validated the last valid entry.
  EXPECT_EQ(w.d.sqlDate(), "2026-03-03");
  EXPECT_EQ(QStringList({w.d.sqlTime(), w.dd.sqlTime()}), QStringList({"07:08:09", "07:08:09"}));

  // The same Return with the focus on the list presses Go.
  w.rbtnDateMode(0)->setChecked(true);
  w.rbtnTimeMode(0)->setChecked(true);
  w.lFiles->setFocus();
  QTest::keyClick(w.lFiles, Qt::Key_Return);
  EXPECT_EQ(w.runs, std::vector<int>{0});
  waitIdle();
  EXPECT_EQ(onDisk(), all("2026-03-03 07:08:09"));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WinMainReturnTest, ATimeDigitCountsBeforeItsKeyIsReleased) {
  ScopedLocale pin("en_US");
  RecordingWinMain& w = listed();
  w.rbtnDateMode(0)->setChecked(true);
  w.rbtnTimeMode(0)->setChecked(true);
  w.d = DateValue::fromFields(2026, 3, 1, 10, 20, 30);
  w.UpdateDate();
  w.UpdateTime();
  // 7 pressed in the hour field and still held when Go is clicked.
  w.stHour->setFocus(Qt::TabFocusReason);
  w.stHour->selectAll();
  QTest::keyPress(w.stHour, Qt::Key_7);
  EXPECT_EQ(w.stHour->text(), "7");
  QTest::mouseClick(w.pbGo, Qt::LeftButton);
  EXPECT_EQ(w.stHour->text(), "07") << "leaving the field shows the value typed";
  EXPECT_EQ(w.runs, std::vector<int>{0});
  waitIdle();
  QTest::keyRelease(w.stHour, Qt::Key_7);
  EXPECT_EQ(onDisk(), all("2026-03-01 07:20:30"));
}

// Polls for the first modal window, hands it to `act` and closes any later
// one (noting it), so a fault fails the test instead of hanging it.
struct FirstModal {
  explicit FirstModal(std::function<void(QWidget&)> act) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this, act] {
      QWidget* m = QApplication::activeModalWidget();
      if (!m || m == handled) return;
      seen << m->metaObject()->className();
      if (seen.size() == 1) {
        handled = m;
        act(*m);
        // One the action did not close would hold the test: close it, and say so.
        if (handled && handled->isVisible()) {
          leftOpen = true;
          handled->close();
        }
      } else {
        m->close();
      }
    });
    timer.start();
  }
  QTimer timer;
  QPointer<QWidget> handled;
  QStringList seen;
  bool leftOpen = false;
};

TEST_F(WinMainReturnTest, AReturnThatClosesADialogNeverPressesGoAfterwards) {
  ScopedLocale pin("en_US");
  RecordingWinMain& w = listed();
  w.rbtnDateMode(0)->setChecked(true);
  w.rbtnTimeMode(0)->setChecked(true);
  ASSERT_TRUE(w.pbGo->isEnabled());

  // "Select Folder": Return chooses the folder; its repeats and release reach the window.
  const QString more = tmp.filePath("more");
  makeFiles(more, 1);
  {
    FirstModal chooser([&](QWidget& m) {
      auto* dialog = qobject_cast<QFileDialog*>(&m);
      ASSERT_NE(dialog, nullptr);
      QPushButton* select = nullptr;
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Select") select = b;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(select, nullptr);
      ASSERT_NE(name, nullptr);
      // The folder typed into the chooser's name field, as a user does. The
      // chooser reads its folders in the background and may still put its
      // start name in after it showed: type until it holds and "Select" is on.
      const auto chosen = [&] {
        if (dialog->selectedFiles() != QStringList{more}) name->setText(more);
        return dialog->selectedFiles() == QStringList{more} && select->isEnabled();
      };
      QTRY_VERIFY_WITH_TIMEOUT(chosen(), 20000);
      QTest::keyPress(dialog, Qt::Key_Return);
      EXPECT_FALSE(dialog->isVisible());
      QTimer::singleShot(0, &w, [&w] { returnLeftovers(&w); });
    });
    QTest::mouseClick(w.btnAddFolder, Qt::LeftButton, {}, QPoint(8, 8));
    QTRY_COMPARE_WITH_TIMEOUT(w.fileModel()->size(), 5, 20000);
    waitIdle();
    EXPECT_EQ(chooser.seen, QStringList{"QFileDialog"});
    EXPECT_FALSE(chooser.leftOpen);
  }
  returnLeftovers(&w);  // the list has the focus again now
  EXPECT_TRUE(w.runs.empty());
  EXPECT_FALSE(w.timerGUI->isActive());
  resetDates();

  // A message box: Go asks for a date that is none, Return closes the "Error" box.
  w.stDate->setText("3/33/2026");
  {
    FirstModal box([&](QWidget& m) {
      ASSERT_NE(qobject_cast<QMessageBox*>(&m), nullptr);
      EXPECT_EQ(m.windowTitle(), "Error");
      QTest::keyPress(&m, Qt::Key_Return);
      QTimer::singleShot(0, &w, [&w] { returnLeftovers(&w); });
    });
    QTest::mouseClick(w.pbGo, Qt::LeftButton);
    QTRY_VERIFY(box.handled.isNull() || !box.handled->isVisible());
    returnLeftovers(&w);
    EXPECT_EQ(box.seen, QStringList{"QMessageBox"});
    EXPECT_FALSE(box.leftOpen);
  }
  EXPECT_EQ(w.runs, std::vector<int>{0}) << "the click, refused; nothing after it";
  EXPECT_FALSE(w.timerGUI->isActive());
  EXPECT_EQ(onDisk(), all("2020-06-10 12:00:00"));

  // A whole Return made in the window still presses Go.
  w.stDate->setText("3/1/2026");
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.lFiles->setFocus();
  QTest::keyClick(w.lFiles, Qt::Key_Return);
  EXPECT_EQ(w.runs, (std::vector<int>{0, 0}));
  waitIdle();
  EXPECT_EQ(onDisk().first().left(10).toStdString(), "2026-03-01");
}

}  // namespace
}  // namespace tide::test
