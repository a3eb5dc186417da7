#pragma once
// What the file list controller asks of the main window. The window
// implements this and the controller reads the window only through it, so
// adding and removing can be exercised without the real window. What the
// controller tells the window (start the timer, re-apply the enable rules)
// goes the other way, as its signals. Every call happens on the main thread.
#include "run/core/RunChoices.h"

#include <QStringList>

namespace tide {

class FileListWindow {
public:
  virtual ~FileListWindow() = default;

  // The five list filter boxes as they are checked now.
  virtual WalkFilters listFilters() const = 0;
  // Shows the file chooser (false) or the folder chooser (true) and returns
  // the chosen paths, empty when cancelled. The window shows
  // FileListController::showChooser.
  virtual QStringList chooseItems(bool chooseFolder) = 0;
  // Whether a worker runs or a request is pending.
  virtual bool busy() const = 0;
};

}  // namespace tide
