// Settings documents in the real main window: its choices to text and back,
// the Save and Open dialogs answered by the test, the default document, the
// failures and their messages, on real files.
#include "mainwindow/MainWindow.h"
#include "mainwindow/WinMainFixture.h"
#include "platform/core/BidiIsolate.h"
#include "support/FolderWatch.h"
#include "support/MessageRecorder.h"
#include "support/PlantedLink.h"
#include "support/QtPrinters.h"
#include "support/SaveNeighbours.h"
#include "support/ScopedEnv.h"
#include "support/TinyVolume.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide::test {
namespace {

const QString kWorkedExample = QStringLiteral(
    "Files=true\r\nFolders=true\r\nAliases=false\r\nHidden=false\r\nContents=true\r\nCreationDate=true\r\n"
    "ModificationDate=true\r\nDate=true\r\nDateMode=0\r\nDateValue=2019/07/04\r\nDateOffset=-3\r\n"
    "MonthOffset=1\r\nYearOffset=0\r\nTime=true\r\nTimeMode=1\r\nTimeValue=14:05:09\r\nTimeOffset=-125\r\n"
    "ClearList=false");

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Answers the next settings dialog: records what it offered, then picks the
// file (or cancels when the path is empty).
struct DialogAnswer {
  QString answer;
  int shown = 0;
  bool saving = false;
  QString title, folder, suggestion, acceptCaption, filter;

private:
  void answerDialog(QFileDialog& dialog) {
    ++shown;
    title = dialog.windowTitle();
    folder = dialog.directory().absolutePath();
    saving = dialog.acceptMode() == QFileDialog::AcceptSave;
    acceptCaption = dialog.labelText(QFileDialog::Accept);
    filter = dialog.nameFilters().join(";");
    // What the name field suggests.
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) suggestion = name->text();
    const QString pick = answer;
    QTimer::singleShot(0, &dialog, [&dialog, pick] {
      if (pick.isEmpty()) {
        dialog.reject();
        return;
      }
      dialog.selectFile(pick);
      // The platform's dialog asks before it replaces a file: say yes.
      QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto* box = dialog.findChild<QMessageBox*>()) box->button(QMessageBox::Yes)->click();
      });
      QMetaObject::invokeMethod(&dialog, "accept");
    });
  }
  // Last, so the hook is gone before the fields it writes.
  ScopedSettingsDialogHook mHook{[this](QFileDialog& dialog) { answerDialog(dialog); }};
};

class WinMainSettings : public WinMainTest {};

TEST_F(WinMainSettings, AppliedDocumentGivesTheSameTextBack) {
  RecordingWinMain& w = build();
  // A state unlike the example's in every value.
  w.chkFolders->setChecked(false);
  w.chkAliases->setChecked(true);
  w.chkHidden->setChecked(true);
  w.rbtnDateMode(2)->setChecked(true);
  w.d = DateValue::fromFields(2001, 12, 24, 1, 2, 3);
  w.dDay = 40;
  w.dYear = -7;
  w.chkClearList->setChecked(true);
  const int guiCalls = w.updateGuiCalls;
  w.ApplySettings(kWorkedExample);
  EXPECT_GT(w.updateGuiCalls, guiCalls);
  EXPECT_EQ(w.RetrieveSettings(false), kWorkedExample);
  // The fields show what the document put into the window.
  EXPECT_EQ(w.stHour->text(), "14");
  EXPECT_EQ(w.stSecond->text(), "09");
  EXPECT_EQ(w.stDay->text(), "-3");
  EXPECT_EQ(w.stMonth->text(), "1");
  EXPECT_EQ(w.stYear->text(), "0");
  EXPECT_EQ(w.stMinute1->text(), "02");
  EXPECT_EQ(w.stSecond1->text(), "05");
  EXPECT_EQ(w.stPosNeg1->text(), "-");
  EXPECT_EQ(w.d.sqlDateTime(), "2019-07-04 14:05:09");

  // The default form leaves out the absolute date and time, and applying it keeps them.
  const QString forDefault = w.RetrieveSettings(true);
  EXPECT_EQ(forDefault.split("\r\n").size(), 16);
  w.d = DateValue::fromFields(2030, 5, 6, 7, 8, 9);
  w.ApplySettings(forDefault);
  EXPECT_EQ(w.d.sqlDateTime(), "2030-05-06 07:08:09");
}

