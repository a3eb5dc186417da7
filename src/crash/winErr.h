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

  QWidget* cvText1() const { return mCvText1; }
  QLabel* labTellUs() const { return mLabTellUs; }
  QRadioButton* radioAction(int index) const { return index >= 0 && index < 3 ? mRadioAction[index] : nullptr; }
  QLineEdit* txtEmail() const { return mTxtEmail; }
  QTextEdit* txtComment() const { return mTxtComment; }
  QLabel* labEmail() const { return mLabEmail; }
  QLabel* labComment() const { return mLabComment; }
  QPushButton* btnOK() const { return mBtnOK; }
  QLabel* labEmail2() const { return mLabEmail2; }
  QWidget* AppIconCanvas() const { return mAppIconCanvas; }
  QWidget* pwStatus() const { return mPwStatus; }
  QTextEdit* txtReport() const { return mTxtReport; }
  QLabel* labReport() const { return mLabReport; }
  QLabel* labStatus() const { return mLabStatus; }

  // True while a post runs. Closing the window or Escape then stops the post,
  // which ends as a failed one (the copy on the clipboard offered), and the
  // window closes after it.
  bool sending() const { return mSending; }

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

  QWidget* mCvText1 = nullptr;
  QLabel* mLabTellUs = nullptr;
  QRadioButton* mRadioAction[3] = {};
  QButtonGroup* mRadioGroup = nullptr;
  QLineEdit* mTxtEmail = nullptr;
  QTextEdit* mTxtComment = nullptr;
  QLabel* mLabEmail = nullptr;
  QLabel* mLabComment = nullptr;
  QPushButton* mBtnOK = nullptr;
  QLabel* mLabEmail2 = nullptr;
  QWidget* mAppIconCanvas = nullptr;
  QWidget* mPwStatus = nullptr;
  QTextEdit* mTxtReport = nullptr;
  QLabel* mLabReport = nullptr;
  QLabel* mLabStatus = nullptr;
  bool mSending = false;
  FormPostClient* mPost = nullptr;  // the post under way, while mSending
};

}  // namespace tide
