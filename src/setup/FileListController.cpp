/*
 * Handles the file list's requests: adding chosen or dropped items, removing selected rows, and
 * keeping the count heading and delete button current. Every request is refused with a warning
 * while the run state is not idle or either worker runs. An add stores its items, sets
 * StateAddRequested and asks for the timer; startReader hands the stored items to the reader
 * thread, appendFound moves found items into the model in portions, and finishAdd and
 * reportUnreadable close the add. Removing a large selection is staged: beginRemovingSelected,
 * prepareRemoval in steps, then finishRemoval or discardRemoval, with freeRemoved releasing the
 * retired rows.
 */
#include "setup/FileListController.h"

#include "platform/MessageService.h"
#include "platform/core/LineEnd.h"
#include "run/core/RunState.h"
#include "setup/FileListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace tide {

namespace {

QString chooserStartFolder() {
  // The user's documents folder, which many homes do not have. Given a
  // missing folder, a chooser opens its parent with the missing name typed in
  // and its button off; the nearest folder that exists is where it starts.
  QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Without a documents location, the home folder stands in.
  if (path.isEmpty()) path = QDir::homePath();
  // A relative location is resolved against the home folder, and cleanPath folds any "." and ".."
  // parts.
  QFileInfo info(QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(path)));
  while (!info.isDir()) {
    const QString parent = info.absolutePath();
    // At the file system root a path is its own parent, so the climb stops there even when nothing
    // found is a folder.
    if (parent == info.absoluteFilePath()) break;
    info.setFile(parent);
  }
  return info.absoluteFilePath();
}

}  // namespace

QStringList FileListController::showChooser(QWidget* parent, bool chooseFolder) {
  QFileDialog dialog(parent, chooseFolder ? QStringLiteral("Select Folder") : QStringLiteral("Select Items"),
                     chooserStartFolder());
  if (chooseFolder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
  } else {
    dialog.setFileMode(QFileDialog::ExistingFiles);  // several files, every kind
  }
  dialog.setWindowModality(Qt::WindowModal);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  // In folder mode only the first chosen path is kept.
  if (chooseFolder && chosen.size() > 1) chosen = chosen.mid(0, 1);
  return chosen;
}

FileListController::FileListController(FileListView* list, RunState& run, FileListWindow& window, QObject* parent)
    : QObject(parent), mList(list), mRun(run), mWindow(window) {
  connect(mList, &FileListView::deleteKeyPressed, this, &FileListController::lFiles_KeyDown);
}

QString FileListController::listRequestBusyAddingText() {
  return QStringLiteral("Files are already being added to the list.") + QLatin1String(kLineEnd) +
         QLatin1String(kLineEnd) + QStringLiteral("Please wait until this task has been completed.");
}

QString FileListController::listRequestBusyDatesText() {
  return QStringLiteral("Dates are currently being changed.") + QLatin1String(kLineEnd) + QLatin1String(kLineEnd) +
         QStringLiteral("please wait until this task has been completed.");
}

QString FileListController::elideForMessage(const QString& path) {
  // A path can be thousands of characters long: whole, it would fill line
  // after line of the box and bury the other folders. Shortened to half the
  // screen's width, the middle of the path going, it takes a line or two.
  // (The box itself keeps its OK button on the screen: its text scrolls
  // where it must.)
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the width is 512 px, and any result is at least 200 px.
  const int width = screen ? screen->availableGeometry().width() / 2 : 512;
  return QFontMetrics(QApplication::font("QMessageBox")).elidedText(path, Qt::ElideMiddle, std::max(width, 200));
}

bool FileListController::refuseWhileBusy() {
  const State s = mRun.state();
  // Idle with no worker running is the only state in which a request goes ahead.
  if (s == StateIdle && !mRun.anyWorkerRunning()) return false;
  QWidget* parent = mList ? mList->window() : nullptr;
  // The adding message is shown for an add state or a running reader, and the dates message in
  // every other busy case.
  if (isAddState(s) || mRun.readerRunning())
    MessageService::warn(listRequestBusyAddingText(), parent);
  else
    MessageService::warn(listRequestBusyDatesText(), parent);
  return true;
}

