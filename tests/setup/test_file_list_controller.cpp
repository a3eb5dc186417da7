// Adding to and removing from the file list through the controller, with a
// real view, real files and the real reader thread.
#include "setup/FileListController.h"

#include "run/core/RunState.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/LineEnd.h"
#include "setup/FileListView.h"
#include "setup/core/FolderWalker.h"
#include "support/ConfigHome.h"
#include "support/FileListRows.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/MessageRecorder.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tide::test {
namespace {

// Creates or truncates the file and writes one byte, so it exists and is not empty. The
// ASSERT_TRUE ends only this helper, not the calling test, so a failed open still lets the caller
// go on.
void makeFile(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// The fixture answers for the window: the filters and chosen paths the test
// sets, every chooser request recorded, busy as the run state says.
class ListFixture : public ::testing::Test, public FileListWindow {
protected:
  WalkFilters listFilters() const override { return filters; }
  // Stands in for the chooser dialog. Each call records whether the folder chooser was asked for
  // and hands back the prepared list, so an empty `chosen` acts as a cancelled dialog.
  QStringList chooseItems(bool chooseFolder) override {
    chooserCalls.push_back(chooseFolder);
    return chosen;
  }
  // Busy whenever the shared RunState is past idle or a worker thread is still alive. The
  // controller's busy checks therefore follow what each test sets with run.setState.
  bool busy() const override { return run.state() != StateIdle || run.anyWorkerRunning(); }

  // Builds the widget tree the controller expects: the view and delete button inside the group
  // box, and the group inside the window. The signal counters are connected before anything can
  // emit, and the drop target is the group box, which is where dragAndDrop sends its events.
  void SetUp() override {
    group = new QGroupBox("Drop files and folders here:", &window);
    auto* layout = new QVBoxLayout(group);
    view = new FileListView(group);
    layout->addWidget(view);
    deleteButton = new QPushButton(group);
    layout->addWidget(deleteButton);
    auto* outer = new QVBoxLayout(&window);
    outer->addWidget(group);
    // The fixture itself is passed as the FileListWindow, so the filters, chooser answers and busy
    // state all come from the members below.
    controller = std::make_unique<FileListController>(view, run, *this);
    QObject::connect(controller.get(), &FileListController::timerStartRequested, [this] { ++timerStarts; });
    QObject::connect(controller.get(), &FileListController::guiUpdateRequested, [this] { ++guiUpdates; });
    controller->setDeleteButton(deleteButton);
    controller->installDropTarget(group);
    window.resize(500, 400);
  }
  // Joins any reader thread still running before the fixture's RunState and widgets are destroyed.
  void TearDown() override { run.joinWorkers(); }

  // Appends n rows without updating the heading; the tests below expect them named r0, r1 and so
  // on, in order.
  void fillRows(int n) { appendNamedRows(*view->fileModel(), n); }
  QStringList rowNames() const {
    QStringList names;
    for (const FileListRow& r : view->fileModel()->rows()) names << r.displayName();
    return names;
  }
  // Expands the inclusive ranges from selectedRowRanges into names: ranges (1,1) and (3,4) give
  // r1, r3, r4.
  QStringList selectedNames() const {
    QStringList names;
    for (const auto& [a, b] : view->selectedRowRanges())
      for (int64_t r = a; r <= b; ++r) names << view->fileModel()->row(r).displayName();
    return names;
  }

  // Shared with the controller; its state and worker status drive busy() and the state assertions.
  RunState run;
  QWidget window;
  QGroupBox* group = nullptr;
  FileListView* view = nullptr;
  QPushButton* deleteButton = nullptr;
  // Declared after the window, so it is destroyed first, while the view and button it was given
  // still exist.
  std::unique_ptr<FileListController> controller;
  WalkFilters filters;
  int timerStarts = 0;
  int guiUpdates = 0;
  // What chooseItems returns; left empty, it reads as a cancelled chooser.
  QStringList chosen;
  // One entry per chooser request, true for the folder chooser. An empty vector shows that the
  // controller refused before asking.
  std::vector<bool> chooserCalls;
  // Collects each message box the controller asks for; tests clear boxes.shown before a case and
  // check its title, text, icon and buttons.
  MessageRecorder boxes;
};

// The caller owns the returned data and deletes it after the drop; the events sent with it do not
// take ownership.
QMimeData* fileDrop(const QStringList& urls) {
  auto* mime = new QMimeData;
  QList<QUrl> list;
  for (const QString& u : urls) list << QUrl(u);
  mime->setUrls(list);
  return mime;
}

// Delivers a drag-enter and a drop to the group as the desktop would; returns
// whether the drag was accepted.
bool dragAndDrop(QWidget* target, QMimeData* mime) {
  // Both events live on the stack, and sendEvent delivers them synchronously, so the group's
  // handlers have run by the time each call returns.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  const bool accepted = enter.isAccepted();
  if (!accepted) return false;  // the desktop delivers no drop after a refused drag
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  // Reached only after acceptance, so this is always true here.
  return accepted;
}

TEST_F(ListFixture, DropsAreRefusedOrTakenAsTheseCasesSay) {
  struct Case {
    const char* name;
    WalkFilters filters;
    State state;
    bool withUrls = false;
    QStringList urls;
    bool dragAccepted = false;
    QString boxTitle;  // empty with boxText empty: no box
    QString boxText;
    State stateAfter;
    QStringList itemsAfter;
  };
  // All three kind boxes are off and the rest keep their defaults. The cases using these filters
  // expect a silent refusal, even while busy.
  const WalkFilters none{.files = false, .folders = false, .aliases = false};
  // Only aliases keeps its default, and the case using this expects the drop to be taken: one kind
  // box is enough.
  const WalkFilters aliasesOnly{.files = false, .folders = false, .hidden = false, .contents = false};
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "files dropped", .state = StateIdle, .withUrls = true, .urls = {"file:///tmp/a b", "file:///tmp/c"},
       .dragAccepted = true, .stateAfter = StateAddRequested, .itemsAfter = {"/tmp/a b", "/tmp/c"}},
      {.name = "one kind box is enough", .filters = aliasesOnly, .state = StateIdle, .withUrls = true,
       .urls = {"file:///tmp/x"}, .dragAccepted = true, .stateAfter = StateAddRequested, .itemsAfter = {"/tmp/x"}},
      {.name = "no kind box checked: refused silently", .filters = none, .state = StateIdle, .withUrls = true,
       .urls = {"file:///tmp/a"}, .stateAfter = StateIdle},
      {.name = "a file drag without an item list", .state = StateIdle, .withUrls = true, .dragAccepted = true,
       .boxTitle = "", .boxText = "The dropped Object is invalid", .stateAfter = StateIdle},
      {.name = "not a file drag: refused", .state = StateIdle, .stateAfter = StateIdle},
      {.name = "no file item among the dropped: the add still runs", .state = StateIdle, .withUrls = true,
       .urls = {"https://example.invalid/x"}, .dragAccepted = true, .stateAfter = StateAddRequested},
      {.name = "while adding", .state = StateAdding, .withUrls = true, .urls = {"file:///tmp/a"}, .dragAccepted = true,
       .boxTitle = "Warning", .boxText = FileListController::listRequestBusyAddingText(), .stateAfter = StateAdding},
      {.name = "while changing dates", .state = StateDateRunning, .withUrls = true, .urls = {"file:///tmp/a"},
       .dragAccepted = true, .boxTitle = "Warning", .boxText = FileListController::listRequestBusyDatesText(),
       .stateAfter = StateDateRunning},
      {.name = "busy but no kind box: no box either", .filters = none, .state = StateDateRunning, .withUrls = true,
       .urls = {"file:///tmp/a"}, .stateAfter = StateDateRunning},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every case resets the filters, state, recorded boxes and timer count, so no case depends on
    // the one before it.
    SCOPED_TRACE(c.name);
    filters = c.filters;
    run.setState(c.state);
    boxes.shown.clear();
    timerStarts = 0;
    // Cases without URLs carry plain text only, so the drag is not a file drag and is refused.
    auto* mime = c.withUrls ? fileDrop(c.urls) : new QMimeData;
    if (!c.withUrls) mime->setText("some text");
    // A URL case with no URLs still carries an empty text/uri-list entry. This gives a file drag
    // with no items, which is accepted but answered with the invalid-object box.
    if (c.withUrls && c.urls.isEmpty()) mime->setData("text/uri-list", QByteArray());
    EXPECT_EQ(dragAndDrop(group, mime), c.dragAccepted);
    // Deleted here because neither event owned the data.
    delete mime;
    // An empty expected text means no box at all; otherwise exactly one box, with the given title
    // and text.
    if (c.boxText.isEmpty()) {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, c.boxTitle);
      EXPECT_EQ(boxes.shown[0].text, c.boxText);
    }
    EXPECT_EQ(run.state(), c.stateAfter);
    // The add timer is asked to start exactly once when the drop moved the state to
    // StateAddRequested; refused or busy drops start nothing.
    EXPECT_EQ(timerStarts, c.stateAfter == StateAddRequested ? 1 : 0);
    if (c.stateAfter == StateAddRequested) {
      QStringList paths;
      // The https case reaches here with an empty list: a non-file URL gives no item, yet the add
      // is still requested.
      for (const FileItem& f : controller->DroppedFolderItems()) paths << f.nativePath();
      EXPECT_EQ(paths, c.itemsAfter);
    }
  }
}

