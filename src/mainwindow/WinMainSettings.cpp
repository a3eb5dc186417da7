// Settings documents in the main window: the window's choices as document
// text and back, the Save and Open dialogs, and the default document.
#include "mainwindow/MainWindow.h"

#include "platform/MessageService.h"
#include "platform/core/AtomicFile.h"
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
  using settings::Key;
  const std::pair<Key, QCheckBox*> boxes[] = {
      {Key::Files, chkFiles},
      {Key::Folders, chkFolders},
      {Key::Aliases, chkAliases},
      {Key::Hidden, chkHidden},
      {Key::Contents, chkContents},
      {Key::CreationDate, chkCreationDate},
      {Key::ModificationDate, chkModificationDate},
      {Key::Date, chkDate},
      {Key::Time, ChkTime},
      {Key::ClearList, chkClearList},
  };
  // Each line takes effect as it comes, raising the same handlers a click would.
  for (const settings::Line& line : settings::readLines(text)) {
    bool handled = false;
    for (const auto& [key, check] : boxes) {
      if (key != line.key) continue;
      check->setChecked(c_str2bool(line.value));
      handled = true;
    }
    if (handled) continue;
    switch (line.key) {
      case Key::DateMode:
      case Key::TimeMode:
        // A number that names no member of the set changes nothing.
        if (const auto member = settings::radioMember(line.value))
          (line.key == Key::DateMode ? rbtnDateMode(*member) : rbtnTimeMode(*member))->setChecked(true);
        break;
      case Key::DateValue:
        if (settings::takeDateValue(line.value, d)) UpdateDate();
        break;
      case Key::TimeValue:
        if (settings::takeTimeValue(line.value, d)) UpdateTime();
        break;
      case Key::DateOffset:
      case Key::MonthOffset:
      case Key::YearOffset:
        (line.key == Key::DateOffset    ? dDay
         : line.key == Key::MonthOffset ? dMonth
                                        : dYear) = settings::number(line.value);
        UpdateDateOffset();
        break;
      case Key::TimeOffset:
        settings::takeTimeOffset(line.value, dd, ddSign);
        UpdateTimeOffset();
        break;
      default:
        break;
    }
  }
  UpdateGUI();
}

void winMain::SaveSettings(bool asDefault) {
  if (asDefault) {
    const QString path = defaultSettingsPath();
    if (path.isEmpty()) {
      MessageService::inform(QStringLiteral("Error writing settings file."), {}, this);
      return;
    }
    const QString native = QDir::toNativeSeparators(path);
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
  if (!readSmallFile(file.nativePathBytes(), kMaxDocumentBytes, bytes, err)) {
    // A folder, a pipe or a huge file opens but is no document.
    if (err == EISDIR || err == EFBIG || err == EIO)
      MessageService::warn(
          QStringLiteral("Unable to load Settings") + twoLineEnds() +
              QStringLiteral("An error occured while loading your settings. Please ensure the file is valid."),
          this);
    else
      MessageService::inform(QStringLiteral("Error reading settings"), {}, this);
    return;
  }
  ApplySettings(QString::fromUtf8(bytes));
}

}  // namespace tide