bool FileListController::anyKindFilterOn() const {
  const WalkFilters f = mWindow.listFilters();
  return f.files || f.folders || f.aliases;
}

void FileListController::requestAdd(std::vector<FileItem> items) {
  // The items are kept until startReader copies them into the reader's input.
  mDropped = std::move(items);
  mRun.setState(StateAddRequested);
  emit timerStartRequested();
}

void FileListController::DoAdd(bool chooseFolder) {
  if (refuseWhileBusy()) return;
  const QStringList chosen = mWindow.chooseItems(chooseFolder);
  if (chosen.isEmpty()) return;
  if (!anyKindFilterOn()) return;  // nothing could be listed: the choice is dropped quietly
  std::vector<FileItem> items;
  for (const QString& path : chosen) {
    items.push_back(FileItem::fromPath(path));
    if (chooseFolder) break;  // the folder chooser adds exactly one item
  }
  requestAdd(std::move(items));
}

bool FileListController::GroupFiles_DragEnter(const QMimeData* data) const {
  // Only dropped files and folders are taken, and only when something could be listed.
  if (!data || !data->hasUrls()) return true;
  return !anyKindFilterOn();
}

void FileListController::GroupFiles_DropObject(const QMimeData* data) {
  if (!anyKindFilterOn()) return;
  if (refuseWhileBusy()) return;
  // A file drag whose item list is missing or empty.
  if (!data || !data->hasUrls() || data->urls().isEmpty()) {
    MessageService::inform(QStringLiteral("The dropped Object is invalid"), {}, mList ? mList->window() : nullptr);
    return;
  }
  std::vector<FileItem> items;
  for (const QUrl& url : data->urls())
    if (FileItem item = FileItem::fromLocalUrl(url); !item.isNull()) items.push_back(std::move(item));
  // Also with no usable item: the add then runs and lists nothing.
  requestAdd(std::move(items));
}

void FileListController::installDropTarget(QWidget* group) {
  // The filter leaves the previous target, so only one widget is watched at a time.
  if (mDropTarget) mDropTarget->removeEventFilter(this);
  mDropTarget = group;
  if (!group) return;
  group->setAcceptDrops(true);
  group->installEventFilter(this);
}

bool FileListController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mDropTarget) {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (GroupFiles_DragEnter(e->mimeData())) {
          e->ignore();
        } else {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        }
        return true;
      }
      // The drag was already judged at DragEnter; moves are accepted as copies without testing
      // again.
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // The drop is accepted as a copy before its data is handled, and returning true keeps the
        // group from handling it too.
        GroupFiles_DropObject(e->mimeData());
        return true;
      }
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void FileListController::startReader(const WalkFilters& filters) {
  // The input and the outcome are shared pointers, so both outlive this call; the outcome is kept
  // for reportUnreadable after the reader ends.
  auto input = std::make_shared<const ReaderInput>(ReaderInput{mDropped, filters});
  mOutcome = std::make_shared<ReaderOutcome>();
  mRun.startReader([input, outcome = mOutcome](RunState& run) { readFolderItems(run, *input, *outcome); });
}

int64_t FileListController::appendFound(qint64 count) {
  // A negative count is taken as zero, which returns an empty list and so adds nothing.
  std::vector<FoundItem> found = mRun.takeFound(static_cast<std::size_t>(std::max<qint64>(0, count)));
  if (found.empty()) return 0;
  std::vector<FileListRow> rows;
  rows.reserve(found.size());
  for (const FoundItem& f : found) rows.push_back(FileListRow::fromFound(f));
  FileListModel* model = mList->fileModel();
  const int64_t before = model->size();
  model->appendRows(std::move(rows));
  // The number added is measured by the model's change in size.
  const int64_t added = model->size() - before;
  // The last row added is remembered so finishAdd can scroll it to the top.
  if (added > 0) mLastAppended = model->size() - 1;
  return added;
}

void FileListController::finishAdd() {
  // The row added last by this or an earlier add, when it still exists.
  if (mLastAppended >= 0 && mLastAppended < mList->fileModel()->size()) mList->scrollRowToTop(mLastAppended);
  UpdateFileCount();
}

