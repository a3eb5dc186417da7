// The program's menu bar: every menu and item, in order, with caption,
// shortcut, automatic enabling and kind.
#include "app/App.h"
#include "mainwindow/MenuBar1.h"

#include <QAction>
#include <QKeySequence>
#include <gtest/gtest.h>

namespace tide::test {
namespace {

// One expected menu or item; the table lists them in display order, each menu followed directly by
// its items.
struct Row {
  const char* menu;  // the menu the item belongs to; nullptr for a menu itself
  const char* name;
  const char* caption;
  const char* shortcut;
  bool autoEnable;
  MenuKind kind;
};

// Short aliases keep each table row on one line and its columns aligned.
constexpr bool on = true, off = false;
constexpr MenuKind M = MenuKind::Menu, N = MenuKind::Normal, S = MenuKind::Separator;

// The order must match the bar's walk exactly. Each separator has the caption "-" and its own
// name, since every name is also looked up with bar.item() and must lead back to that same entry.
const Row kTable[] = {
    {nullptr, "FileMenu", "&File", "", on, M},
    {"FileMenu", "FileLoadSettings", "&Load Settings...", "Ctrl+O", on, N},
    {"FileMenu", "FileSaveSettings", "&Save Settings...", "Ctrl+S", on, N},
    {"FileMenu", "FileSaveAsDefault", "Save As &Default", "Ctrl+Alt+S", on, N},
    {"FileMenu", "UntitledSeparator", "-", "", on, S},
    {"FileMenu", "FileAdd", "&Add Files...", "Ctrl+Shift+O", on, N},
    {"FileMenu", "FileAddFolder", "Add &Folder...", "Alt+Shift+O", on, N},
    {"FileMenu", "UntitledSeparator6", "-", "", on, S},
    {"FileMenu", "FileCloseWindow", "&Close Window", "Ctrl+W", on, N},
    {"FileMenu", "FilePreferences", "&Preferences...", "", on, MenuKind::Preferences},
    {"FileMenu", "UntitledSeparator3", "-", "", on, S},
    {"FileMenu", "FileQuit", "E&xit", "", on, MenuKind::Quit},
    {nullptr, "EditMenu", "&Edit", "", on, M},
    {"EditMenu", "EditUndo", "&Undo", "Ctrl+Z", on, N},
    {"EditMenu", "UntitledMenu1", "-", "", on, S},
    {"EditMenu", "EditCut", "Cu&t", "Ctrl+X", on, N},
    {"EditMenu", "EditCopy", "&Copy", "Ctrl+C", on, N},
    {"EditMenu", "EditPaste", "&Paste", "Ctrl+V", on, N},
    {"EditMenu", "EditClear", "&Remove", "", off, N},
    {"EditMenu", "UntitledMenu0", "-", "", on, S},
    {"EditMenu", "EditSelectAll", "Select &All", "Ctrl+A", on, N},
    {nullptr, "SpecialMenu", "&Special", "", on, M},
    {"SpecialMenu", "SpecialFoldersToNewest", "Set &folder dates to most recent content", "Ctrl+1", off, N},
    {"SpecialMenu", "UntitledSeparator2", "-", "", on, S},
    {"SpecialMenu", "SpecialUpDateAll", "&Update all to newest item", "Ctrl+2", off, N},
    {"SpecialMenu", "SpecialBackDateAll", "&Backdate all to oldest item", "Ctrl+3", off, N},
    {"SpecialMenu", "UntitledSeparator4", "-", "", on, S},
    {"SpecialMenu", "SpecialSetModificationToCreation", "Set &modification dates  to creation dates", "Ctrl+4", off, N},
    {"SpecialMenu", "SpecialSetCreationToModification", "Set &creation dates to modification dates", "Ctrl+5", off, N},
    {"SpecialMenu", "UntitledSeparator5", "-", "", on, S},
    {"SpecialMenu", "SpecialSequentialDates", "&Sequential modification dates", "Ctrl+6", off, N},
    {nullptr, "HelpMenu", "&Help", "", on, M},
    {"HelpMenu", "HelpHelp", "&Help", "", on, N},
    {"HelpMenu", "UntitledSeparator0", "-", "", on, S},
    {"HelpMenu", "HelpDonate", "Donate...", "", on, N},
    {"HelpMenu", "HelpCheckforUpdate", "&Check for Update", "", on, N},
    {"HelpMenu", "HelpVisitWebsite", "&Visit Website", "", on, N},
    {"HelpMenu", "UntitledSeparator1", "-", "", on, S},
    {"HelpMenu", "AppleAbout", "About Tidemarker", "", on, MenuKind::About},
};

TEST(MenuBar, EveryMenuAndItemAsDesigned) {
  // The elaborated specifier "class tide::MenuBar1" selects the type, because MenuBar1 also names
  // the function that returns the application's bar.
  class tide::MenuBar1 bar;  // a fresh one: the application's may have been renamed by start-up
  // Walk the bar in display order and compare with the table row by row.
  std::vector<MenuItem*> walked;
  // Flattens the bar one level deep, each menu then its direct items, to match the table's layout.
  for (MenuItem* menu : bar.menus()) {
    walked.push_back(menu);
    for (MenuItem* item : menu->Items()) walked.push_back(item);
  }
  // An assertion, not an expectation, so the loop below never indexes past the end of kTable.
  ASSERT_EQ(walked.size(), std::size(kTable));
  for (size_t i = 0; i < walked.size(); ++i) {
    const Row& row = kTable[i];
    MenuItem* item = walked[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(item->Name(), row.name);
    EXPECT_EQ(item->Text(), row.caption);
    EXPECT_EQ(item->Shortcut(), row.shortcut);
    // The stored shortcut text must also be what the QAction holds, parsed in portable form. An
    // empty text gives an empty key sequence.
    EXPECT_EQ(item->action()->shortcut(), QKeySequence(row.shortcut, QKeySequence::PortableText));
    EXPECT_EQ(item->AutoEnable(), row.autoEnable);
    EXPECT_EQ(item->Kind(), row.kind);
    EXPECT_TRUE(item->Visible());
    // Top-level menus have no parent; a null row.menu maps to an empty QString, so both sides
    // compare equal.
    EXPECT_EQ(item->ParentMenu() ? item->ParentMenu()->Name() : QString(), row.menu ? QString(row.menu) : QString());
    EXPECT_EQ(bar.item(row.name), item);  // found by name anywhere in the bar
  }
  // Mind the two blanks.
  EXPECT_TRUE(bar.item("SpecialSetModificationToCreation")->Text().contains("dates  to"));
}

// The application's bar, reached through App() or MenuBar1(), is one instance each time it is
// asked for.
TEST(MenuBar, TheApplicationOwnsOneBarAndItsAboutItem) {
  ASSERT_NE(App(), nullptr);
  EXPECT_EQ(App()->MenuBar(), MenuBar1());
  EXPECT_EQ(MenuBar1(), MenuBar1());
  MenuItem* help = MenuBar1()->item("HelpMenu");
  ASSERT_NE(help, nullptr);
  // The About item is the last entry of the Help menu.
  EXPECT_EQ(AppleAbout(), help->Items().back());
  EXPECT_EQ(AppleAbout()->Kind(), MenuKind::About);
  // The item kinds About, Quit and Preferences must each carry the matching QAction menu role,
  // which Qt uses to place these items in a platform's application menu.
  EXPECT_EQ(AppleAbout()->action()->menuRole(), QAction::AboutRole);
  EXPECT_EQ(MenuBar1()->item("FileQuit")->action()->menuRole(), QAction::QuitRole);
  EXPECT_EQ(MenuBar1()->item("FilePreferences")->action()->menuRole(), QAction::PreferencesRole);
}

}  // namespace
}  // namespace tide::test