// A dropped name that is not valid UTF-8 keeps its bytes (percent-decoded
// from the URL), so the item names the very file that was dropped.
TEST_F(ListFixture, DroppedNamesKeepTheirBytes) {
  TempDir tmp;
  // The last two bytes are not valid UTF-8; the file is created with the POSIX call on these raw
  // bytes.
  const QByteArray bad = QFile::encodeName(tmp.path()) + "/bad\xff\xfe";
  const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Percent-encodes the temp directory's bytes, keeping the slashes, and appends the same two
  // bytes encoded. Decoding the URL must therefore give back exactly `bad`.
  const QString url =
      "file://" + QString::fromLatin1(QFile::encodeName(tmp.path()).toPercentEncoding("/")) + "/bad%FF%FE";
  // Default filters, so the drop is taken.
  filters = {};
  run.setState(StateIdle);
  QMimeData* mime = fileDrop({url, "file:///tmp/plain%20name"});
  EXPECT_TRUE(dragAndDrop(group, mime));
  delete mime;
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(controller->DroppedFolderItems().size(), 2u);
  // Item 0 holds the raw bytes and exists on disk; item 1 shows ordinary percent-decoding, with
  // %20 becoming a space.
  EXPECT_EQ(controller->DroppedFolderItems()[0].nativePathBytes(), bad);
  EXPECT_TRUE(controller->DroppedFolderItems()[0].exists());
  EXPECT_EQ(controller->DroppedFolderItems()[1].nativePathBytes(), "/tmp/plain name");
}

