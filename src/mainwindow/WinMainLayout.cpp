/*
 * Describes the main window's controls as one constant table and builds each control's help tag
 * from its row. Each row gives a name, kind, rectangle, anchor set, caption, the parent's name
 * (null for the window itself), a radio member number (-1 for non-radio rows), a tab place among
 * its siblings, and the initial checked and enabled states, followed by an optional help title and
 * text. Every parent row comes before the rows that name it, so a builder walking the rows in
 * order always finds the parent already made. Radio rows that share a name, such as the three
 * "rbtnDateMode" rows, form one group and are told apart only by their member numbers, which do
 * not follow row order (2, 1, 0).
 */
#include "mainwindow/WinMainLayout.h"

#include <cstring>

namespace tide::layout {
namespace {

// Short names for the anchor sets, so that each table row fits on one line. Only these five sets
// appear in the table: the file group and list use all four edges, and the right-hand groups use
// top and right.
constexpr unsigned LT = kAnchorLT, TR = kAnchorTR, LB = kAnchorLB, RB = kAnchorRB, LTRB = kAnchorLTRB;

// Help text for the chkDate row only. The cvsDate canvas under it carries its own wording, which
// leaves out the system-date choice.
constexpr const char* kDateHelp =
    "Changes will apply to the date. Select whether to use the current system date, an absolute "
    "date, or an offset (in days, months, and years).";
// Help text for the ChkTime row; the cvsTime canvas has its own variant.
constexpr const char* kTimeHelp =
    "Changes will apply to the time. Select whether to use the current system time, an absolute "
    "time, or an offset (in hours, minutes, and seconds).";

// clang-format off
constexpr Row kControls[] = {
  // name, kind, rectangle, anchors, caption, parent, member, tab, checked, enabled, help title, help text
  {"GroupDateType", Kind::GroupBox, {450, 179, 288, 76}, TR, "Date(s) to change:", nullptr, -1, 2, false, true, nullptr, nullptr},
  {"chkCreationDate", Kind::CheckBox, {460, 199, 175, 20}, LT, "Creation Date", "GroupDateType", -1, 0, true, true, "Creation Date", "Changes will be applied to the creation date."},
  {"chkModificationDate", Kind::CheckBox, {460, 225, 175, 20}, LT, "Modification Date", "GroupDateType", -1, 1, true, true, "Modification Date", "Changes will be applied to the modification date."},
  {"GroupNewDate", Kind::GroupBox, {450, 267, 288, 310}, TR, "New date:", nullptr, -1, 3, false, true, nullptr, nullptr},
  {"chkDate", Kind::CheckBox, {460, 288, 57, 20}, LT, "Date:", "GroupNewDate", -1, 0, true, true, "Date", kDateHelp},
  {"ChkTime", Kind::CheckBox, {459, 461, 57, 20}, LB, "Time:", "GroupNewDate", -1, 4, true, true, "Time", kTimeHelp},
  {"cvsDate", Kind::Canvas, {453, 306, 273, 146}, LT, nullptr, "GroupNewDate", -1, 1, false, true, "Date", "Changes will apply to the date. Select whether to use an absolute date or an offset (in days) instead."},
  {"stDate", Kind::TextField, {578, 341, 91, 23}, LT, "00-00-0000", "cvsDate", -1, 1, false, true, "Enter date.", "Press Shift+Enter to validate your entry."},
  {"btnDate", Kind::PictureButton, {673, 344, 16, 16}, LT, nullptr, "cvsDate", -1, 2, false, true, "Select Date", nullptr},
  {"udDay", Kind::UpDown, {645, 369, 13, 23}, LT, nullptr, "cvsDate", -1, 4, false, false, nullptr, nullptr},
  {"stDay", Kind::NumberField, {578, 369, 62, 23}, LT, "0", "cvsDate", -1, 3, false, false, nullptr, nullptr},
  {"lDay", Kind::Label, {661, 369, 51, 23}, LT, "Days", "cvsDate", -1, 5, false, false, nullptr, nullptr},
  {"lMonth", Kind::Label, {661, 395, 51, 23}, LT, "Months", "cvsDate", -1, 8, false, false, nullptr, nullptr},
  {"udMonth", Kind::UpDown, {645, 395, 13, 23}, LT, nullptr, "cvsDate", -1, 7, false, false, nullptr, nullptr},
  {"stMonth", Kind::NumberField, {578, 395, 62, 23}, LT, "0", "cvsDate", -1, 6, false, false, nullptr, nullptr},
  {"lYear", Kind::Label, {661, 421, 51, 23}, LT, "Years", "cvsDate", -1, 11, false, false, nullptr, nullptr},
  {"udYear", Kind::UpDown, {645, 421, 13, 23}, LT, nullptr, "cvsDate", -1, 10, false, false, nullptr, nullptr},
  {"stYear", Kind::NumberField, {578, 421, 62, 23}, LT, "0", "cvsDate", -1, 9, false, false, nullptr, nullptr},
  {"rbtnDateMode", Kind::Radio, {473, 313, 162, 20}, LT, "Current System Date", "cvsDate", 2, 0, true, true, nullptr, nullptr},
  {"rbtnDateMode", Kind::Radio, {473, 370, 66, 20}, LT, "Offset:", "cvsDate", 1, 12, false, true, nullptr, nullptr},
  {"rbtnDateMode", Kind::Radio, {473, 342, 85, 20}, LT, "Absolute:", "cvsDate", 0, 13, false, true, nullptr, nullptr},
  {"cvsTime", Kind::Canvas, {453, 479, 273, 92}, LB, nullptr, "GroupNewDate", -1, 5, false, true, "Time", "Changes will apply to the time. Select whether to use an absolute time or an offset (in hours, minutes, and seconds) instead."},
  {"rbtnTimeMode", Kind::Radio, {473, 487, 162, 20}, LB, "Current System Time", "cvsTime", 2, 0, true, true, nullptr, nullptr},
  {"rbtnTimeMode", Kind::Radio, {473, 543, 66, 20}, LB, "Offset:", "cvsTime", 1, 1, false, true, nullptr, nullptr},
  {"rbtnTimeMode", Kind::Radio, {473, 515, 85, 20}, LB, "Absolute:", "cvsTime", 0, 2, false, true, nullptr, nullptr},
  {"stPosNeg1", Kind::TextField, {541, 542, 18, 23}, LB, "+", "GroupNewDate", -1, 14, false, false, nullptr, nullptr},
  {"udPosNeg1", Kind::UpDown, {564, 542, 13, 23}, LB, nullptr, "GroupNewDate", -1, 15, false, false, nullptr, nullptr},
  {"udSecond1", Kind::UpDown, {709, 542, 13, 23}, LB, nullptr, "GroupNewDate", -1, 21, false, false, nullptr, nullptr},
  {"stHour1", Kind::NumberField, {585, 542, 26, 23}, LB, "00", "GroupNewDate", -1, 16, false, false, nullptr, nullptr},
  {"udHour1", Kind::UpDown, {613, 542, 13, 23}, LB, nullptr, "GroupNewDate", -1, 17, false, false, nullptr, nullptr},
  {"stMinute1", Kind::NumberField, {633, 542, 26, 23}, LB, "00", "GroupNewDate", -1, 18, false, false, nullptr, nullptr},
  {"udMinute1", Kind::UpDown, {661, 542, 13, 23}, LB, nullptr, "GroupNewDate", -1, 19, false, false, nullptr, nullptr},
  {"stSecond1", Kind::NumberField, {681, 542, 26, 23}, LB, "00", "GroupNewDate", -1, 20, false, false, nullptr, nullptr},
  {"stHour", Kind::NumberField, {585, 514, 26, 23}, LB, "00", "GroupNewDate", -1, 7, false, true, nullptr, nullptr},
  {"udHour", Kind::UpDown, {613, 514, 13, 23}, LB, nullptr, "GroupNewDate", -1, 8, false, true, nullptr, nullptr},
  {"stMinute", Kind::NumberField, {633, 514, 26, 23}, LB, "00", "GroupNewDate", -1, 9, false, true, nullptr, nullptr},
  {"udMinute", Kind::UpDown, {661, 514, 13, 23}, LB, nullptr, "GroupNewDate", -1, 10, false, true, nullptr, nullptr},
  {"stSecond", Kind::NumberField, {681, 514, 26, 23}, LB, "00", "GroupNewDate", -1, 11, false, true, nullptr, nullptr},
  {"udSecond", Kind::UpDown, {709, 514, 13, 23}, LB, nullptr, "GroupNewDate", -1, 12, false, true, nullptr, nullptr},

  {"pbGo", Kind::PushButton, {658, 647, 80, 20}, RB, "Go", nullptr, -1, 4, false, false, "Go", "Press this button to apply the date changes to the item(s) in the file list."},
  {"GroupFiles", Kind::GroupBox, {20, 14, 418, 653}, LTRB, "Drop files and folders here:", nullptr, -1, 0, false, true, nullptr, nullptr},
  {"btnDelete", Kind::PictureButton, {70, 642, 16, 16}, LB, nullptr, "GroupFiles", -1, 1, false, false, "Remove Selected Item(s)", nullptr},
  {"btnAddFiles", Kind::PictureButton, {30, 642, 16, 16}, LB, nullptr, "GroupFiles", -1, 2, false, true, "Add File(s)", nullptr},
  {"btnAddFolder", Kind::PictureButton, {50, 642, 16, 16}, LB, nullptr, "GroupFiles", -1, 3, false, true, "Add Folder", nullptr},
  {"lFiles", Kind::ListBox, {40, 41, 378, 589}, LTRB, nullptr, "GroupFiles", -1, 4, false, true, "File List", "Files and folders are added to this list via drag and drop."},
  {"prProg", Kind::ProgressBar, {450, 615, 288, 20}, RB, nullptr, nullptr, -1, 4, false, true, nullptr, nullptr},
  {"GroupListFilter", Kind::GroupBox, {450, 14, 288, 153}, TR, "List Filter:", nullptr, -1, 1, false, true, nullptr, nullptr},
  {"chkFiles", Kind::CheckBox, {460, 34, 100, 20}, LT, "Files", "GroupListFilter", -1, 0, true, true, "Files", "If checked, files will be added to the list."},
  {"chkFolders", Kind::CheckBox, {460, 60, 178, 20}, LT, "Folders / Containers", "GroupListFilter", -1, 1, true, true, "Folders / Containers", "If checked, folders and containers will be added to the list."},
  {"chkHidden", Kind::CheckBox, {460, 112, 178, 20}, LT, "Hidden Items", "GroupListFilter", -1, 3, true, true, "Hidden Items", "If checked, hidden items will be added to the list."},
  {"chkContents", Kind::CheckBox, {460, 138, 178, 20}, LT, "Folder Contents", "GroupListFilter", -1, 4, true, true, "Folder Contents", "If checked, the contents of folders and containers will be added to the list recursively."},
  {"chkAliases", Kind::CheckBox, {460, 86, 178, 20}, LT, "Aliases / Shortcuts", "GroupListFilter", -1, 2, true, true, "Aliases / Shortcuts", "If checked, aliases and shortcuts will be added to the list."},
  {"chkClearList", Kind::CheckBox, {450, 589, 288, 20}, TR, "Clear List after Processing", nullptr, -1, 5, false, true, "Clear List after Processing", "If checked, all successfully changed items in the file/folder list will be removed after processing."},
};
// clang-format on

}  // namespace

// The span covers the whole static array, so it stays valid for the program's lifetime and its
// size is always the table's row count. Rows come in table order, which is the order controls are
// to be created and the order that keeps parents ahead of their children.
std::span<const Row> controls() { return kControls; }

// Builds the tag in three cases: no title gives an empty string; a title without text gives the
// title alone; and both give title, gap and text. For example, chkFiles yields "Files", an empty
// line, then "If checked, files will be added to the list.", while stDate yields "Enter date."
// with its hint on the very next line.
QString helpTag(const Row& row) {
  // Rows without a help title, such as the group boxes and the date and time fields, get an empty
  // tag even if their help text is set.
  if (!row.helpTitle) return {};
  QString tag = QString::fromUtf8(row.helpTitle);
  // Picture buttons like btnDate ("Select Date") and btnDelete have only a title, so their tag is
  // one line.
  if (!row.helpText) return tag;
  // The date field's hint follows its title on the next line; every other
  // tag leaves an empty line between title and text.
  const char* gap = std::strcmp(row.name, "stDate") == 0 ? "\n" : "\n\n";
  // The gap is plain ASCII, so joining it to a QString between the two converted UTF-8 parts adds
  // no encoding step of its own.
  return tag + gap + QString::fromUtf8(row.helpText);
}

}  // namespace tide::layout