TEST_F(WinMainSettings, LinesTakeEffectInTheirOrder) {
  RecordingWinMain& w = build();
  struct Case {
    const char* text;
    std::function<void(RecordingWinMain&)> check;
  };
  const Case cases[] = {
      {"files = TRUE", [](auto& w) { EXPECT_TRUE(w.chkFiles->isChecked()); }},
      {"Files=yes", [](auto& w) { EXPECT_FALSE(w.chkFiles->isChecked()); }},
      {"Files=true\nFiles=1", [](auto& w) { EXPECT_FALSE(w.chkFiles->isChecked()); }},
      {"ClearList=true\rClearList", [](auto& w) { EXPECT_FALSE(w.chkClearList->isChecked()); }},
      {"Date=true\r\nDate=false\n", [](auto& w) { EXPECT_FALSE(w.chkDate->isChecked()); }},
      {"DateMode=1.9", [](auto& w) { EXPECT_TRUE(w.rbtnDateMode(1)->isChecked()); }},
      {"DateMode=0\nDateMode=7", [](auto& w) { EXPECT_TRUE(w.rbtnDateMode(0)->isChecked()); }},
      {"TimeMode=2", [](auto& w) { EXPECT_TRUE(w.rbtnTimeMode(2)->isChecked()); }},
      {"DateOffset=abc", [](auto& w) { EXPECT_EQ(w.dDay, 0); }},
      {"DateOffset=-3", [](auto& w) { EXPECT_EQ(w.dDay, -3); }},
      {"TimeOffset=86461",
       [](auto& w) {
         EXPECT_EQ(w.ddSign, 1);
         EXPECT_EQ(w.dd.sqlTime(), "00:01:01");
       }},
      {"DateValue=2023/02/10", [](auto& w) { EXPECT_EQ(w.d.sqlDateTime(), "2023-02-10 08:15:00"); }},
      {"DateValue=10000/01/01", [](auto& w) { EXPECT_EQ(w.d.sqlDateTime(), "2024-01-31 08:15:00"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.chkFiles->setChecked(true);
    w.chkClearList->setChecked(false);
    w.chkDate->setChecked(true);
    w.d = DateValue::fromFields(2024, 1, 31, 8, 15, 0);
    w.dDay = 5;
    w.ApplySettings(QString::fromLatin1(c.text));
    c.check(w);
  }
  // An empty text and unknown lines change nothing, and the rules still run.
  const QString before = w.RetrieveSettings(false);
  const int guiCalls = w.updateGuiCalls;
  w.ApplySettings("");
  w.ApplySettings("Foo=1\n    \n");
  EXPECT_EQ(w.RetrieveSettings(false), before);
  EXPECT_EQ(w.updateGuiCalls, guiCalls + 2);
}

TEST_F(WinMainSettings, SaveDialogFollowsTheLastSavedFile) {
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  QTemporaryDir docs;
  DialogAnswer dialog;
  // First save: suggested beside the program.
  dialog.answer = docs.filePath("first.tmk");
  ASSERT_TRUE(w.handleMenuCommand("FileSaveSettings"));
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_TRUE(dialog.saving);
  EXPECT_EQ(dialog.title, "Select a filename and destination for the current settings");
  EXPECT_EQ(dialog.folder, QDir(programDir.path()).absolutePath());
  EXPECT_EQ(dialog.suggestion, "Tidemarker Settings.tmk");
  EXPECT_EQ(dialog.filter, "Tidemarker Settings (*.tmk)");
  const QByteArray saved = readAll(docs.filePath("first.tmk"));
  EXPECT_EQ(saved, w.RetrieveSettings(false).toLatin1());
  EXPECT_EQ(saved.count("\r\n"), 17);

  // Save As Default and a load in between change neither the name nor the folder offered.
  ASSERT_TRUE(w.handleMenuCommand("FileSaveAsDefault"));
  w.LoadSettings(FileItem::fromPath(docs.filePath("first.tmk")));
  dialog.answer = docs.filePath("second.tmk");
  ASSERT_TRUE(w.handleMenuCommand("FileSaveSettings"));
  EXPECT_EQ(dialog.folder, QDir(docs.path()).absolutePath());
  EXPECT_EQ(dialog.suggestion, "first.tmk");
  EXPECT_EQ(readAll(docs.filePath("second.tmk")), saved);

  // Cancelling saves nothing, shows nothing and keeps the suggestion.
  dialog.answer.clear();
  ASSERT_TRUE(w.handleMenuCommand("FileSaveSettings"));
  EXPECT_EQ(dialog.suggestion, "second.tmk");
  dialog.answer.clear();
  w.chkFiles->setChecked(!w.chkFiles->isChecked());
  const QString changed = w.RetrieveSettings(false);
  ASSERT_TRUE(w.handleMenuCommand("FileLoadSettings"));  // the Open dialog, cancelled
  EXPECT_EQ(dialog.title, "Load Settings");
  EXPECT_EQ(dialog.acceptCaption, "Load");
  EXPECT_FALSE(dialog.saving);
  EXPECT_EQ(w.RetrieveSettings(false), changed);
  ASSERT_EQ(boxes.shown.size(), 1u);  // only Save As Default's confirmation
  EXPECT_TRUE(boxes.shown[0].text.startsWith("Default settings saved."));

  // Loading through the Open dialog applies the chosen document.
  dialog.answer = docs.filePath("first.tmk");
  ASSERT_TRUE(w.handleMenuCommand("FileLoadSettings"));
  EXPECT_EQ(w.RetrieveSettings(false).toLatin1(), saved);
}

TEST_F(WinMainSettings, SaveAsDefaultMakesItsFolderAndSaysWhereItWrote) {
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  const QString path = winMain::defaultSettingsPath();
  ASSERT_FALSE(path.isEmpty());
  QDir(QFileInfo(path).absolutePath()).removeRecursively();
  const DateValue before = w.d;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(w.handleMenuCommand("FileSaveAsDefault"));
    const QByteArray text = readAll(path);
    EXPECT_EQ(text, w.RetrieveSettings(true).toLatin1());
    EXPECT_EQ(text.count("\r\n"), 15);
    EXPECT_FALSE(text.contains("DateValue") || text.contains("TimeValue"));
    w.chkAliases->setChecked(!w.chkAliases->isChecked());  // the second round replaces the first
  }
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].title, "");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(boxes.shown[0].text, "Default settings saved.\n\n" + isolated(path) + " has been written successfully.");
  EXPECT_EQ(w.d, before);

  // A folder where the document should be: the write fails, with the path.
  QFile::remove(path);
  ASSERT_TRUE(QDir().mkpath(path + "/occupied"));
  ASSERT_TRUE(w.handleMenuCommand("FileSaveAsDefault"));
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[2].text, "Error writing settings file.\n\n" + isolated(path) + " could not be written.");
  EXPECT_TRUE(QFileInfo(path + "/occupied").isDir());
  QDir(path).removeRecursively();
}