// The other tests compare against these functions, so this is where the exact wording, capitals
// included, is fixed.
TEST_F(ListFixture, BusyTextsAreExact) {
  EXPECT_EQ(FileListController::listRequestBusyAddingText(),
            "Files are already being added to the list.\n\nPlease wait until this task has been completed.");
  EXPECT_EQ(FileListController::listRequestBusyDatesText(),
            "Dates are currently being changed.\n\nplease wait until this task has been completed.");
}

TEST_F(ListFixture, AddRequestsAndRemovalAreRefusedInEveryBusyState) {
  // One row is selected and the chooser would return a path. A request that was not refused would
  // therefore show up as a chooser call, a state change or a removed row.
  fillRows(3);
  view->selectRows({1});
  chosen = {"/tmp/a"};
  struct Case {
    State state;
    QString text;
  };
  // Date-run states answer with the dates text; add states answer with the adding text.
  for (const Case& c : {Case{StateDateRunRequested, FileListController::listRequestBusyDatesText()},
                        Case{StateDateRunning, FileListController::listRequestBusyDatesText()},
                        Case{StateDateRunFinished, FileListController::listRequestBusyDatesText()},
                        Case{StateAddRequested, FileListController::listRequestBusyAddingText()},
                        Case{StateAdding, FileListController::listRequestBusyAddingText()},
                        Case{StateAddFinished, FileListController::listRequestBusyAddingText()}}) {
    SCOPED_TRACE(int64_t(c.state));
    run.setState(c.state);
    boxes.shown.clear();
    chooserCalls.clear();
    // The two add requests, the button removal and the key removal must each give one warning,
    // four in all.
    controller->DoAdd(false);
    controller->DoAdd(true);
    controller->removeSelected();
    controller->lFiles_KeyDown();
    ASSERT_EQ(boxes.shown.size(), 4u);
    for (const MessageRequest& r : boxes.shown) {
      EXPECT_EQ(r.title, "Warning");
      EXPECT_EQ(r.icon, MessageIcon::None);
      EXPECT_EQ(r.buttons, QStringList{"OK"});
      EXPECT_EQ(r.text, c.text);
    }
    // No chooser was opened, so the busy check comes before any dialog.
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_EQ(run.state(), c.state);
    EXPECT_EQ(view->fileModel()->size(), 3);
    // Remove stays disabled while busy, even though a row is selected.
    EXPECT_FALSE(controller->removeEnabled());
  }
}

