#include "controls/DelayedSelectAll.h"

#include <QLineEdit>
#include <QTimer>

namespace tide {

namespace {

constexpr int kSelectAllDelayMs = 150;

}  // namespace

void DelayedSelectAll::schedule(QLineEdit* field) {
  ++mPending;
  QTimer::singleShot(kSelectAllDelayMs, field, [this, field] {
    if (mPending == 0) return;  // a key applied it already
    --mPending;
    field->selectAll();
  });
}

void DelayedSelectAll::applyEarly(QLineEdit* field) {
  if (mPending == 0) return;
  mPending = 0;
  field->selectAll();
}

}  // namespace tide
