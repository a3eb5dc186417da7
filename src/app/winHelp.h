#pragma once
// The help window: the help text of the resources folder, rendered from its
// markup into a read-only styled text area that covers the window. It
// remembers its bounds in App.Pref_WinHelp; Escape closes it as Close Window
// does.
#include <QWidget>

class QTextEdit;

namespace tide {

struct WindowSettings;

class winHelp : public QWidget {
  Q_OBJECT
public:
  // Creates and opens the window (text rendered, stored bounds applied); the
  // caller shows it. `bounds` is where the window's bounds are kept; it must
  // outlive the window.
  explicit winHelp(WindowSettings* bounds);
  ~winHelp() override;

  virtual void Event_Open();
  virtual void Event_Close();
  virtual void HelpField_Open(QTextEdit* field);
  bool FileCloseWindow_Action();

  QTextEdit* HelpField = nullptr;

protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  void AddMenuHandlers();
  WindowSettings* mBounds;
};

// The help window, created (and rendered) when none is open.
winHelp* winHelpInstance();
// The open help window, or nullptr.
winHelp* winHelpIfOpen();

}  // namespace tide