TEST_F(ListFixture, ChoosersCollectTheirItems) {
  struct Case {
    const char* name;
    bool folder = false;
    QStringList chosen;
    WalkFilters filters;
    // With an empty list, the case expects no add to be requested. In the folder case, only the
    // first chosen path is used.
    QStringList items;  // empty: no add
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "files in the chooser's order", .chosen = {"/t/b", "/t/a", "/t/c"}, .items = {"/t/b", "/t/a", "/t/c"}},
      {.name = "folder chooser adds exactly one", .folder = true, .chosen = {"/t/dir", "/t/other"},
       .items = {"/t/dir"}},
      {.name = "cancelled"},
      {.name = "no kind box: the choice is dropped", .chosen = {"/t/a"},
       .filters = {.files = false, .folders = false, .aliases = false}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.setState(StateIdle);
    chosen = c.chosen;
    filters = c.filters;
    chooserCalls.clear();
    timerStarts = 0;
    // The flag passed here is what chooseItems receives, which is checked just below.
    controller->DoAdd(c.folder);
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0], c.folder);
    // boxes is never cleared in this loop, so this holds for all the cases together.
    EXPECT_TRUE(boxes.shown.empty());
    if (c.items.isEmpty()) {
      EXPECT_EQ(run.state(), StateIdle);
      EXPECT_EQ(timerStarts, 0);
    } else {
      EXPECT_EQ(run.state(), StateAddRequested);
      EXPECT_EQ(timerStarts, 1);
      QStringList paths;
      for (const FileItem& f : controller->DroppedFolderItems()) paths << f.nativePath();
      EXPECT_EQ(paths, c.items);
    }
  }
}

// The real choosers, with a home whose documents folder is missing, a file,
// deeper than one missing level, or there: each opens in the nearest folder
// that exists, with nothing typed in its name box.
TEST(Choosers, StartInTheNearestFolderThatExistsWithNothingTyped) {
  // Sets up a temporary home and config directory, with HOME pointed at it for the scope. The
  // documents folder then comes from the user-dirs.dirs file written below.
  QTemporaryDir home;
  ConfigHome config;
  ScopedEnv env;
  env.set("HOME", home.path());
  // Rewrites user-dirs.dirs each time; an empty argument leaves the file empty, so there is no
  // XDG_DOCUMENTS_DIR entry.
  const auto userDirs = [&](const QString& documents) {
    QFile f(config.file("user-dirs.dirs"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!documents.isEmpty()) f.write("XDG_DOCUMENTS_DIR=\"$HOME/" + documents.toUtf8() + "\"\n");
  };
  // papers/old exists and notes is a file, for the cases that walk upward. papers/2024/spring and
  // papers/2024 are missing, so both start in papers. notes is not a folder, so that case starts
  // in the home.
  ASSERT_TRUE(QDir(home.path()).mkpath("papers/old"));
  makeFile(home.filePath("notes"));

  struct Case {
    const char* what;
    const char* documents;  // relative to the home; empty: no user-dirs entry ("Documents")
    bool makeDocuments;
    const char* start;  // relative to the home
  };
  const Case cases[] = {
      {"no Documents folder", "", false, ""},
      {"the documents folder is there", "", true, "Documents"},
      {"two missing levels below an existing folder", "papers/2024/spring", false, "papers"},
      {"one missing level", "papers/2024", false, "papers"},
      {"an existing deeper folder", "papers/old", false, "papers/old"},
      {"a file where the folder should be", "notes", false, ""},
  };
  // Each case runs for both choosers, with Documents created or removed to match it.
  for (const Case& c : cases) {
    for (bool folder : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (folder ? ", folder chooser" : ", file chooser"));
      userDirs(QString::fromLatin1(c.documents));
      if (c.makeDocuments)
        ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
      else
        QDir(home.filePath("Documents")).removeRecursively();
      bool seen = false;
      // showChooser runs a modal dialog and blocks. This timer fires every 10 ms inside that
      // dialog's event loop to inspect it.
      QTimer poll;
      poll.setInterval(10);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Keeps polling until the modal widget is a visible file dialog.
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), folder ? "Select Folder" : "Select Items");
        EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()).toStdString(),
                  QDir::cleanPath(home.path() + u'/' + QString::fromLatin1(c.start)).toStdString());
        // The name box of Qt's widget-based file dialog, found by its object name.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text().toStdString(), "");
        // Rejecting ends the modal loop, so showChooser returns an empty list.
        dialog->reject();
      });
      poll.start();
      EXPECT_EQ(FileListController::showChooser(nullptr, folder), QStringList());
      // Fails if the dialog never appeared while the chooser ran.
      EXPECT_TRUE(seen);
    }
  }
}

