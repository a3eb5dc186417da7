/*
 * Switches the main window between its busy and idle looks, sets the progress bar, and applies the
 * enable rules to groups of widgets. Every widget or flag pointer may be null and is then skipped,
 * so a window can fill in only the parts it has.
 */
#include "run/RunLook.h"

#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace tide {
namespace {
// Null pointers are ignored here, so both helpers accept unset members.
void enable(QWidget* w, bool on) {
  if (w) w->setEnabled(on);
}
void enable(const std::vector<QWidget*>& ws, bool on) {
  for (QWidget* w : ws) enable(w, on);
}
}  // namespace

// A negative maximum, say -3, gives the range 0..0, which shows the bar indeterminate.
void showRunProgress(QProgressBar* bar, int maximum, int value) {
  if (!bar) return;
  // setMaximum alone would drag the minimum along with a negative maximum.
  bar->setRange(0, std::max(0, maximum));
  bar->setValue(value);
}

void showRunLook(const RunLookWidgets& w, bool busy) {
  if (busy) {
    for (QWidget* g : {w.groupListFilter, w.groupDateType, w.groupFiles, w.groupNewDate}) enable(g, false);
    if (w.go) {
      w.go->setText(QStringLiteral("Cancel"));
      w.go->setEnabled(true);
      // While busy, Go is forced enabled because it serves as the Cancel button.
      w.go->setDefault(true);
    }
    if (w.goIsCancel) *w.goIsCancel = true;
    if (w.goIsDefault) *w.goIsDefault = true;
    showRunProgress(w.progress, 0, 0);
    if (w.progress) w.progress->setVisible(true);
    enable(w.addFiles, false);
    enable(w.addFolder, false);
    if (w.window) w.window->update();
    return;
  }
  showRunProgress(w.progress, 0, 0);
  if (w.progress) w.progress->setVisible(false);
  for (QWidget* g : {w.groupListFilter, w.groupDateType, w.groupFiles, w.groupNewDate}) enable(g, true);
  // Go's enabled state is not set here; the enable rules decide it once idle.
  if (w.go) {
    w.go->setText(QStringLiteral("Go"));
    w.go->setDefault(true);
  }
  if (w.goIsCancel) *w.goIsCancel = false;
  if (w.goIsDefault) *w.goIsDefault = true;
  enable(w.addFiles, true);
  enable(w.addFolder, true);
  if (w.list) w.list->setFocus(Qt::OtherFocusReason);
}

void applyEnableStates(const EnableTargets& t, const EnableStates& s) {
  enable(t.go, s.go);
  enable(t.hiddenAndContents, s.hiddenAndContents);
  enable(t.dateModeMembers, s.dateModeMembers);
  enable(t.dateAbsolute, s.dateAbsolute);
  enable(t.dateOffset, s.dateOffset);
  enable(t.timeModeMembers, s.timeModeMembers);
  enable(t.timeAbsolute, s.timeAbsolute);
  enable(t.timeOffset, s.timeOffset);
}

}  // namespace tide
