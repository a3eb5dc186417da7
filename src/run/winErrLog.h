#pragma once
// The window that lists the items whose dates could not be changed in the last
// run: a fixed heading, a read-only text with one message per line and a
// "Dismiss" button. One instance at a time; a closed window is replaced by a
// new one at the next use, so every display starts at the designed layout.
#include "run/TextLinesView.h"
#include "run/core/TextLines.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace tide {

class winErrLog : public QDialog {
  Q_OBJECT
public:
  // The window that exists, or a new one when none does (or the last one was closed).
  static winErrLog* instance();

  // Fills the text with the messages, one per line, shows the window modally
  // and returns when it has been closed (by "Dismiss" or the close button).
  // The window keeps the lines only while it is shown: closing it frees them
  // and gives their memory back, off the main thread.
  void ShowErrors(TextLines messages);
  void ShowErrors(const QStringList& messages);

  QLabel* labErr() const { return mLabErr; }
  TextLinesView* txtErr() const { return mTxtErr; }
  QPushButton* PushButton1() const { return mPushButton1; }

  void PushButton1_Action();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

private:
  explicit winErrLog(QWidget* parent = nullptr);
  void CreateControls();

  QLabel* mLabErr = nullptr;
  TextLinesView* mTxtErr = nullptr;
  QPushButton* mPushButton1 = nullptr;
  bool mClosed = false;
};

}  // namespace tide
