#pragma once
// Acts on a message box from inside its modal loop, as the user would: the
// first one that shows while this lives gets `act`, once.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace tide::test {

class WhenBoxShows {
public:
  explicit WhenBoxShows(std::function<void(QMessageBox*)> act) {
    QObject::connect(&mPoll, &QTimer::timeout, [this, act = std::move(act)] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      mPoll.stop();
      act(box);
    });
    mPoll.start(5);
  }

private:
  QTimer mPoll;
};

}  // namespace tide::test
