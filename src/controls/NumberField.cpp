#include "controls/NumberField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

#include "platform/core/TextNumber.h"

namespace tide {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The value the range test sees: the number the text begins with, an optional
// "-", digits, optionally "." and digits; 0 when the text begins with none.
double leadingNumber(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  if (i < n && text[i] == u'-') ++i;
  qsizetype digits = 0;
  while (i < n && isDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  return tide::val(text.left(i));  // C locale, saturating
}

struct Rules {
  bool allowDecimals;
  bool limitRange;
  double minVal;
  double maxVal;
};

// The one check every insertion and every typed character passes. `inserted`
// replaces the selection [s, s + l) of `text`; each of its characters must be
// allowed where it lands, exactly as if typed there one after the other, and
// with a range the resulting text must read within it.
bool admits(const Rules& rules, const QString& text, qsizetype s, qsizetype l, const QString& inserted) {
  if (inserted.isEmpty()) return false;
  s = std::clamp<qsizetype>(s, 0, text.size());
  l = std::clamp<qsizetype>(l, 0, text.size() - s);
  QString t = text;  // what the field holds while the characters go in
  bool first = true;
  bool anyMinus = false;
  for (QChar c : inserted) {
    if (isDigit(c)) {
      // The caret and the whole text are looked at, not whether the selection covers the minus.
      if (s == 0 && t.contains(u'-')) return false;
    } else if (c == u'.') {
      if (!rules.allowDecimals || t.contains(u'.')) return false;
    } else if (c == u'-') {
      if (s != 0 || t.contains(u'-')) return false;
      anyMinus = true;
    } else {
      return false;
    }
    if (first) {
      t = t.left(s) + t.mid(s + l);
      first = false;
    }
    t.insert(s, c);
    ++s;
  }
  if (!rules.limitRange) return true;
  // A lone "." never gets the range test (it cannot change the value's range).
  if (inserted == QLatin1String(".")) return true;
  const double v = leadingNumber(t);
  if (v < rules.minVal || v > rules.maxVal) return false;
  if (rules.minVal >= 0 && anyMinus) return false;
  return true;
}

}  // namespace

NumberField::NumberField(QWidget* parent) : QLineEdit(parent) {
  // Text dragged out of the field would come back as a move that skips the check.
  setDragEnabled(false);
}

QString NumberField::keyText(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Home:
      return QString(QChar(CharHome));
    case Qt::Key_End:
      return QString(QChar(CharEnd));
    case Qt::Key_Backspace:
      return QString(QChar(CharBackspace));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return QString(QChar(CharTab));
    case Qt::Key_Return:
      return QString(QChar(CharReturn));
    case Qt::Key_Enter:
      return QString(QChar(CharEnter));
    case Qt::Key_Escape:
      return QString(QChar(CharEscape));
    case Qt::Key_Left:
      return QString(QChar(CharLeft));
    case Qt::Key_Right:
      return QString(QChar(CharRight));
    case Qt::Key_Up:
      return QString(QChar(CharUp));
    case Qt::Key_Down:
      return QString(QChar(CharDown));
    case Qt::Key_PageUp:
      return QString(QChar(char16_t(11)));
    case Qt::Key_PageDown:
      return QString(QChar(char16_t(12)));
    case Qt::Key_Delete:
      return QString(QChar(CharDelete));
    default:
      break;
  }
  const QString t = e->text();
  return t.isEmpty() ? QString() : t.left(1);
}

bool NumberField::IsDecimalSet() const { return text().contains(u'.'); }

bool NumberField::Event_KeyDown(const QString& key) {
  const QString t = text();
  const qsizetype s = hasSelectedText() ? selectionStart() : cursorPosition();
  const qsizetype l = hasSelectedText() ? selectedText().size() : 0;
  const Rules rules{AllowDecimals, LimitRange, MinVal, MaxVal};

  bool swallow = true;
  if (key.size() == 1) {
    const QChar k = key[0];
    const char16_t u = k.unicode();
    if (isDigit(k) || k == u'-' || (k == u'.')) {
      // Digits, "-" and "." follow the insertion rules (the range test included).
      swallow = !admits(rules, t, s, l, key);
    } else if (u == CharBackspace || u == CharDelete) {
      swallow = false;
      if (LimitRange) {
        QString r = t;
        if (l > 0) {
          r = t.left(s) + t.mid(s + l);
        } else if (u == CharBackspace) {
          if (s > 0) r.remove(s - 1, 1);
        } else if (s < r.size()) {
          r.remove(s, 1);
        }
        const double v = leadingNumber(r);
        if (v < MinVal || v > MaxVal) swallow = true;
      }
    } else if (u == CharHome || u == CharEnd || u == CharLeft || u == CharRight || u == CharTab) {
      swallow = false;
    }
  }
  if (KeyDown && KeyDown(key)) swallow = true;
  return swallow;
}

void NumberField::keyPressEvent(QKeyEvent* e) {
  // A key typed before the select-all came due acts on the selected text, as
  // it would a moment later: a fast typist's digits replace the text, none is
  // lost to the caret the click left.
  mSelectAll.applyEarly(this);
  handleKeyPress(e);
  const QString key = keyText(e);
  if (!key.isEmpty()) emit KeyPressed(key);
}

