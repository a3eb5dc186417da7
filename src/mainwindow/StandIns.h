#pragma once
// A stand-in for the preferences window until the real one exists: its frame
// only (355 x 532, titled "Preferences"), so the Preferences command can place
// and show it.
#include <QDialog>

namespace tide::standin {

class PrefsWindow : public QDialog {
  Q_OBJECT
public:
  explicit PrefsWindow(QWidget* parent = nullptr);
};

}  // namespace tide::standin
