/*
 * Stands in for the window as a RunView held entirely in memory, so tests can drive the run
 * controller and then inspect what it did. Public fields serve both ways: some are answers the
 * view gives (rows, c, caption, parseResult) and others record what was asked of it (log,
 * refreshed, scrolledTo, errorLogs). The hooks onParse, onRows and currentState let a test act or
 * take a reading at the moment a call arrives. Removal runs in order: begin, prepare in batches,
 * remove, then free in batches, with discard abandoning it.
 */
#pragma once
// A stand-in for the main window that keeps just enough state for the run
// flow: rows with selection and date cells, the choices, the looks, and a
// log of what the controller asked for.
#include "run/RunView.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace tide::test {

class FakeRunView : public RunView {
public:
  struct Row {
    FileItem item;
    QString name;
    int64_t level = 0;
    bool selected = false;
    QString modified;
    QString created;
  };

  std::vector<Row> rows;
  RunChoices c;
  QString caption = QStringLiteral("Go");
  bool busyLook = false;
  bool progressVisible = false;
  int progressMax = 100;
  int progressValue = 0;
  EnableStates enabled;
  int parseCalls = 0;
  bool parseResult = true;
  std::function<void()> onParse;  // runs inside parseDateField
  // Runs once per call that copies or refreshes rows, with the rows it was given.
  std::function<void(const std::vector<int64_t>&)> onRows;
  std::vector<QStringList> errorLogs;
  std::vector<State> stateAtErrorLog;
  std::function<State()> currentState;
  QStringList log;                              // one word per call that changes the window
  std::vector<std::vector<int64_t>> refreshed;  // rows of each refresh call
  std::vector<int64_t> scrolledTo;

  void addRows(int n) {
    // Each row gets a default item, no selection and empty dates; addRows(2) on an empty view
    // gives "item 0" and "item 1".
    for (int i = 0; i < n; ++i) rows.push_back({FileItem(), QStringLiteral("item %1").arg(i)});
  }
  QList<int64_t> selectedRows() const {
    QList<int64_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].selected) out.append(static_cast<int64_t>(i));
    return out;
  }
  QStringList names() const {
    QStringList out;
    for (const Row& r : rows) out.append(r.name);
    return out;
  }

  RunChoices choices() const override { return c; }
  QString goCaption() const override { return caption; }
  int64_t rowCount() const override { return static_cast<int64_t>(rows.size()); }
  void appendRowItems(int64_t first, int64_t count, std::vector<FileItem>& items) const override {
    // rows.at throws std::out_of_range if first + count runs past the end; the hook then receives
    // the indices in order, so first 3 and count 2 give {3, 4}.
    for (int64_t r = first; r < first + count; ++r) items.push_back(rows.at(static_cast<std::size_t>(r)).item);
    if (onRows) {
      std::vector<int64_t> idx(static_cast<std::size_t>(count));
      for (int64_t i = 0; i < count; ++i) idx[static_cast<std::size_t>(i)] = first + i;
      onRows(idx);
    }
  }
  QString rowName(int64_t row) const override { return rows.at(static_cast<std::size_t>(row)).name; }
  bool parseDateField(bool showErrors) override {
    ++parseCalls;
    log << (showErrors ? QStringLiteral("parse(true)") : QStringLiteral("parse(false)"));
    if (onParse) onParse();
    return parseResult;
  }

  void setBusyLook(bool busy) override {
    log << (busy ? QStringLiteral("busy") : QStringLiteral("idle"));
    busyLook = busy;
    // The caption only ever toggles between "Cancel" and "Go".
    caption = busy ? QStringLiteral("Cancel") : QStringLiteral("Go");
    progressVisible = busy;
    // The progress is reset to 0 of 0 on both entering and leaving busy, so a later setProgress
    // call supplies the real range.
    progressMax = 0;
    progressValue = 0;
  }
  void setProgress(int maximum, int value) override {
    progressMax = maximum;
    progressValue = value;
  }
  void deselectAllRows() override {
    log << QStringLiteral("deselect");
    for (Row& r : rows) r.selected = false;
  }
  void refreshRows(const std::vector<ChangedRow>& changed) override {
    std::vector<int64_t> idx;
    for (const ChangedRow& ch : changed) {
      Row& r = rows.at(static_cast<std::size_t>(ch.row));
      r.modified = ch.modification.sqlDateTime();
      // A row without a creation date has its created cell cleared rather than kept.
      r.created = ch.hasCreation ? ch.creation.sqlDateTime() : QString();
      // Selection is only ever added here: a changed row becomes selected, and an unchanged one
      // keeps whatever selection it had.
      r.selected = r.selected || ch.changed;
      idx.push_back(ch.row);
    }
    // The hook sees the indices before they are recorded in refreshed.
    if (onRows) onRows(idx);
    refreshed.push_back(idx);
  }
  void scrollRowToTop(int64_t row) override { scrolledTo.push_back(row); }
  // A removal looks at every row first, then keeps the removed items until freed.
  int64_t beginRemovingSelectedRows() override {
    removalBegun = true;
    // Every row counts as needing preparation, selected or not.
    toPrepare = rows.size();
    return static_cast<int64_t>(rows.size());
  }
  std::size_t prepareRowRemoval(std::size_t most) override {
    // With 5 rows, successive calls with most set to 3 return 3, then 2, then 0.
    const std::size_t n = std::min(most, toPrepare);
    toPrepare -= n;
    return n;
  }
  std::size_t removeSelectedRows() override {
    log << QStringLiteral("remove");
    removalBegun = false;
    std::vector<Row> kept;
    // The removed items accumulate across removals, and the return value is their total count, not
    // just this call's.
    for (Row& r : rows) (r.selected ? removed.push_back(r.item) : kept.push_back(r));
    rows = kept;
    return removed.size();
  }
  std::size_t freeRemovedRows(std::size_t most) override {
    const std::size_t n = std::min(most, removed.size());
    // Items are freed from the end of removed.
    removed.resize(removed.size() - n);
    return n;
  }
  // Says so only when a removal was begun.
  std::size_t discardRowRemoval() override {
    if (removalBegun) log << QStringLiteral("discard");
    removalBegun = false;
    toPrepare = 0;
    // Returns how many removed items still wait to be freed; discarding does not free them.
    return removed.size();
  }
  bool removalBegun = false;
  std::size_t toPrepare = 0;
  std::vector<FileItem> removed;
  void applyEnableStates(const EnableStates& states) override {
    log << QStringLiteral("rules");
    enabled = states;
  }
  void showErrorLog(TextLines lines) override {
    log << QStringLiteral("errorlog");
    errorLogs.push_back(lines.toStringList());
    // Records the controller's state at the moment the log is shown, when a test supplies
    // currentState.
    if (currentState) stateAtErrorLog.push_back(currentState());
  }
  void repaintWindow() override { log << QStringLiteral("repaint"); }
  QWidget* messageParent() override { return nullptr; }
};

}  // namespace tide::test
