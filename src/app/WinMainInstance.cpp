// The single main window of the program, on the application object's preferences.
#include "app/WinMainInstance.h"

#include "app/App.h"
#include "mainwindow/MainWindow.h"

#include <QPointer>

namespace tide {
namespace {
QPointer<winMain> mainWindow;
}

winMain* winMainInstance() {
  if (!mainWindow) {
    auto* w = new winMain(App());
    w->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow = w;
    w->Event_Open();
    w->show();
  }
  return mainWindow;
}

winMain* winMainIfOpen() { return mainWindow; }

}  // namespace tide
