#pragma once
// A single-line field for numbers: digits, one minus sign at the start,
// optionally one decimal point, optionally only values within an inclusive
// range. Whatever way text would enter it (keys, Ctrl+V and Shift+Insert, the
// context menu, middle-click, drops, input methods, Edit > Paste) passes the
// same check first; text set by code is shown unchanged. It selects its whole
// text 150 ms after it gets the focus.
#include "controls/DelayedSelectAll.h"

#include <QLineEdit>
#include <QString>
#include <functional>

class QKeyEvent;
class QMenu;

namespace tide {

class NumberField : public QLineEdit {
  Q_OBJECT
public:
  explicit NumberField(QWidget* parent = nullptr);

  // Design settings; the class never changes them.
  bool AllowDecimals = false;  // one "." may be typed
  bool LimitRange = false;     // keys and inserted text must leave a value in MinVal..MaxVal
  double MinVal = 0;           // with LimitRange and MinVal >= 0 a minus sign is refused
  double MaxVal = 0;

  // Key characters: every key reaches the filter as a one-character text;
  // editing and navigation keys as these control characters.
  static constexpr char16_t CharHome = 1;
  static constexpr char16_t CharEnter = 3;
  static constexpr char16_t CharEnd = 4;
  static constexpr char16_t CharBackspace = 8;
  static constexpr char16_t CharTab = 9;
  static constexpr char16_t CharReturn = 13;
  static constexpr char16_t CharEscape = 27;
  static constexpr char16_t CharLeft = 28;
  static constexpr char16_t CharRight = 29;
  static constexpr char16_t CharUp = 30;
  static constexpr char16_t CharDown = 31;
  static constexpr char16_t CharDelete = 127;
  // The key character of a toolkit key event (empty when it has none).
  static QString keyText(const QKeyEvent* event);

  // The key filter for key K at the current text and selection; true swallows
  // the key. Raises the owner's KeyDown hook last: it can refuse more, never less.
  virtual bool Event_KeyDown(const QString& key);
  // Schedules the select-all 150 ms ahead (one call per focus gain). A key
  // that arrives before it applies it at once, so the call finds nothing to do.
  virtual void Event_GotFocus();
  // Edit > Paste while this field has the focus: pastes numeric clipboard text
  // through the field's check and always returns true, so no unchecked
  // standard paste follows.
  virtual bool EditPaste_Action();
  // Replaces the selection with the clipboard text when the check admits it;
  // true when it pasted.
  bool pasteFromClipboard();
  // The number the text begins with (C locale), 0 when none; never overflows.
  virtual double Value() const;

  // True when `inserted` may replace the current selection (the same check
  // that typed digits, "-" and "." pass, applied to the whole insertion).
  bool admitsInsertion(const QString& inserted) const;
  // The field's context menu: the standard one, its Paste going through the check.
  QMenu* createCheckedContextMenu();

  // The owner's key hook (the declared KeyDown event): true swallows the key.
  std::function<bool(const QString& key)> KeyDown;

public slots:
  // Hides QLineEdit::paste so a paste asked of this field (directly or by
  // slot name) goes through the check too.
  void paste() { pasteFromClipboard(); }

signals:
  // A pressed key as its key character, once the field has taken it in or
  // refused it: the text then already shows what the key did.
  void KeyPressed(const QString& key);
  // The released key as its key character (Return 13, Enter 3, ...).
  void KeyUp(const QString& key);
  void LostFocus();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

private:
  void handleKeyPress(QKeyEvent* event);
  bool IsDecimalSet() const;
  bool insertChecked(const QString& inserted);
  DelayedSelectAll mSelectAll;
};

}  // namespace tide