// Save As Default run as root with another user's data folder: a link that
// user planted at the document or at its folder is never written through,
// and the box says the document could not be written, never that it was.
// The user's own link is followed.
TEST_F(WinMainSettings, SaveAsDefaultWritesThroughOnlyTheUsersOwnLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  RecordingWinMain& w = build();
  const QString path = winMain::defaultSettingsPath();
  const QString folder = QFileInfo(path).absolutePath();
  const QString aim = QFileInfo(folder).absolutePath() + "/elsewhere";
  struct Case {
    const char* name;
    QString link, target;
    uid_t owner;
  } cases[] = {
      {"another user's link at the document", path, aim + "/default.tmk", kOtherUser},
      {"another user's link at its folder", folder, aim, kOtherUser},
      {"our own link at the document", path, aim + "/default.tmk", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QDir(aim).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(aim));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
    ASSERT_TRUE(plantLink(c.target, c.link, c.owner));
    MessageRecorder boxes;
    ASSERT_TRUE(w.handleMenuCommand("FileSaveAsDefault"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(isLink(c.link));
    if (c.owner == 0) {
      EXPECT_EQ(boxes.shown[0].text,
                "Default settings saved.\n\n" + isolated(path) + " has been written successfully.");
      EXPECT_EQ(readAll(aim + "/default.tmk"), w.RetrieveSettings(true).toLatin1());
    } else {
      EXPECT_EQ(boxes.shown[0].text, "Error writing settings file.\n\n" + isolated(path) + " could not be written.");
      EXPECT_EQ(QDir(aim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    QFile::remove(c.link);
  }
  QDir(aim).removeRecursively();
}

// Saving a settings document, and saving the default one, keeps every file a
// user keeps beside it ("saved.tmk.Backup" and the like) and removes only what
// a killed save of its own left there.
TEST_F(WinMainSettings, SavingKeepsTheFilesBesideTheDocument) {
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  QTemporaryDir docs;
  const QString doc = docs.filePath("saved.tmk");
  const QString byDefault = winMain::defaultSettingsPath();
  const QString defaultFolder = QFileInfo(byDefault).absolutePath();
  ASSERT_TRUE(QDir().mkpath(defaultFolder));
  struct RemoveFolder {
    QString folder;
    ~RemoveFolder() { QDir(folder).removeRecursively(); }
  } removeDefaultFolder{defaultFolder};
  const SaveNeighbours besideDoc(doc), besideDefault(byDefault);
  DialogAnswer dialog;
  dialog.answer = doc;
  ASSERT_TRUE(w.handleMenuCommand("FileSaveSettings"));
  ASSERT_TRUE(w.handleMenuCommand("FileSaveAsDefault"));
  EXPECT_EQ(readAll(doc), w.RetrieveSettings(false).toLatin1());
  EXPECT_EQ(readAll(byDefault), w.RetrieveSettings(true).toLatin1());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].text.startsWith("Default settings saved.")) << qPrintable(boxes.shown[0].text);
  besideDoc.expectKeptAndLeftoverGone();
  besideDefault.expectKeptAndLeftoverGone();
}

TEST_F(WinMainSettings, FailedSaveKeepsThePreviousDocument) {
  TinyVolume volume;
  if (!volume.ready()) GTEST_SKIP() << qPrintable(volume.why());
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  DialogAnswer dialog;
  const QString doc = volume.file("mine.tmk");
  writeAll(doc, "Files=false");
  volume.fill();
  dialog.answer = doc;
  ASSERT_TRUE(w.handleMenuCommand("FileSaveSettings"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Warning");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(boxes.shown[0].text,
            "Unable to save Settings\n\nAn error occured while loading your settings. Please ensure the "
            "destination is valid.");
  EXPECT_EQ(readAll(doc), "Files=false");
  // The suggestion still names the last file that was saved.
  dialog.answer.clear();
  w.handleMenuCommand("FileSaveSettings");
  EXPECT_EQ(dialog.suggestion, "Tidemarker Settings.tmk");

  // A folder that is not there: there is no file to write at all.
  boxes.shown.clear();
  dialog.answer = volume.file("gone/x.tmk");
  ASSERT_TRUE(w.handleMenuCommand("FileSaveSettings"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "");
  EXPECT_EQ(boxes.shown[0].text, "Error writing settings file");
}

TEST_F(WinMainSettings, WhatIsNoDocumentIsRefusedWithoutHoldingTheWindow) {
  RecordingWinMain& w = build();
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe.tmk");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  writeAll(dir.filePath("huge.tmk"), "Files=false\r\n" + QByteArray(1024 * 1024, ' '));
  const QString unable =
      "Unable to load Settings\n\nAn error occured while loading your settings. Please ensure the file is valid.";
  struct Case {
    QString path;
    QString title;
    QString text;
  };
  const Case cases[] = {
      {dir.filePath("missing.tmk"), "", "Error reading settings"},
      {dir.path(), "Warning", unable},
      {fifo, "Warning", unable},
      {dir.filePath("huge.tmk"), "Warning", unable},
  };
  w.chkFiles->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.path));
    MessageRecorder boxes;
    w.LoadSettings(FileItem::fromPath(c.path));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, c.title);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_TRUE(w.chkFiles->isChecked());
  }
  // A name that is not valid text is still found.
  const QByteArray odd = QFile::encodeName(dir.path()) + "/odd\xff\xfe.tmk";
  const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "Files=false", 11), 11);
  ::close(fd);
  MessageRecorder boxes;
  w.LoadSettings(FileItem(odd));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(w.chkFiles->isChecked());
  ::unlink(odd.constData());  // the temporary folder cannot remove a name that is not valid text
}

