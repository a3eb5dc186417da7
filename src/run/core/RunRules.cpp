/*
 * Works out which main-window controls the run choices enable, and builds the texts a run request
 * shows when it is refused or must be confirmed. enableRules derives each flag from the choices
 * and the row count alone. confirmationText names the changed date from the special-run table row
 * for a special mode, or from the two date boxes for the normal run, then names the target by the
 * row count.
 */
#include "run/core/RunRules.h"

#include "platform/core/BidiIsolate.h"
#include "platform/core/LineEnd.h"
#include "run/core/RunModeTable.h"

namespace tide {

EnableStates enableRules(const RunChoices& in, int64_t rowCount) {
  EnableStates out;
  // Hidden and Contents only matter when some item kind is walked, so they share this test with
  // Go.
  const bool anyKind = in.filters.files || in.filters.folders || in.filters.aliases;
  out.go = rowCount >= 1 && (in.creationDate || in.modificationDate) && (in.date || in.time) && anyKind;
  out.hiddenAndContents = anyKind;
  out.dateModeMembers = in.date;
  // A set with no member chosen equals neither mode here, so both of its field flags stay false.
  out.dateAbsolute = in.date && in.dateMode == DateModeAbsolute;
  out.dateOffset = in.date && in.dateMode == DateModeOffset;
  out.timeModeMembers = in.time;
  out.timeAbsolute = in.time && in.timeMode == TimeModeAbsolute;
  out.timeOffset = in.time && in.timeMode == TimeModeOffset;
  return out;
}

QString runRequestBusyAddingText() {
  return QStringLiteral("Files are currently being added to the list.") + kLineEnd + kLineEnd +
         QStringLiteral("Please wait until this task has been completed.");
}

QString runRequestBusyDatesText() {
  return QStringLiteral("Dates are already being changed.") + kLineEnd + kLineEnd +
         QStringLiteral("please wait until this task has been completed.");
}

QString confirmationText(RunMode mode, bool creation, bool modification, int64_t rowCount,
                         const QString& firstRowName) {
  QString words;
  // specialRun is null for the normal run, so the boxes decide its words; both boxes give
  // "creation and modification".
  if (const SpecialRun* special = specialRun(mode)) {
    switch (special->changes) {
      case SpecialDate::Modification:
        words = QStringLiteral("modification");
        break;
      case SpecialDate::Creation:
        words = QStringLiteral("creation");
        break;
    }
  } else {
    if (creation) words += QStringLiteral("creation");
    if (creation && modification) words += QStringLiteral(" and ");
    if (modification) words += QStringLiteral("modification");
  }
  QString object;
  // A single row is named in quotes after passing through isolated. Otherwise 5 rows read "5
  // items", while folders-to-newest says "all the folders" whatever the count.
  if (rowCount == 1)
    object = QLatin1Char('"') + isolated(firstRowName) + QLatin1Char('"');
  else if (mode == RunModeFoldersToNewest)
    object = QStringLiteral("all the folders in the file list");
  else
    object = QString::number(rowCount) + QStringLiteral(" items");
  const QString sentence = QStringLiteral("You are about to change the ") + words + QStringLiteral(" date of ") +
                           object + QStringLiteral(". ");
  return QStringLiteral("This operation can not be undone!") + kLineEnd + kLineEnd + sentence + kLineEnd + kLineEnd +
         QStringLiteral("Are you sure you want to proceed?");
}

}  // namespace tide
