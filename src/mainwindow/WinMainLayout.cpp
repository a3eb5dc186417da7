#include "mainwindow/WinMainLayout.h"

#include "controls/ControlTable.h"

#include <array>
#include <cstring>

namespace tide::layout {
namespace {

constexpr unsigned LT = kAnchorLT, TR = kAnchorTR, LB = kAnchorLB, RB = kAnchorRB, LTRB = kAnchorLTRB;

constexpr const char* kDateHelp =
    "Changes will apply to the date. Select whether to use the current system date, an absolute "
    "date, or an offset (in days, months, and years).";
constexpr const char* kTimeHelp =
    "Changes will apply to the time. Select whether to use the current system time, an absolute "
    "time, or an offset (in hours, minutes, and seconds).";

// clang-format off
constexpr std::array kControls = {
  // name, member, kind, parent, left, top, width, height, anchors, tab, caption, checked, enabled, help title, help text
  DesignedControl{"GroupDateType", -1, Kind::GroupBox, nullptr, 450, 179, 288, 76, TR, 2, "Date(s) to change:", false, true, nullptr, nullptr},
  DesignedControl{"chkCreationDate", -1, Kind::CheckBox, "GroupDateType", 460, 199, 175, 20, LT, 0, "Creation Date", true, true, "Creation Date", "Changes will be applied to the creation date."},
  DesignedControl{"chkModificationDate", -1, Kind::CheckBox, "GroupDateType", 460, 225, 175, 20, LT, 1, "Modification Date", true, true, "Modification Date", "Changes will be applied to the modification date."},
  DesignedControl{"GroupNewDate", -1, Kind::GroupBox, nullptr, 450, 267, 288, 310, TR, 3, "New date:", false, true, nullptr, nullptr},
  DesignedControl{"chkDate", -1, Kind::CheckBox, "GroupNewDate", 460, 288, 57, 20, LT, 0, "Date:", true, true, "Date", kDateHelp},
  DesignedControl{"ChkTime", -1, Kind::CheckBox, "GroupNewDate", 459, 461, 57, 20, LB, 4, "Time:", true, true, "Time", kTimeHelp},
  DesignedControl{"cvsDate", -1, Kind::Canvas, "GroupNewDate", 453, 306, 273, 146, LT, 1, nullptr, false, true, "Date", "Changes will apply to the date. Select whether to use an absolute date or an offset (in days) instead."},
  DesignedControl{"stDate", -1, Kind::TextField, "cvsDate", 578, 341, 91, 23, LT, 1, "00-00-0000", false, true, "Enter date.", "Press Shift+Enter to validate your entry."},
  DesignedControl{"btnDate", -1, Kind::PictureButton, "cvsDate", 673, 344, 16, 16, LT, 2, nullptr, false, true, "Select Date", nullptr},
  DesignedControl{"udDay", -1, Kind::UpDown, "cvsDate", 645, 369, 13, 23, LT, 4, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"stDay", -1, Kind::NumberField, "cvsDate", 578, 369, 62, 23, LT, 3, "0", false, false, nullptr, nullptr},
  DesignedControl{"lDay", -1, Kind::Label, "cvsDate", 661, 369, 51, 23, LT, 5, "Days", false, false, nullptr, nullptr},
  DesignedControl{"lMonth", -1, Kind::Label, "cvsDate", 661, 395, 51, 23, LT, 8, "Months", false, false, nullptr, nullptr},
  DesignedControl{"udMonth", -1, Kind::UpDown, "cvsDate", 645, 395, 13, 23, LT, 7, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"stMonth", -1, Kind::NumberField, "cvsDate", 578, 395, 62, 23, LT, 6, "0", false, false, nullptr, nullptr},
  DesignedControl{"lYear", -1, Kind::Label, "cvsDate", 661, 421, 51, 23, LT, 11, "Years", false, false, nullptr, nullptr},
  DesignedControl{"udYear", -1, Kind::UpDown, "cvsDate", 645, 421, 13, 23, LT, 10, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"stYear", -1, Kind::NumberField, "cvsDate", 578, 421, 62, 23, LT, 9, "0", false, false, nullptr, nullptr},
  DesignedControl{"rbtnDateMode", 2, Kind::Radio, "cvsDate", 473, 313, 162, 20, LT, 0, "Current System Date", true, true, nullptr, nullptr},
  DesignedControl{"rbtnDateMode", 1, Kind::Radio, "cvsDate", 473, 370, 66, 20, LT, 12, "Offset:", false, true, nullptr, nullptr},
  DesignedControl{"rbtnDateMode", 0, Kind::Radio, "cvsDate", 473, 342, 85, 20, LT, 13, "Absolute:", false, true, nullptr, nullptr},
  DesignedControl{"cvsTime", -1, Kind::Canvas, "GroupNewDate", 453, 479, 273, 92, LB, 5, nullptr, false, true, "Time", "Changes will apply to the time. Select whether to use an absolute time or an offset (in hours, minutes, and seconds) instead."},
  DesignedControl{"rbtnTimeMode", 2, Kind::Radio, "cvsTime", 473, 487, 162, 20, LB, 0, "Current System Time", true, true, nullptr, nullptr},
  DesignedControl{"rbtnTimeMode", 1, Kind::Radio, "cvsTime", 473, 543, 66, 20, LB, 1, "Offset:", false, true, nullptr, nullptr},
  DesignedControl{"rbtnTimeMode", 0, Kind::Radio, "cvsTime", 473, 515, 85, 20, LB, 2, "Absolute:", false, true, nullptr, nullptr},
  DesignedControl{"stPosNeg1", -1, Kind::TextField, "GroupNewDate", 541, 542, 18, 23, LB, 14, "+", false, false, nullptr, nullptr},
  DesignedControl{"udPosNeg1", -1, Kind::UpDown, "GroupNewDate", 564, 542, 13, 23, LB, 15, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"udSecond1", -1, Kind::UpDown, "GroupNewDate", 709, 542, 13, 23, LB, 21, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"stHour1", -1, Kind::NumberField, "GroupNewDate", 585, 542, 26, 23, LB, 16, "00", false, false, nullptr, nullptr},
  DesignedControl{"udHour1", -1, Kind::UpDown, "GroupNewDate", 613, 542, 13, 23, LB, 17, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"stMinute1", -1, Kind::NumberField, "GroupNewDate", 633, 542, 26, 23, LB, 18, "00", false, false, nullptr, nullptr},
  DesignedControl{"udMinute1", -1, Kind::UpDown, "GroupNewDate", 661, 542, 13, 23, LB, 19, nullptr, false, false, nullptr, nullptr},
  DesignedControl{"stSecond1", -1, Kind::NumberField, "GroupNewDate", 681, 542, 26, 23, LB, 20, "00", false, false, nullptr, nullptr},
  DesignedControl{"stHour", -1, Kind::NumberField, "GroupNewDate", 585, 514, 26, 23, LB, 7, "00", false, true, nullptr, nullptr},
  DesignedControl{"udHour", -1, Kind::UpDown, "GroupNewDate", 613, 514, 13, 23, LB, 8, nullptr, false, true, nullptr, nullptr},
  DesignedControl{"stMinute", -1, Kind::NumberField, "GroupNewDate", 633, 514, 26, 23, LB, 9, "00", false, true, nullptr, nullptr},
  DesignedControl{"udMinute", -1, Kind::UpDown, "GroupNewDate", 661, 514, 13, 23, LB, 10, nullptr, false, true, nullptr, nullptr},
  DesignedControl{"stSecond", -1, Kind::NumberField, "GroupNewDate", 681, 514, 26, 23, LB, 11, "00", false, true, nullptr, nullptr},
  DesignedControl{"udSecond", -1, Kind::UpDown, "GroupNewDate", 709, 514, 13, 23, LB, 12, nullptr, false, true, nullptr, nullptr},

  DesignedControl{"pbGo", -1, Kind::PushButton, nullptr, 658, 647, 80, 20, RB, 4, "Go", false, false, "Go", "Press this button to apply the date changes to the item(s) in the file list."},
  DesignedControl{"GroupFiles", -1, Kind::GroupBox, nullptr, 20, 14, 418, 653, LTRB, 0, "Drop files and folders here:", false, true, nullptr, nullptr},
  DesignedControl{"btnDelete", -1, Kind::PictureButton, "GroupFiles", 70, 642, 16, 16, LB, 1, nullptr, false, false, "Remove Selected Item(s)", nullptr},
  DesignedControl{"btnAddFiles", -1, Kind::PictureButton, "GroupFiles", 30, 642, 16, 16, LB, 2, nullptr, false, true, "Add File(s)", nullptr},
  DesignedControl{"btnAddFolder", -1, Kind::PictureButton, "GroupFiles", 50, 642, 16, 16, LB, 3, nullptr, false, true, "Add Folder", nullptr},
  DesignedControl{"lFiles", -1, Kind::ListBox, "GroupFiles", 40, 41, 378, 589, LTRB, 4, nullptr, false, true, "File List", "Files and folders are added to this list via drag and drop."},
  DesignedControl{"prProg", -1, Kind::ProgressBar, nullptr, 450, 615, 288, 20, RB, 4, nullptr, false, true, nullptr, nullptr},
  DesignedControl{"GroupListFilter", -1, Kind::GroupBox, nullptr, 450, 14, 288, 153, TR, 1, "List Filter:", false, true, nullptr, nullptr},
  DesignedControl{"chkFiles", -1, Kind::CheckBox, "GroupListFilter", 460, 34, 100, 20, LT, 0, "Files", true, true, "Files", "If checked, files will be added to the list."},
  DesignedControl{"chkFolders", -1, Kind::CheckBox, "GroupListFilter", 460, 60, 178, 20, LT, 1, "Folders / Containers", true, true, "Folders / Containers", "If checked, folders and containers will be added to the list."},
  DesignedControl{"chkHidden", -1, Kind::CheckBox, "GroupListFilter", 460, 112, 178, 20, LT, 3, "Hidden Items", true, true, "Hidden Items", "If checked, hidden items will be added to the list."},
  DesignedControl{"chkContents", -1, Kind::CheckBox, "GroupListFilter", 460, 138, 178, 20, LT, 4, "Folder Contents", true, true, "Folder Contents", "If checked, the contents of folders and containers will be added to the list recursively."},
  DesignedControl{"chkAliases", -1, Kind::CheckBox, "GroupListFilter", 460, 86, 178, 20, LT, 2, "Aliases / Shortcuts", true, true, "Aliases / Shortcuts", "If checked, aliases and shortcuts will be added to the list."},
  DesignedControl{"chkClearList", -1, Kind::CheckBox, nullptr, 450, 589, 288, 20, TR, 5, "Clear List after Processing", false, true, "Clear List after Processing", "If checked, all successfully changed items in the file/folder list will be removed after processing."},
};
// clang-format on

bool sameName(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

}  // namespace

std::span<const DesignedControl> controls() { return kControls; }

const DesignedControl* find(const char* name, int member) {
  for (const DesignedControl& c : kControls)
    if (sameName(c.name, name) && c.member == member) return &c;
  return nullptr;
}

QString helpTag(const DesignedControl& design) {
  if (!design.helpTitle) return {};
  QString tag = QString::fromUtf8(design.helpTitle);
  if (!design.helpText) return tag;
  // The date field's hint follows its title on the next line; every other
  // tag leaves an empty line between title and text.
  const char* gap = sameName(design.name, "stDate") ? "\n" : "\n\n";
  return tag + gap + QString::fromUtf8(design.helpText);
}

QSize designedSize(const char* parentName) {
  if (!parentName) return kDesignedClientSize;
  const DesignedControl* p = find(parentName);
  return p ? QSize(p->width, p->height) : QSize();
}

QRect designedRectInParent(const DesignedControl& design) {
  QPoint origin(0, 0);
  if (design.parent)
    if (const DesignedControl* p = find(design.parent)) origin = QPoint(p->left, p->top);
  return QRect(design.left - origin.x(), design.top - origin.y(), design.width, design.height);
}

}  // namespace tide::layout