TEST_F(WinMainSettings, LoadingIsRefusedWhileBusy) {
  RecordingWinMain& w = build();
  QTemporaryDir dir;
  writeAll(dir.filePath("doc.tmk"), "Files=false");
  w.chkFiles->setChecked(true);
  // A pending date run, then an add under way: the document would change what they use.
  for (const State state : {StateDateRunRequested, StateAdding}) {
    MessageRecorder boxes;
    w.runState.setState(state);
    w.LoadSettings(FileItem::fromPath(dir.filePath("doc.tmk")));
    w.runState.setState(StateIdle);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Warning");
    EXPECT_TRUE(boxes.shown[0].text.startsWith(state == StateAdding ? "Files are" : "Dates are"))
        << qPrintable(boxes.shown[0].text);
    EXPECT_TRUE(w.chkFiles->isChecked());
  }
  w.LoadSettings(FileItem::fromPath(dir.filePath("doc.tmk")));
  EXPECT_FALSE(w.chkFiles->isChecked());
}

TEST_F(WinMainSettings, OpeningLoadsTheDefaultDocumentBesideTheProgramFirst) {
  const QString appData = winMain::defaultSettingsPath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(appData).absolutePath()));
  writeAll(appData, "Files=false\r\nFolders=false\r\nAliases=true");
  {
    RecordingWinMain& w = build();
    EXPECT_FALSE(w.chkFiles->isChecked());
    EXPECT_TRUE(w.chkAliases->isChecked());
  }
  writeAll(programDir.filePath("default.tmk"), "Aliases=false\nTimeOffset=-60");
  {
    RecordingWinMain& w = build();
    EXPECT_TRUE(w.chkFiles->isChecked());  // the program's own document only
    EXPECT_FALSE(w.chkAliases->isChecked());
    EXPECT_EQ(w.ddSign, -1);
    EXPECT_EQ(w.stMinute1->text(), "01");
  }
  QFile::remove(programDir.filePath("default.tmk"));
  QFile::remove(appData);
  {
    RecordingWinMain& w = build();
    EXPECT_GE(w.updateGuiCalls, 1);
    EXPECT_FALSE(w.pbGo->isEnabled());  // the empty list
  }
}

