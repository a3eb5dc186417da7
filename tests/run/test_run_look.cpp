/*
 * Checks how the run window looks while busy and while idle, and which controls each enable rule
 * reaches. The first test builds four group boxes, a list with two add buttons inside the third, a
 * Go button, a hidden progress bar and a checkbox outside the groups, then passes them to
 * showRunLook through RunLookWidgets. The second test gives every EnableStates flag its own fresh
 * widgets and turns the flags on one at a time through applyEnableStates.
 */
#include "run/RunLook.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace tide;

// The busy look leaves only the window, Go (as "Cancel") and what lies outside
// the groups usable; the idle look gives everything back and the list the focus.
TEST(RunLook, BusyAndIdle) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QGroupBox* groups[4];
  // One checkbox per group shows that disabling a group also reaches what it holds.
  QCheckBox* inside[4];
  for (int i = 0; i < 4; ++i) {
    groups[i] = new QGroupBox(&window);
    inside[i] = new QCheckBox(groups[i]);
    layout->addWidget(groups[i]);
  }
  auto* list = new QTableView(groups[2]);
  auto* addFiles = new QToolButton(groups[2]);
  auto* addFolder = new QToolButton(groups[2]);
  auto* go = new QPushButton(QStringLiteral("Go"), &window);
  // Go starts disabled, so the busy look is seen to enable it as Cancel.
  go->setEnabled(false);
  auto* bar = new QProgressBar(&window);
  bar->setRange(0, 100);
  bar->setVisible(false);
  // Left out of RunLookWidgets, so it shows what lies outside the groups staying usable.
  auto* clearList = new QCheckBox(&window);
  // showRunLook writes both flags through the pointers held in w.
  bool goIsCancel = false, goIsDefault = false;
  const RunLookWidgets w{&window, groups[0], groups[1], groups[2], groups[3],   go,
                         bar,     addFiles,  addFolder, list,      &goIsCancel, &goIsDefault};
  // Shown so that isVisible and focusWidget report real state; a hidden window reports its
  // children as invisible.
  window.show();

  showRunLook(w, true);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(groups[i]->isEnabled());
    EXPECT_FALSE(inside[i]->isEnabled());
  }
  EXPECT_FALSE(addFiles->isEnabled());
  EXPECT_FALSE(addFolder->isEnabled());
  EXPECT_EQ(go->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(go->isEnabled());
  EXPECT_TRUE(go->isDefault());
  EXPECT_TRUE(goIsCancel);
  EXPECT_TRUE(goIsDefault);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 0);  // indeterminate
  EXPECT_TRUE(clearList->isEnabled());

  // A total of -1 keeps the range at 0..0, the same indeterminate bar as before.
  showRunProgress(bar, -1, 0);  // an empty work order
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 0);
  // A total of 9 with 4 done gives the range 0..9 and the value 4.
  showRunProgress(bar, 9, 4);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 9);
  EXPECT_EQ(bar->value(), 4);

  showRunLook(w, false);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(inside[i]->isEnabled());
  EXPECT_TRUE(addFiles->isEnabled());
  EXPECT_TRUE(addFolder->isEnabled());
  EXPECT_EQ(go->text(), QStringLiteral("Go"));
  EXPECT_TRUE(go->isEnabled());  // left to the enable rules
  EXPECT_TRUE(go->isDefault());
  EXPECT_FALSE(goIsCancel);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 0);
  EXPECT_EQ(window.focusWidget(), list);
}

// Each rule switches exactly its own controls.
TEST(RunLook, EnableStatesReachTheirControls) {
  // Every widget is kept here, so the count below also catches widgets that belong to other rules.
  std::vector<std::unique_ptr<QWidget>> owned;
  auto make = [&owned](int n) {
    std::vector<QWidget*> out;
    for (int i = 0; i < n; ++i) {
      owned.push_back(std::make_unique<QWidget>());
      out.push_back(owned.back().get());
    }
    return out;
  };
  EnableTargets t;
  // Each rule gets a different count (1, 2, 3, 2, 9, 3, 6, 8, so 34 in all), so a rule wired to
  // the wrong controls shows up as a wrong count.
  t.go = make(1)[0];
  t.hiddenAndContents = make(2);
  t.dateModeMembers = make(3);
  t.dateAbsolute = make(2);
  t.dateOffset = make(9);
  t.timeModeMembers = make(3);
  t.timeAbsolute = make(6);
  t.timeOffset = make(8);
  const std::vector<std::pair<bool EnableStates::*, std::vector<QWidget*>>> rules = {
      {&EnableStates::go, {t.go}},
      {&EnableStates::hiddenAndContents, t.hiddenAndContents},
      {&EnableStates::dateModeMembers, t.dateModeMembers},
      {&EnableStates::dateAbsolute, t.dateAbsolute},
      {&EnableStates::dateOffset, t.dateOffset},
      {&EnableStates::timeModeMembers, t.timeModeMembers},
      {&EnableStates::timeAbsolute, t.timeAbsolute},
      {&EnableStates::timeOffset, t.timeOffset},
  };
  for (const auto& [flag, widgets] : rules) {
    // Only one flag is set, so the count expects every other flag to switch nothing on.
    EnableStates s;
    s.*flag = true;
    applyEnableStates(t, s);
    int enabled = 0;
    for (const auto& w : owned) enabled += w->isEnabled() ? 1 : 0;
    EXPECT_EQ(enabled, static_cast<int>(widgets.size()));
    for (QWidget* w : widgets) EXPECT_TRUE(w->isEnabled());
  }
}