TEST_F(ListFixture, CountHeadingAndRemoveButtonFollowTheRowCount) {
  struct Case {
    int rows;
    QString heading;
    bool buttonEnabled;
  };
  for (const Case& c :
       {Case{0, "0 Items", false}, Case{1, "1 Item", true}, Case{2, "2 Items", true}, Case{153, "153 Items", true}}) {
    SCOPED_TRACE(c.rows);
    view->fileModel()->clear();
    fillRows(c.rows);
    // Set to the opposite state first, so the check below proves that UpdateFileCount set it.
    deleteButton->setEnabled(!c.buttonEnabled);
    const int updatesBefore = guiUpdates;
    controller->UpdateFileCount();
    EXPECT_EQ(view->fileModel()->headerData(0, Qt::Horizontal).toString(), c.heading);
    EXPECT_EQ(deleteButton->isEnabled(), c.buttonEnabled);
    EXPECT_EQ(guiUpdates, updatesBefore + 1);
  }
  // Rows arriving during an add leave the heading alone until the count is updated.
  fillRows(5);
  // fillRows does not touch the heading, so it still shows the last updated count; columns 1 and 2
  // keep their date titles.
  EXPECT_EQ(view->fileModel()->headerData(0, Qt::Horizontal).toString(), "153 Items");
  EXPECT_EQ(view->fileModel()->headerData(1, Qt::Horizontal).toString(), "Modified");
  EXPECT_EQ(view->fileModel()->headerData(2, Qt::Horizontal).toString(), "Created");
}

TEST_F(ListFixture, RemovalLeavesTheseRowsAndSelection) {
  struct Case {
    const char* name;
    int rows;
    std::vector<int64_t> selected;
    bool selectAfter = false;
    QStringList remaining;
    QStringList selectedAfter;
    QString heading;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "rows 2, 3 and 7 of ten", .rows = 10, .selected = {2, 3, 7}, .selectAfter = true,
       .remaining = {"r0", "r1", "r4", "r5", "r6", "r8", "r9"}, .selectedAfter = {"r4"}, .heading = "7 Items"},
      {.name = "the last two of five: the new last row", .rows = 5, .selected = {3, 4}, .selectAfter = true,
       .remaining = {"r0", "r1", "r2"}, .selectedAfter = {"r2"}, .heading = "3 Items"},
      {.name = "one row", .rows = 3, .selected = {1}, .selectAfter = true, .remaining = {"r0", "r2"},
       .selectedAfter = {"r2"}, .heading = "2 Items"},
      {.name = "all rows", .rows = 4, .selected = {0, 1, 2, 3}, .selectAfter = true, .heading = "0 Items"},
      {.name = "end of a date run: nothing selected after", .rows = 6, .selected = {0, 2, 5},
       .remaining = {"r1", "r3", "r4"}, .heading = "3 Items"},
      {.name = "every other row of 600 (many ranges)", .rows = 600, .selectAfter = true, .heading = "300 Items"},
  };
  // clang-format on
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    view->fileModel()->clear();
    view->clearSelection();
    fillRows(c.rows);
    // Every even row is selected and every odd row remains, so r1 is the first row left and is the
    // one selected afterwards.
    if (c.rows == 600) {
      for (int64_t r = 0; r < 600; r += 2) c.selected.push_back(r);
      for (int r = 1; r < 600; r += 2) c.remaining << QStringLiteral("r%1").arg(r);
      c.selectedAfter = {"r1"};
    }
    view->selectRows(c.selected);
    // In the first case, removing rows 2, 3 and 7 of ten leaves seven rows and selects r4, the row
    // that followed the first removed range. Removing the last rows selects the new last row. With
    // selectAfter false, nothing is selected.
    controller->DeleteItem(c.selectAfter);
    EXPECT_EQ(rowNames(), c.remaining);
    EXPECT_EQ(selectedNames(), c.selectedAfter);
    EXPECT_EQ(view->fileModel()->heading(), c.heading);
    // Enabled exactly when rows remain.
    EXPECT_EQ(deleteButton->isEnabled(), !c.remaining.isEmpty());
    EXPECT_TRUE(boxes.shown.empty());
  }
}

