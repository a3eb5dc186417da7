/*
 * Counts pending select-alls so each timer does its own select-all unless applyEarly has already
 * done it.
 */
#include "controls/DelayedSelectAll.h"

#include <QLineEdit>
#include <QTimer>

namespace tide {

void DelayedSelectAll::schedule(QLineEdit* field) {
  ++mPending;
  QTimer::singleShot(kDelayMs, field, [this, field] {
    if (mPending == 0) return;  // a key applied it already
    --mPending;
    field->selectAll();
  });
}

void DelayedSelectAll::applyEarly(QLineEdit* field) {
  if (mPending == 0) return;
  // Zeroing clears every pending focus gain, so each timer still running finds zero and returns
  // without selecting again.
  mPending = 0;
  field->selectAll();
}

}  // namespace tide
