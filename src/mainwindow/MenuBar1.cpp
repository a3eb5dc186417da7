/*
 * Builds the menu bar from one table of item specs per menu: the constructor runs the File, Edit,
 * Special and Help builders in turn, and each adds its menu by name and then its items under that
 * name. Special's items come from kSpecialRuns, each with an optional separator above it, and all
 * of them start disabled. MenuBar1() hands out one shared bar, created on first call and created
 * again if the previous one has been deleted.
 */
#include "mainwindow/MenuBar1.h"

#include "run/core/RunModeTable.h"

#include <QPointer>

namespace tide {
namespace {

// The fourth field of every item spec; Remove in Edit and each Special item pass off, all others
// on.
constexpr bool on = true;
constexpr bool off = false;
const MenuKind normal = MenuKind::Normal;
const MenuKind separator = MenuKind::Separator;

}  // namespace

MenuBar1::MenuBar1(QObject* parent) : MenuBarModel(parent) {
  Untitled0();
  Untitled1();
  Untitled2();
  Untitled3();
}

void MenuBar1::Untitled0() {
  addMenu("FileMenu", "&File");
  const MenuItemSpec items[] = {
      {"FileLoadSettings", "&Load Settings...", "Ctrl+O", on, normal},
      {"FileSaveSettings", "&Save Settings...", "Ctrl+S", on, normal},
      {"FileSaveAsDefault", "Save As &Default", "Ctrl+Alt+S", on, normal},
      {"UntitledSeparator", "-", "", on, separator},
      {"FileAdd", "&Add Files...", "Ctrl+Shift+O", on, normal},
      {"FileAddFolder", "Add &Folder...", "Alt+Shift+O", on, normal},
      {"UntitledSeparator6", "-", "", on, separator},
      {"FileCloseWindow", "&Close Window", "Ctrl+W", on, normal},
      {"FilePreferences", "&Preferences...", "", on, MenuKind::Preferences},
      {"UntitledSeparator3", "-", "", on, separator},
      {"FileQuit", "E&xit", "", on, MenuKind::Quit},
  };
  for (const MenuItemSpec& spec : items) addItem("FileMenu", spec);
}

void MenuBar1::Untitled1() {
  addMenu("EditMenu", "&Edit");
  // Items tied to a StandardEdit value are the text-editing commands; Remove has none and starts
  // off.
  const MenuItemSpec items[] = {
      {"EditUndo", "&Undo", "Ctrl+Z", on, normal, StandardEdit::Undo},
      {"UntitledMenu1", "-", "", on, separator},
      {"EditCut", "Cu&t", "Ctrl+X", on, normal, StandardEdit::Cut},
      {"EditCopy", "&Copy", "Ctrl+C", on, normal, StandardEdit::Copy},
      {"EditPaste", "&Paste", "Ctrl+V", on, normal, StandardEdit::Paste},
      {"EditClear", "&Remove", "", off, normal},
      {"UntitledMenu0", "-", "", on, separator},
      {"EditSelectAll", "Select &All", "Ctrl+A", on, normal, StandardEdit::SelectAll},
  };
  for (const MenuItemSpec& spec : items) addItem("EditMenu", spec);
}

void MenuBar1::Untitled2() {
  addMenu("SpecialMenu", "&Special");
  // The main window enables these items itself (off: not auto-enabled).
  for (const SpecialRun& special : kSpecialRuns) {
    // separatorAbove is both the test and the separator's item name, so a run without one gets no
    // separator.
    if (special.separatorAbove) addItem("SpecialMenu", {special.separatorAbove, "-", "", on, separator});
    addItem("SpecialMenu", {special.item, special.caption, special.shortcut, off, normal});
  }
}

void MenuBar1::Untitled3() {
  addMenu("HelpMenu", "&Help");
  const MenuItemSpec items[] = {
      {"HelpHelp", "&Help", "", on, normal},
      {"UntitledSeparator0", "-", "", on, separator},
      {"HelpDonate", "Donate...", "", on, normal},
      {"HelpCheckforUpdate", "&Check for Update", "", on, normal},
      {"HelpVisitWebsite", "&Visit Website", "", on, normal},
      {"UntitledSeparator1", "-", "", on, separator},
      {"AppleAbout", "About Tidemarker", "", on, MenuKind::About},
  };
  for (const MenuItemSpec& spec : items) addItem("HelpMenu", spec);
}

// The function has the class's name, so `class MenuBar1` is needed to name the type; QPointer
// turns null once the bar is deleted, and the next call then builds a fresh one.
class MenuBar1* MenuBar1() {
  static QPointer<class MenuBar1> bar;
  if (!bar) bar = new class MenuBar1;
  return bar;
}

MenuItem* AppleAbout() { return MenuBar1()->item(QStringLiteral("AppleAbout")); }

}  // namespace tide