TEST_F(ListFixture, DeleteKeyWithNothingSelectedShowsTheMessageAndIsConsumed) {
  fillRows(3);
  // Shown and focused so that the simulated key press reaches the view.
  window.show();
  view->setFocus();
  // Backspace is taken like Delete.
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
    boxes.shown.clear();
    view->clearSelection();
    QTest::keyClick(view, key);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please select item(s) first");
    EXPECT_TRUE(boxes.shown[0].title.isEmpty());
    EXPECT_EQ(view->fileModel()->size(), 3);
    // fillRows leaves the heading alone, so "3 Items" shows the count was rewritten even though
    // nothing was removed.
    EXPECT_EQ(view->fileModel()->heading(), "3 Items");  // rewritten with the same count
  }
  // With a row selected the key removes it.
  view->selectRows({0});
  boxes.shown.clear();
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_TRUE(boxes.shown.empty());
  // The key removal selects afterwards: r1 moves up and is selected.
  EXPECT_EQ(rowNames(), (QStringList{"r1", "r2"}));
  EXPECT_EQ(selectedNames(), (QStringList{"r1"}));
}

TEST_F(ListFixture, AFolderAddedThroughTheReaderBecomesRowsAndTheStateReachesAddFinished) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/Photos";
  // The tree is Photos, holding subfolder 2024 with b.jpg inside, plus a.jpg, the hidden .thumbs,
  // and latest, a relative symlink to 2024.
  ASSERT_TRUE(QDir().mkpath(root + "/2024"));
  makeFile(root + "/2024/b.jpg");
  makeFile(root + "/a.jpg");
  makeFile(root + "/.thumbs");
  ASSERT_EQ(::symlink("2024", QFile::encodeName(root + "/latest").constData()), 0);
  fillRows(1);  // an earlier row stays first
  chosen = {root};
  // Given by position; the expected rows leave out .thumbs and keep the link latest.
  filters = {true, true, true, false, true};
  // DoAdd only requests the add; the remaining steps are done by hand.
  controller->DoAdd(true);
  ASSERT_EQ(run.state(), StateAddRequested);
  // The timer's part: state 12, the reader, the drain and the end.
  run.Cancel = false;
  run.setState(StateAdding);
  controller->startReader(filters);
  // QTRY_COMPARE keeps the event loop running until the reader reports StateAddFinished or the
  // timeout passes.
  QTRY_COMPARE(run.state(), StateAddFinished);
  // Joined before the pending count is read, so nothing more is found after it.
  run.joinWorkers();
  // Hands over everything found. finishAdd and reportUnreadable then close the add; nothing was
  // unreadable, so no box appears.
  controller->appendFound(static_cast<qint64>(run.foundPending()));
  controller->finishAdd();
  run.setState(StateIdle);
  controller->reportUnreadable();
  EXPECT_TRUE(boxes.shown.empty());
  QStringList got;
  for (const FileListRow& r : view->fileModel()->rows())
    got << QStringLiteral("%1:%2").arg(r.displayName()).arg(r.level);
  // Levels follow depth below the dropped folder: Photos 0, its entries 1, b.jpg 2. latest has no
  // rows under it, so the link is not followed.
  EXPECT_EQ(got, (QStringList{"r0:0", "Photos:0", "2024:1", "b.jpg:2", "a.jpg:1", "latest:1"}));
  const FileListModel* m = view->fileModel();
  EXPECT_TRUE(m->row(1).has(FileListRow::Folder));
  EXPECT_TRUE(m->row(5).has(FileListRow::Alias));
  // The link is an alias whose target is a folder, without being a folder itself.
  EXPECT_TRUE(m->row(5).has(FileListRow::TargetFolder));
  EXPECT_FALSE(m->row(5).has(FileListRow::Folder));
  EXPECT_NE(m->row(4).modification, FileListRow::NoDate);
  EXPECT_EQ(m->data(m->index(4, 1)).toString().size(), 19);  // "YYYY-MM-DD HH:MM:SS"
  EXPECT_EQ(m->heading(), "6 Items");
  EXPECT_TRUE(deleteButton->isEnabled());
}

