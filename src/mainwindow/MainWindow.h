#pragma once
// The main window: the program's only document window and its default window.
// It lives until the program ends; closing it stores its bounds and quits.
#include <QMainWindow>

class QCloseEvent;

namespace tide {

class winMain : public QMainWindow {
  Q_OBJECT
public:
  // Builds the window: Layout (menu bar, designed frame), then AddMenuHandlers.
  // Use winMainInstance() rather than constructing one directly.
  winMain();
  ~winMain() override;

  // Sets MenuBar1 as the window's menu bar, then applies the designed frame.
  virtual void Layout();
  // Binds the window's menu handlers and its enabling handler by item name.
  virtual void AddMenuHandlers();

  // Window events.
  virtual void Event_Open();
  virtual void Event_Close();
  // Enables the items that are not auto-enabled, by the window's rules.
  virtual void Event_EnableMenuItems();

  // Menu handlers; each returns true.
  virtual bool FileCloseWindow_Action();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  bool closed_ = false;
};

// The main window, created, opened and shown on the first call.
winMain* winMainInstance();
// The main window when one exists, else nullptr; never creates one.
winMain* winMainIfOpen();

}  // namespace tide
