#pragma once
// The whole text of a field selected a moment after the field gets the focus,
// once the click that gave it has placed the caret. A key that comes before
// then applies it at once, as it would a moment later, so a fast typist's
// first characters replace the text instead of going in at the caret.
class QLineEdit;

namespace tide {

class DelayedSelectAll {
public:
  // How long after the focus gain the select-all comes due.
  static constexpr int kDelayMs = 150;

  // Schedules the select-all of `field` (one per focus gain, not cancelled
  // when the focus moves on); it does nothing once the field is gone, or
  // once applyEarly has applied it.
  void schedule(QLineEdit* field);
  // Applies at once a select-all that has not come due; nothing otherwise.
  void applyEarly(QLineEdit* field);

private:
  int mPending = 0;  // focus gains whose select-all has not come due
};

}  // namespace tide
