#pragma once
// The program's one menu bar: File, Edit, Special and Help. Windows and the
// application bind their handlers to its items by name (see MenuBarModel).
#include "platform/MenuBarModel.h"

namespace tide {

class MenuBar1 : public MenuBarModel {
public:
  // Builds the four menus in order.
  explicit MenuBar1(QObject* parent = nullptr);

private:
  void Untitled0();  // builds File: settings documents, adding to the list, close, preferences, quit
  void Untitled1();  // builds Edit: the standard edit commands and Remove for the list's rows
  void Untitled2();  // builds Special: the six special date runs
  void Untitled3();  // builds Help: help, donation, update check, website and About
};

// The single menu bar, created on first use; the application object owns it.
class MenuBar1* MenuBar1();
// The About item of the application's menu bar.
MenuItem* AppleAbout();

}  // namespace tide