// The default document at start, met by the program run as root with
// another user's home: behind a link of that user (their data folder, their
// "Tidemarker" folder, the document itself, the one beside the program) it is
// neither opened nor applied, as Save As Default would not write there, and a
// box says why; a document found after it is applied. The user's own link is
// followed.
TEST_F(WinMainSettings, TheDefaultDocumentBehindAnotherUsersLinkIsNotApplied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  QTemporaryDir dir;
  const QString home = dir.filePath("home");
  const QString theirs = dir.filePath("theirs");
  const QString share = home + "/.local/share";
  const QString beside = programDir.filePath("default.tmk");
  ASSERT_TRUE(QDir().mkpath(theirs + "/Tidemarker") && QDir().mkpath(home + "/.local"));
  writeAll(theirs + "/Tidemarker/default.tmk", "Files=false\r\nYearOffset=-7\r\nClearList=true");
  ScopedEnv env;
  env.set("HOME", home).unset("XDG_DATA_HOME");
  const QString document = share + "/Tidemarker/default.tmk";
  ASSERT_EQ(winMain::defaultSettingsPath(), document);
  const QString why =
      "Error reading settings\n\nThe default settings document is not read (a link on the way to it "
      "belongs to another user): ";
  struct Case {
    const char* name;
    QString link, target;
    uid_t owner;
    bool ownDocument;  // the data folder holds a document of the user's own
  } cases[] = {
      {"their data folder", share, theirs, kOtherUser, false},
      {"their Tidemarker folder", share + "/Tidemarker", theirs + "/Tidemarker", kOtherUser, false},
      {"their link at the document", document, theirs + "/Tidemarker/default.tmk", kOtherUser, false},
      {"their link beside the program, the user's document after it", beside, theirs + "/Tidemarker/default.tmk",
       kOtherUser, true},
      {"our own data folder", share, theirs, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's data folder, never what a link of it leads to.
    if (!QFile::remove(share)) QDir(share).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
    if (c.ownDocument) {
      ASSERT_TRUE(QDir().mkpath(share + "/Tidemarker"));
      writeAll(document, "Aliases=false");
    }
    ASSERT_TRUE(plantLink(c.target, c.link, c.owner));
    FolderWatch watch(theirs + "/Tidemarker");
    ASSERT_TRUE(watch.ready());
    MessageRecorder boxes;
    RecordingWinMain& w = build(true, false);
    QFile::remove(beside);
    if (c.owner == 0) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_FALSE(w.chkFiles->isChecked());
      EXPECT_EQ(w.stYear->text(), "-7");
      EXPECT_TRUE(w.chkClearList->isChecked());
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "");
    EXPECT_EQ(boxes.shown[0].text, why + isolated(c.link == beside ? beside : document));
    EXPECT_EQ(watch.events(), QStringList());
    EXPECT_TRUE(w.chkFiles->isChecked());
    EXPECT_EQ(w.stYear->text(), "0");
    EXPECT_FALSE(w.chkClearList->isChecked());
    EXPECT_EQ(w.chkAliases->isChecked(), !c.ownDocument);
    EXPECT_GE(w.updateGuiCalls, 1);
  }
}

}  // namespace
}  // namespace tide::test
