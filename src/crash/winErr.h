#pragma once
// The crash window: tells the user that the program must close, shows the
// report, lets them choose whether it is sent (with an e-mail address and a
// comment) and sends it or offers a copy on the clipboard.
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace tide {

class FormPostClient;

class winErr : public QDialog {
  Q_OBJECT
public:
  // The one crash window, made on first use.
  static winErr* instance();
  // The window when it exists (tests, the handler's second-failure guard).
  static winErr* existing();

  // Stores the lines, fills the report and shows the window modally; returns
  // once it has closed.
  virtual void ShowError(const QStringList& systemInfo, const QStringList& callStack);
  // Posts the report with the contact lines; on failure offers a copy on the clipboard.
  virtual void SendReport();

  virtual void radioAction_Action(QRadioButton* button);
  virtual void btnOK_Action(QPushButton* button);

  QStringList mSystemInfo;
  QStringList mCallStack;
  QStringList mContactInfo;

  QWidget* cvText1() const { return cvText1_; }
  QLabel* labTellUs() const { return labTellUs_; }
  QRadioButton* radioAction(int index) const { return index >= 0 && index < 3 ? radioAction_[index] : nullptr; }
  QLineEdit* txtEmail() const { return txtEmail_; }
  QTextEdit* txtComment() const { return txtComment_; }
  QLabel* labEmail() const { return labEmail_; }
  QLabel* labComment() const { return labComment_; }
  QPushButton* btnOK() const { return btnOK_; }
  QLabel* labEmail2() const { return labEmail2_; }
  QWidget* AppIconCanvas() const { return appIconCanvas_; }
  QWidget* pwStatus() const { return pwStatus_; }
  QTextEdit* txtReport() const { return txtReport_; }
  QLabel* labReport() const { return labReport_; }
  QLabel* labStatus() const { return labStatus_; }

  // True while a post runs. Closing the window or Escape then stops the post,
  // which ends as a failed one (the copy on the clipboard offered), and the
  // window closes after it.
  bool sending() const { return sending_; }

  // The header the canvas draws.
  static QString HeaderText();

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  explicit winErr(QWidget* parent = nullptr);
  void Layout();
  void CreateControls();
  int selectedOption() const;
  void offerCopy(const FormPostClient& client, const QString& reply);

  QWidget* cvText1_ = nullptr;
  QLabel* labTellUs_ = nullptr;
  QRadioButton* radioAction_[3] = {};
  QButtonGroup* radioGroup_ = nullptr;
  QLineEdit* txtEmail_ = nullptr;
  QTextEdit* txtComment_ = nullptr;
  QLabel* labEmail_ = nullptr;
  QLabel* labComment_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QLabel* labEmail2_ = nullptr;
  QWidget* appIconCanvas_ = nullptr;
  QWidget* pwStatus_ = nullptr;
  QTextEdit* txtReport_ = nullptr;
  QLabel* labReport_ = nullptr;
  QLabel* labStatus_ = nullptr;
  bool sending_ = false;
  FormPostClient* post_ = nullptr;  // the post under way, while sending_
};

}  // namespace tide