TEST_F(ListFixture, RowsChangedByADateRunShowTheirNewDatesAndJoinTheSelection) {
  fillRows(5);
  // Row 0, selected beforehand, stays selected; changed rows 1 and 3 join it.
  view->selectRows({0});
  ChangedRow a;
  a.row = 1;
  a.modification = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
  a.hasCreation = true;
  a.creation = DateValue::fromFields(1999, 12, 31, 23, 59, 59);
  ChangedRow b;
  b.row = 3;
  b.modification = DateValue::fromFields(2020, 1, 1, 0, 0, 0);
  ChangedRow gone;
  gone.row = 9;  // no such row: skipped, never touched
  view->refreshRows({a, b, gone});
  const FileListModel* m = view->fileModel();
  EXPECT_EQ(m->data(m->index(1, 1)).toString(), "2001-02-03 04:05:06");
  EXPECT_EQ(m->data(m->index(1, 2)).toString(), "1999-12-31 23:59:59");
  EXPECT_EQ(m->data(m->index(3, 1)).toString(), "2020-01-01 00:00:00");
  // Row 3 was given no creation date, so its column stays empty.
  EXPECT_EQ(m->data(m->index(3, 2)).toString(), "");
  EXPECT_EQ(selectedNames(), (QStringList{"r0", "r1", "r3"}));
}

TEST_F(ListFixture, DateColumnsAndMinimumWidthFollowThePreference) {
  // With the date columns hidden, 240 is taken from the width: 758 gives 518, and 100 gives 0
  // rather than a negative width. With dates shown, the width is unchanged and both date columns
  // are 125 wide.
  EXPECT_EQ(controller->InitializeList(758, false), 518);
  EXPECT_TRUE(view->horizontalHeader()->isSectionHidden(1));
  EXPECT_TRUE(view->horizontalHeader()->isSectionHidden(2));
  // The date columns are hidden, not removed; the model still has three.
  EXPECT_EQ(view->model()->columnCount(), 3);
  EXPECT_EQ(controller->InitializeList(100, false), 0);  // never below nothing
  EXPECT_EQ(controller->InitializeList(758, true), 758);
  EXPECT_FALSE(view->horizontalHeader()->isSectionHidden(1));
  EXPECT_EQ(view->horizontalHeader()->sectionSize(1), 125);
  EXPECT_EQ(view->horizontalHeader()->sectionSize(2), 125);
}

TEST_F(ListFixture, ChangedRowsOfARunAreSelectedWhateverTheirPattern) {
  // Each case delivers its rows in ticks, as the timer takes them; the rows
  // selected in the end are exactly those, every column of them.
  std::vector<int64_t> randomHalf;
  // A scattered set of rows fixed by this arithmetic, so the ticks carry many short, separate
  // ranges.
  for (int64_t r = 0; r < 400; ++r)
    if ((r * 7919) % 13 < 6) randomHalf.push_back(r);
  std::vector<int64_t> everySecond;
  for (int64_t r = 1; r < 400; r += 2) everySecond.push_back(r);
  struct Case {
    const char* name;
    std::vector<std::vector<int64_t>> ticks;
    std::vector<int64_t> byHand;  // selected by hand after the first tick
  } cases[] = {
      {"every second row",
       {{everySecond.begin(), everySecond.begin() + 50}, {everySecond.begin() + 50, everySecond.end()}},
       {}},
      {"a random half, last rows first",
       {{randomHalf.rbegin(), randomHalf.rbegin() + 60}, {randomHalf.rbegin() + 60, randomHalf.rend()}},
       {}},
      {"neighbours of earlier ticks join their ranges", {{0, 2, 4, 6, 399}, {1, 3, 5}, {7, 398}}, {}},
      {"a row selected by hand meanwhile stays selected", {{10, 12}, {14}}, {100}},
      {"rows that do not exist are left alone", {{5, 400, -1}, {6}}, {}},
  };
  // 400 rows, so rows 400 and -1 in the last case lie outside the list.
  fillRows(400);
  window.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This earlier selection must be cleared by startRunSelection, which also puts the current
    // index at row 0.
    view->selectRows({3, 250});  // the previous run's rows
    view->startRunSelection();
    EXPECT_FALSE(view->hasSelectedRows());
    EXPECT_EQ(view->currentIndex().row(), 0);
    std::set<int64_t> expected(c.byHand.begin(), c.byHand.end());
    for (size_t t = 0; t < c.ticks.size(); ++t) {
      std::vector<ChangedRow> tick;
      for (int64_t r : c.ticks[t]) {
        ChangedRow changed;
        changed.row = r;
        changed.modification = DateValue::fromFields(2000 + (r % 20), 1, 1);
        tick.push_back(changed);
        // Only rows inside the list are expected to end up selected; the rows selected by hand are
        // expected too.
        if (r >= 0 && r < 400) expected.insert(r);
      }
      view->refreshRows(tick);
      // The hand selection comes between ticks, so later ticks must add to it rather than replace
      // it.
      if (t == 0 && !c.byHand.empty()) view->selectRows(c.byHand);
    }
    // Joins the sorted expected rows into inclusive ranges: ticks {0,2,4,6,399}, {1,3,5} and
    // {7,398} give (0,7) and (398,399).
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (int64_t r : expected) {
      if (!ranges.empty() && ranges.back().second + 1 == r)
        ranges.back().second = r;
      else
        ranges.emplace_back(r, r);
    }
    EXPECT_EQ(view->selectedRowRanges(), ranges);
    const FileListModel* m = view->fileModel();
    // Every row is checked, and ASSERT stops at the first mismatch.
    for (int64_t r = 0; r < m->size(); ++r) ASSERT_EQ(view->isRowSelected(r), expected.count(r) > 0) << "row " << r;
    for (const auto& tick : c.ticks) {
      for (int64_t r : tick) {
        if (r >= 0 && r < 400) {
          // The stored date is the whole-second value of what the tick delivered.
          EXPECT_EQ(m->row(r).modification, DateValue::fromFields(2000 + (r % 20), 1, 1).wholeSeconds()) << r;
        }
      }
    }
  }
}

