// Settings documents in the main window: the window's choices as document
// text and back, the Save and Open dialogs, and the default document.
#include "mainwindow/MainWindow.h"

#include "platform/MessageService.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/Environment.h"
#include "platform/core/LineEnd.h"
#include "platform/core/SmallFile.h"
#include "setup/FileListController.h"
#include "setup/core/DateText.h"
#include "setup/core/FileTypes1.h"
#include "setup/core/SettingsDocument.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>

#include <cerrno>
#include <utility>

namespace tide {

namespace {

// A document is a few hundred bytes; anything far larger is not one, and
// reading it whole would only hold the window up.
constexpr qint64 kMaxDocumentBytes = 64 * 1024;

QString twoLineEnds() { return QString::fromLatin1(kLineEnd) + QString::fromLatin1(kLineEnd); }

// A write that got as far as the disk and failed there, as opposed to a file
// that could not be created at all.
bool failedWhileWriting(int err) { return err == ENOSPC || err == EDQUOT || err == EIO || err == EFBIG; }

}  // namespace

QString winMain::c_bool2str(bool value) { return settings::c_bool2str(value); }

bool winMain::c_str2bool(const QString& text) { return settings::c_str2bool(text); }

winMain::SettingsDialogHook& winMain::settingsDialogHook() {
  static SettingsDialogHook hook;
  return hook;
}

winMain::SettingsDialogHook winMain::setSettingsDialogHook(SettingsDialogHook hook) {
  return std::exchange(settingsDialogHook(), std::move(hook));
}

QString winMain::defaultSettingsPath() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return QDir(data).filePath(QStringLiteral("Tidemarker/default.tmk"));
}

void winMain::UpdateDateOffset() {
  stDay->setText(offsetText(dDay));
  stMonth->setText(offsetText(dMonth));
  stYear->setText(offsetText(dYear));
}

void winMain::UpdateTimeOffset() {
  stHour1->setText(twoDigits(dd.hour()));
  stMinute1->setText(twoDigits(dd.minute()));
  stSecond1->setText(twoDigits(dd.second()));
  stPosNeg1->setText(signText(ddSign));
}

QString winMain::RetrieveSettings(bool forDefault) { return settings::buildText(choices(), forDefault); }

void winMain::ApplySettings(const QString& text) {
  // Each line takes effect as it comes, raising the same handlers a click would.
  for (const settings::Line& line : settings::readLines(text)) {
    RunChoices next = choices();
    if (settings::readLine(line, next)) showChoice(line.key, next);
  }
  UpdateGUI();
}

void winMain::showChoice(settings::Key key, const RunChoices& c) {
  using settings::Key;
  switch (key) {
    case Key::Files:
      return chkFiles->setChecked(c.filters.files);
    case Key::Folders:
      return chkFolders->setChecked(c.filters.folders);
    case Key::Aliases:
      return chkAliases->setChecked(c.filters.aliases);
    case Key::Hidden:
      return chkHidden->setChecked(c.filters.hidden);
    case Key::Contents:
      return chkContents->setChecked(c.filters.contents);
    case Key::CreationDate:
      return chkCreationDate->setChecked(c.creationDate);
    case Key::ModificationDate:
      return chkModificationDate->setChecked(c.modificationDate);
    case Key::Date:
      return chkDate->setChecked(c.date);
    case Key::Time:
      return ChkTime->setChecked(c.time);
    case Key::ClearList:
      return chkClearList->setChecked(c.clearList);
    case Key::DateMode:
      return rbtnDateMode(memberOfMode(c.dateMode))->setChecked(true);
    case Key::TimeMode:
      return rbtnTimeMode(memberOfMode(c.timeMode))->setChecked(true);
    case Key::DateValue:
      d = c.dates.d;
      return UpdateDate();
    case Key::TimeValue:
      d = c.dates.d;
      return UpdateTime();
    case Key::DateOffset:
    case Key::MonthOffset:
    case Key::YearOffset:
      dDay = c.dates.dDay;
      dMonth = c.dates.dMonth;
      dYear = c.dates.dYear;
      return UpdateDateOffset();
    case Key::TimeOffset:
      dd = c.dates.dd;
      ddSign = c.dates.ddSign;
      return UpdateTimeOffset();
  }
}

