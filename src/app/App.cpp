#include "app/App.h"

#include <QApplication>
#include <QMainWindow>

namespace tide {
int runApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle("Tidemarker");
  w.show();
  return app.exec();
}
}  // namespace tide
