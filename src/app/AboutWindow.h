#pragma once
// The About box: icon, name, version, the optional styled credits and the
// rights notice. One at a time; it remembers nothing when it closes.
#include <QWidget>

class QLabel;
class QTextEdit;

namespace tide {

class AboutWindow : public QWidget {
  Q_OBJECT
public:
  AboutWindow();
  ~AboutWindow() override;

  bool UseCredits = false;

  // Sets the window up with or without its credits and shows it modeless; an
  // open window comes to the front.
  virtual void Show(bool useCredits);
  virtual void SetupWindow();
  // Puts the text into the credits area, rendering its reduced markup when styled.
  virtual void SetCreditsFieldText(const QString& text, bool styled);
  bool FileCloseWindow_Action();

  QWidget* AppIconCanvas = nullptr;
  QLabel* StatAppName = nullptr;
  QLabel* StatAppVersion = nullptr;
  QTextEdit* EditAppCredits = nullptr;
  QLabel* StatAppCopyright = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void AddMenuHandlers();
};

// The credits shown in the About box, in their reduced markup.
QString CreditsText();
// A web address below another: exactly one slash between them, whether or not
// the base ends in one or the path starts with one.
QString JoinAddress(const QString& base, const QString& path);

// The About window, created on the first call and after the last one closed.
AboutWindow* AboutWindowInstance();
// The open About window, or nullptr.
AboutWindow* AboutWindowIfOpen();

}  // namespace tide
