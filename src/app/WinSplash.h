#pragma once
// The window that stands on the screen while the program starts: icon, name,
// version, rights notice and, when asked, an activity line with a progress
// bar. The open event drives it while it holds the main thread, so every
// change is painted at once rather than left to the event loop.
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;

namespace tide {

class WinSplash : public QWidget {
  Q_OBJECT
public:
  // Creates, opens and shows the splash.
  WinSplash();

  // Chooses the layout with or without the activity line, and shows the window.
  virtual void Show(bool withProgress);
  // Sets the activity line and the bar (0-100 a percentage, negative an
  // indeterminate bar) and paints both at once.
  virtual void UpdateProgress(const QString& text, int64_t value);

  // The largest point size from 24 down to 13 at which `measure` (text width
  // in pixels at a point size) is strictly less than `width`; 12 when none is.
  static int FitNameSize(int width, const std::function<int(int pointSize)>& measure);

  QWidget* cvSplashIcon = nullptr;
  QLabel* StatAppName = nullptr;
  QLabel* StatAppCopyright = nullptr;
  QLabel* StatAppVersion = nullptr;
  QProgressBar* pProgress = nullptr;
  QLabel* StatActivity = nullptr;

protected:
  virtual void Event_Open();
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void waitUntilExposed();
};

}  // namespace tide
