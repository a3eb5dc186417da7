/*
 * Gives the Preferences dialog its title and a fixed, unresizable size.
 */
#include "mainwindow/StandIns.h"

namespace tide::standin {

PrefsWindow::PrefsWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Preferences");
  setFixedSize(355, 532);
}

}  // namespace tide::standin
