#pragma once
// The application object every test binary runs in: the program's App, with
// a record of the events the start-up tests look at.
#include "app/App.h"

#include <QApplication>
#include <QWidget>
#include <functional>

namespace tide::test {

class TestApp : public tide::App {
public:
  using tide::App::App;

  int openCount = 0;
  int writePrefsCount = 0;
  int windowsShownAtWritePrefs = -1;     // visible top-level windows when the preferences were written
  std::function<void()> endOfOpen;       // runs at the end of the open event, after the program's steps
  std::function<void()> afterReadPrefs;  // runs right after the preferences were read

  void Event_Open() override {
    ++openCount;
    tide::App::Event_Open();
    if (endOfOpen) endOfOpen();
  }
  void ReadPrefs() override {
    tide::App::ReadPrefs();
    if (afterReadPrefs) afterReadPrefs();
  }
  void WritePrefs() override {
    ++writePrefsCount;
    windowsShownAtWritePrefs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) ++windowsShownAtWritePrefs;
    tide::App::WritePrefs();
  }
};

inline TestApp* testApp() { return dynamic_cast<TestApp*>(tide::App()); }

}  // namespace tide::test
