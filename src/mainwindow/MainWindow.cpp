#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "app/MenuBar1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>

namespace tide {
namespace {
QPointer<winMain> mainWindow;
}

winMain* winMainInstance() {
  if (!mainWindow) {
    auto* w = new winMain;
    mainWindow = w;
    w->Event_Open();
    w->show();
  }
  return mainWindow;
}

winMain* winMainIfOpen() { return mainWindow; }

winMain::winMain() {
  setAttribute(Qt::WA_DeleteOnClose);
  Layout();
  AddMenuHandlers();
}

winMain::~winMain() {
  // Handlers capture this window: drop them before its members go.
  MenuBar1()->unbind(this);
}

void winMain::Layout() {
  setMenuBar(MenuBar1()->createMenuBar(this));
  setWindowTitle(QStringLiteral("Tidemarker"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(758, 687);
  setMinimumSize(750, 433);
  setMaximumSize(32000, 32000);
}

void winMain::AddMenuHandlers() {
  MenuBarModel* bar = MenuBar1();
  bar->bindWindow(this, QStringLiteral("FileCloseWindow"), [this] { return FileCloseWindow_Action(); });
  bar->setEnableHandler(this, [this] { Event_EnableMenuItems(); });
}

void winMain::Event_Open() {
  // The designed size becomes the minimum.
  setMinimumSize(size());
}

void winMain::Event_Close() {
  if (class App* app = App()) {
    const QRect g = geometry();
    app->Pref_WinMain = WindowSettings{g.top(), g.left(), g.width(), g.height()};
  }
  QCoreApplication::exit(0);
}

void winMain::Event_EnableMenuItems() {}

bool winMain::FileCloseWindow_Action() {
  close();
  return true;
}

void winMain::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    Event_Close();
  }
  event->accept();
}

}  // namespace tide