TEST_F(ListFixture, AnAddShowsItsLastRowAtTheTopAsFarAsTheListScrolls) {
  // The scroll is asked for in the same event as the rows arrive, before the
  // view has laid them out.
  window.show();
  // Waits until the window is on screen, so the scroll bar has a real range.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    const char* name;
    int added;
  } cases[] = {{"200 rows to an empty list", 200}, {"3,000 more", 3000}, {"one more", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FoundItem> found;
    for (int i = 0; i < c.added; ++i) {
      FoundItem f;
      // The paths need not exist; the stat is simply marked as existing.
      f.item = FileItem::fromPath(QStringLiteral("/nowhere/f%1").arg(i));
      f.stat.exists = true;
      found.push_back(f);
    }
    run.appendFound(std::move(found));
    // Moves everything pending into the list and finishes the add without processing events in
    // between, so the scroll must hold before the layout catches up.
    controller->appendFound(static_cast<qint64>(run.foundPending()));
    controller->finishAdd();
    const int last = static_cast<int>(view->fileModel()->size()) - 1;
    QScrollBar* bar = view->verticalScrollBar();
    // The list must be long enough to scroll at all.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The row two pixels above the viewport's bottom edge must be the last row, which shows the
    // list is scrolled fully down.
    const QModelIndex bottom = view->indexAt(QPoint(1, view->viewport()->height() - 2));
    EXPECT_EQ(bottom.row(), last);
  }
}

TEST_F(ListFixture, UnreadableFoldersNoticeElidesLongPathsInTheMiddle) {
  // Far too long to show whole: 4,100 x characters between a recognisable start and end.
  const QString longPath =
      QStringLiteral("/start of the path") + QString(4100, u'x') + QStringLiteral("/end of the path");
  const QString shortPath = QStringLiteral("/home/someone/Private");
  // The controller's elide function is handed to the message builder, which applies it to each
  // path.
  const QString text = FolderWalker::unreadableMessage({longPath, shortPath}, FileListController::elideForMessage);
  const QStringList lines = text.split(QLatin1String(kLineEnd));
  // Four lines, the last two being the paths in order.
  ASSERT_EQ(lines.size(), 4);
  // Each path is isolated from the box's words, once shortened.
  EXPECT_EQ(lines[3], isolated(shortPath));
  // Strips one character from each end: the isolating marks placed around the path.
  const QString shortened = lines[2].mid(1, lines[2].size() - 2);  // between the isolating marks
  EXPECT_EQ(lines[2], isolated(shortened));
  EXPECT_TRUE(shortened.startsWith(QStringLiteral("/start of the path"))) << lines[2].left(40).toStdString();
  EXPECT_TRUE(shortened.endsWith(QStringLiteral("/end of the path")));
  // U+2026 is the ellipsis that the elision put in the middle.
  EXPECT_TRUE(lines[2].contains(QChar(0x2026)));
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // The shortened line, in the message box font, must fit within half the width of the primary
  // screen's available area.
  EXPECT_LE(metrics.horizontalAdvance(lines[2]), screen->availableGeometry().width() / 2);
}

}  // namespace
}  // namespace tide::test