void FileListController::reportUnreadable() {
  if (!mOutcome) return;
  // Each unreadable path in the message is shortened by elideForMessage.
  const QString text = FolderWalker::unreadableMessage(mOutcome->takeUnreadable(), elideForMessage);
  if (!text.isEmpty()) MessageService::inform(text, {}, mList->window());
}

void FileListController::removeSelected() {
  if (refuseWhileBusy()) return;
  DeleteItem(true);
}

void FileListController::lFiles_KeyDown() {
  if (refuseWhileBusy()) return;
  DeleteItem(true);
  UpdateFileCount();
}

void FileListController::sayNothingSelected() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  MessageService::inform(QStringLiteral("Please select item(s) first"), {}, mList->window());
}

void FileListController::DeleteItem(bool selectAfter) {
  std::vector<std::pair<int64_t, int64_t>> ranges = mList->selectedRowRanges();
  if (ranges.empty()) {
    sayNothingSelected();
    return;
  }
  // The first range's start is kept before the list is reversed; the model receives the ranges
  // last first.
  int64_t position = ranges.front().first;
  std::reverse(ranges.begin(), ranges.end());
  FileListModel* model = mList->fileModel();
  model->removeRanges(ranges);
  if (mLastAppended >= model->size()) mLastAppended = -1;
  if (selectAfter && mList->selectionModel()) {
    const int64_t count = model->size();
    // Example: removing rows 8 and 9 of 10 leaves 8 rows, so position 8 becomes 7; removing every
    // row gives -1 and nothing is selected.
    if (position > count - 1) position = count - 1;
    if (position >= 0) {
      const QModelIndex idx = model->rowIndex(position);
      mList->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
      mList->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  mList->viewport()->update();
  UpdateFileCount();
}

int64_t FileListController::beginRemovingSelected() {
  std::vector<std::pair<int64_t, int64_t>> ranges = mList->selectedRowRanges();
  // Whether anything was selected is kept for finishRemoval, which then says so or updates the
  // list.
  mRemovalSelected = !ranges.empty();
  std::reverse(ranges.begin(), ranges.end());
  return mList->fileModel()->beginStagedRemoval(std::move(ranges));
}

std::size_t FileListController::prepareRemoval(std::size_t most) { return mList->fileModel()->stageRemoval(most); }

std::size_t FileListController::finishRemoval() {
  FileListModel* model = mList->fileModel();
  model->finishStagedRemoval();
  if (!mRemovalSelected) {
    sayNothingSelected();
    return model->retiredRows();
  }
  mRemovalSelected = false;
  if (mLastAppended >= model->size()) mLastAppended = -1;
  mList->viewport()->update();
  UpdateFileCount();
  return model->retiredRows();
}

std::size_t FileListController::discardRemoval() {
  FileListModel* model = mList->fileModel();
  model->discardStagedRemoval();
  mRemovalSelected = false;
  return model->retiredRows();
}

std::size_t FileListController::freeRemoved(std::size_t most) { return mList->fileModel()->freeRetiredRows(most); }

void FileListController::UpdateFileCount() {
  FileListModel* model = mList->fileModel();
  model->updateCountHeading();
  // The delete button is enabled only while the list has at least one row.
  if (mDeleteButton) mDeleteButton->setEnabled(model->size() >= 1);
  emit guiUpdateRequested();
}

bool FileListController::removeEnabled() const {
  if (mWindow.busy()) return false;
  const bool anySelected = mList->hasSelectedRows();
  // Any row at all enables removal, selected or not.
  return anySelected || mList->fileModel()->size() > 0;
}

int FileListController::InitializeList(int designedMinWidth, bool showDateColumns) {
  mList->applyDateColumns(showDateColumns);
  // Hiding the two date columns frees 250 px, but the window may shrink by 240 only.
  constexpr int kNarrowerWithoutDates = 240;
  // Example: a designed minimum of 700 px without dates gives 460 px, and the result never drops
  // below 0.
  return showDateColumns ? designedMinWidth : std::max(0, designedMinWidth - kNarrowerWithoutDates);
}

}  // namespace tide