void winMain::SaveSettings(bool asDefault) {
  if (asDefault) {
    const QString path = defaultSettingsPath();
    if (path.isEmpty()) {
      MessageService::inform(QStringLiteral("Error writing settings file."), {}, this);
      return;
    }
    const QString native = isolated(QDir::toNativeSeparators(path));
    int err = 0;
    if (!writeFileAtomically(path, RetrieveSettings(true).toLatin1(), err, {.makeFolder = true})) {
      MessageService::inform(QStringLiteral("Error writing settings file.") + twoLineEnds() + native +
                                 QStringLiteral(" could not be written."),
                             {}, this);
      return;
    }
    // No creator codes on this platform: the extension alone marks the document.
    MessageService::inform(QStringLiteral("Default settings saved.") + twoLineEnds() + native +
                               QStringLiteral(" has been written successfully."),
                           {}, this);
    return;
  }

  const QFileInfo last(LastFile.nativePath());
  QFileDialog dialog(this, QStringLiteral("Select a filename and destination for the current settings"),
                     last.absolutePath());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(FileTypes1::TidemarkerSettings()->nameFilter());
  dialog.setDefaultSuffix(QStringLiteral("tmk"));
  dialog.selectFile(last.fileName());
  dialog.setWindowModality(Qt::WindowModal);
  if (settingsDialogHook()) settingsDialogHook()(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().constFirst();
  int err = 0;
  if (!writeFileAtomically(chosen, RetrieveSettings(false).toLatin1(), err)) {
    if (failedWhileWriting(err))
      MessageService::warn(
          QStringLiteral("Unable to save Settings") + twoLineEnds() +
              QStringLiteral("An error occured while loading your settings. Please ensure the destination "
                             "is valid."),
          this);
    else
      MessageService::inform(QStringLiteral("Error writing settings file"), {}, this);
    return;
  }
  LastFile = FileItem::fromPath(chosen);
}

void winMain::LoadSettings(const FileItem& given) {
  // A document applied during a run or an add would change what the worker uses.
  if (busy()) {
    fileListFlow->refuseWhileBusy();
    return;
  }
  FileItem file = given;
  if (file.isNull()) {
    QFileDialog dialog(this, QStringLiteral("Load Settings"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(FileTypes1::TidemarkerSettings()->nameFilter());
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Load"));
    dialog.setWindowModality(Qt::WindowModal);
    if (settingsDialogHook()) settingsDialogHook()(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    file = FileItem::fromPath(dialog.selectedFiles().constFirst());
  }
  QByteArray bytes;
  int err = 0;
  if (!readSmallFile(file.nativePathBytes(), kMaxDocumentBytes, bytes, err)) return showUnreadableDocument(err);
  ApplySettings(QString::fromUtf8(bytes));
}

void winMain::showUnreadableDocument(int err) {
  // A folder, a pipe or a huge file opens but is no document.
  if (err == EISDIR || err == EFBIG || err == EIO)
    MessageService::warn(
        QStringLiteral("Unable to load Settings") + twoLineEnds() +
            QStringLiteral("An error occured while loading your settings. Please ensure the file is valid."),
        this);
  else
    MessageService::inform(QStringLiteral("Error reading settings"), {}, this);
}

// The default document beside the program, else the one Save As Default
// writes. Each is read as the writer would write it: behind another user's
// link (their data folder, met by the program run as root with that user's
// home) it counts as missing, nothing of it is applied, and the box says why.
bool winMain::loadDefaultSettings() {
  const QString beside = QDir(env::executableFolder()).filePath(QStringLiteral("default.tmk"));
  for (const QString& path : {beside, defaultSettingsPath()}) {
    if (path.isEmpty()) continue;
    QByteArray bytes;
    int err = 0;
    bool foreignLink = false;
    if (readSmallFileChecked(path, LastName::Followed, kMaxDocumentBytes, bytes, err, foreignLink)) {
      ApplySettings(QString::fromUtf8(bytes));
      return true;
    }
    if (foreignLink) {
      MessageService::inform(QStringLiteral("Error reading settings") + twoLineEnds() +
                                 QStringLiteral("The default settings document is not read (") + foreignLinkReason() +
                                 QStringLiteral("): ") + isolated(QDir::toNativeSeparators(path)),
                             {}, this);
      continue;
    }
    if (err == ENOENT || err == EISDIR) continue;  // none there; a folder is no document
    showUnreadableDocument(err);
    return true;
  }
  return false;
}

}  // namespace tide