void NumberField::handleKeyPress(QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) {
    pasteFromClipboard();
    e->accept();
    return;
  }
  // Menu-like commands: copying, cutting, selecting all, undoing.
  if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::SelectAll) ||
      e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  const QString key = keyText(e);
  if (key.isEmpty()) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  // A key that brings several characters at once is an insertion like a paste.
  if (e->text().size() > 1 && key[0].unicode() >= 32) {
    if (insertChecked(e->text()))
      e->accept();
    else
      e->ignore();
    return;
  }
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const char16_t u = key[0].unicode();
  // Word-wise deleting is not a key the filter knows: its range test could not hold.
  if (mods && (u == CharBackspace || u == CharDelete)) {
    e->ignore();
    return;
  }
  // A character typed with Ctrl or Alt is a shortcut, not text.
  if (mods && u >= 32 && u != CharDelete) {
    e->ignore();
    return;
  }
  if (Event_KeyDown(key)) {
    // The field neither inserts it nor acts on it. Return and Enter stop
    // here: a key typed into the field is never the window's to act on.
    // Other refused keys go on to the window (Escape, shortcuts).
    if (u == CharReturn || u == CharEnter)
      e->accept();
    else
      e->ignore();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void NumberField::keyReleaseEvent(QKeyEvent* e) {
  QLineEdit::keyReleaseEvent(e);
  if (e->isAutoRepeat()) return;
  const QString key = keyText(e);
  if (!key.isEmpty()) emit KeyUp(key);
}

void NumberField::Event_GotFocus() { mSelectAll.schedule(this); }

void NumberField::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (e->reason() != Qt::PopupFocusReason) Event_GotFocus();
}

void NumberField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() != Qt::PopupFocusReason) emit LostFocus();
}

bool NumberField::admitsInsertion(const QString& inserted) const {
  const qsizetype s = hasSelectedText() ? selectionStart() : cursorPosition();
  const qsizetype l = hasSelectedText() ? selectedText().size() : 0;
  return admits(Rules{AllowDecimals, LimitRange, MinVal, MaxVal}, text(), s, l, inserted);
}

bool NumberField::insertChecked(const QString& raw) {
  if (isReadOnly()) return false;
  const QString inserted = raw.trimmed();
  if (!admitsInsertion(inserted)) return false;
  insert(inserted);
  return true;
}

bool NumberField::pasteFromClipboard() {
  const QClipboard* cb = QApplication::clipboard();
  if (!cb) return false;
  return insertChecked(cb->text(QClipboard::Clipboard));
}

bool NumberField::EditPaste_Action() {
  pasteFromClipboard();
  return true;
}

double NumberField::Value() const { return tide::val(text()); }

QMenu* NumberField::createCheckedContextMenu() {
  QMenu* menu = createStandardContextMenu();
  const QString pasteText = QLineEdit::tr("&Paste");
  for (QAction* a : menu->actions()) {
    if (a->objectName() != QLatin1String("edit-paste") && !a->text().startsWith(pasteText)) continue;
    a->setObjectName(QStringLiteral("edit-paste"));
    // The standard action pastes without asking; ours goes through the check.
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QPointer<NumberField> self(this);
    connect(a, &QAction::triggered, this, [self] {
      if (self) self->pasteFromClipboard();
    });
  }
  return menu;
}

void NumberField::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createCheckedContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void NumberField::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::MiddleButton) {
    // The selection clipboard goes through the same check as any paste.
    const QClipboard* cb = QApplication::clipboard();
    if (cb && cb->supportsSelection() && !isReadOnly()) {
      deselect();
      insertChecked(cb->text(QClipboard::Selection));
    }
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

void NumberField::dragEnterEvent(QDragEnterEvent* e) {
  if (!isReadOnly() && e->mimeData() && e->mimeData()->hasText())
    e->acceptProposedAction();
  else
    e->ignore();
}

void NumberField::dragMoveEvent(QDragMoveEvent* e) {
  if (!isReadOnly() && e->mimeData() && e->mimeData()->hasText())
    e->acceptProposedAction();
  else
    e->ignore();
}

void NumberField::dropEvent(QDropEvent* e) {
  if (isReadOnly() || !e->mimeData() || !e->mimeData()->hasText()) {
    e->ignore();
    return;
  }
  const int pos = cursorPositionAt(e->position().toPoint());
  const QString inserted = e->mimeData()->text().trimmed();
  if (!admits(Rules{AllowDecimals, LimitRange, MinVal, MaxVal}, text(), pos, 0, inserted)) {
    e->ignore();
    return;
  }
  deselect();
  setCursorPosition(pos);
  insert(inserted);
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

void NumberField::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (commit.isEmpty()) {
    QLineEdit::inputMethodEvent(e);
    return;
  }
  mSelectAll.applyEarly(this);  // committed text is typed text
  // The composition goes on; only committed text that passes the check enters.
  QInputMethodEvent filtered(e->preeditString(), e->attributes());
  const QString trimmed = commit.trimmed();
  if (e->replacementLength() == 0 && admitsInsertion(trimmed)) filtered.setCommitString(trimmed);
  QLineEdit::inputMethodEvent(&filtered);
}

}  // namespace tide
