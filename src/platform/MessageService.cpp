#include "platform/MessageService.h"

#include "platform/Desktop.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tide {
namespace {
MessageService::Responder& responder() {
  static MessageService::Responder r;
  return r;
}

QMessageBox::Icon toQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Note:
      return QMessageBox::Information;
    case MessageIcon::Caution:
      return QMessageBox::Warning;
    case MessageIcon::Stop:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The widest a single word may be before it may break between its
// characters: most of the screen, and never wider than the widest box the
// platform's message box makes on a large one.
int wordRoom(const QWidget* label) {
  const QScreen* screen = label->screen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 800;
  return std::min(screenWidth * 3 / 4, 900);
}

// A word wider than the box can be (a file name of a few hundred characters
// without a blank) would run past its right edge, hiding its end: the
// extension and the closing quote. Such a word gets a zero-width space at
// each character boundary, so the label wraps it anywhere; every other word
// stays as it is. Only what the label shows changes, never the text asked for.
QString breakLongWords(const QString& text, const QFontMetricsF& metrics, qreal room) {
  static const QRegularExpression word(QStringLiteral("\\S+"));
  QString out;
  qsizetype done = 0;
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (metrics.horizontalAdvance(m.captured()) <= room) continue;
    out += QStringView(text).mid(done, m.capturedStart() - done);
    const QString w = m.captured();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, w);
    qsizetype from = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
      if (from > 0) out += QChar(0x200B);
      out += QStringView(w).mid(from, at - from);
      from = at;
    }
    done = m.capturedEnd();
  }
  if (done == 0) return text;
  out += QStringView(text).mid(done);
  return out;
}

void makeLongWordsBreakable(QLabel* label) {
  label->ensurePolished();
  const QString shown = breakLongWords(label->text(), QFontMetricsF(label->font(), label), wordRoom(label));
  if (shown != label->text()) label->setText(shown);
}

// The box sizes itself to its main text and wraps the explanation at that
// width, which can split a short line such as "New version: 1.4.0 Dev12
// (Build 95)" in two. Each line gets the width it needs, up to half the
// screen; only a longer one still wraps, at its blanks, and never narrower
// than its widest word, which would be cut off. Widths are measured in the
// font the label is drawn in, to the fraction of a pixel and rounded up: a
// width rounded down leaves a line short of its last fraction, and its last
// word wraps.
void keepLinesWhole(QLabel* label, const QString& text) {
  label->ensurePolished();
  const QFontMetricsF metrics(label->font(), label);
  qreal widestLine = 0, widestWord = 0;
  const int room = wordRoom(label);
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
    for (const QString& word : line.split(u' ', Qt::SkipEmptyParts)) {
      const qreal w = metrics.horizontalAdvance(word);
      if (w <= room) widestWord = std::max(widestWord, w);  // a wider one breaks anywhere
    }
  }
  const QMargins frame = label->contentsMargins();
  const int around = 2 * label->margin() + std::max(label->indent(), 0) + frame.left() + frame.right();
  const int line = static_cast<int>(std::ceil(widestLine)) + around;
  const int word = static_cast<int>(std::ceil(widestWord)) + around;
  const QScreen* screen = label->screen();
  const int screenWidth = screen ? screen->availableGeometry().width() : line;
  // Only words that may not break count here (see breakLongWords).
  label->setMinimumWidth(std::min(line, std::max(screenWidth / 2, word)));
}

// A message box that never grows past the free area of its screen. Where
// its text would make it taller (or wider) than that, the text (and the
// explanation below it) goes into a scrolling area and the box takes the
// height that is left, so its buttons stay on the screen; the words are the
// same. A box that fits is the platform's box as it is.
class FittedMessageBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box to its text and places it
    if (fit()) {
      // Placed again for the size it has now, as the box places itself.
      setAttribute(Qt::WA_Moved, false);
      QDialog::showEvent(event);
    }
    keepInside();
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      // The platform's box sizes itself to its whole text again here; once
      // its text scrolls it keeps the size given below instead.
      const bool done = mText ? QDialog::event(event) : QMessageBox::event(event);
      if (isVisible()) {
        fit();
        keepInside();
      }
      return done;
    }
    const bool done = QMessageBox::event(event);
    // The window manager has framed the box: fitted again for its real frame.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !mFramed && isVisible() &&
        desktop::frameKnown(this)) {
      mFramed = true;
      QTimer::singleShot(0, this, [this] {
        fit();
        keepInside();
      });
    }
    return done;
  }

  void changeEvent(QEvent* event) override {
    if (!mText) {
      QMessageBox::changeEvent(event);
      return;
    }
    // The platform's box would lay itself out anew around its own labels.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
  }

private:
  // True when the text has just been made to scroll.
  bool fit() {
    const QSize room = desktop::roomOnScreen(this).size();
    if (room.isEmpty()) return false;
    bool scrolled = false;
    if (!mText && (width() > room.width() || height() > room.height())) scrolled = makeTextScroll();
    if (mText) sizeToRoom(room);
    return scrolled;
  }

  bool makeTextScroll() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !text || grid->indexOf(text) < 0) return false;
    auto* explanation = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (explanation && grid->indexOf(explanation) < 0) explanation = nullptr;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(text), &row, &column, &rows, &columns);
    const int shownHeight = text->height() + (explanation ? explanation->height() : 0);
    grid->removeWidget(text);
    if (explanation) grid->removeWidget(explanation);

    auto* page = new QWidget;
    auto* lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(std::max(0, grid->verticalSpacing()));
    for (QLabel* label : {text, explanation}) {
      if (!label) continue;
      label->setWordWrap(true);
      QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
      policy.setHeightForWidth(true);
      label->setSizePolicy(policy);
      lines->addWidget(label);
    }
    lines->addStretch(1);

    mText = new QScrollArea(this);
    mText->setObjectName(QStringLiteral("tide_msgbox_text"));
    mText->setFrameShape(QFrame::NoFrame);
    mText->setWidgetResizable(true);
    mText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mText->setWidget(page);
    // The text stands on the box's own background, as it did.
    mText->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    mText->setFixedHeight(std::max(1, shownHeight));
    grid->addWidget(mText, row, column, explanation ? 2 : 1, columns);
    return true;
  }

  // The box as wide as the platform made it, or as the screen allows; as
  // tall as its whole text, or as the screen allows.
  void sizeToRoom(const QSize& room) {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    const int boxWidth = std::min(width(), room.width());
    if (width() != boxWidth) setFixedWidth(boxWidth);
    grid->activate();
    // The text's height where the scroll bar takes its part of the width.
    QWidget* page = mText->widget();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mText->verticalScrollBar());
    const int textWidth = std::max(1, mText->width() - bar);
    const int whole = page->hasHeightForWidth() ? page->heightForWidth(textWidth) : page->sizeHint().height();
    // The rest of the box (buttons, margins) around the text as it stands now;
    // the text is kept at least a few lines and the icon tall.
    const int around = grid->totalMinimumSize().height() - mText->minimumHeight();
    const int least = std::max(
        3 * fontMetrics().lineSpacing(),
        iconPixmap().isNull() ? 0 : static_cast<int>(std::ceil(iconPixmap().deviceIndependentSize().height())));
    const int textHeight = std::max(std::min(whole, room.height() - around), std::min(whole, least));
    if (mText->minimumHeight() != textHeight) mText->setFixedHeight(textHeight);
    const QSize size(boxWidth, around + textHeight);
    if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
  }

  // Moves the box (and its frame with it) inside the free area where it reaches past it.
  void keepInside() {
    const QRect room = desktop::roomOnScreen(this);
    if (room.isEmpty()) return;
    const QRect box = geometry();
    const QPoint inside(std::clamp(box.x(), room.left(), std::max(room.left(), room.right() + 1 - box.width())),
                        std::clamp(box.y(), room.top(), std::max(room.top(), room.bottom() + 1 - box.height())));
    if (inside != box.topLeft()) move(pos() + (inside - box.topLeft()));
  }

  QScrollArea* mText = nullptr;
  bool mFramed = false;
};
}  // namespace

int MessageService::show(const MessageRequest& request) {
  if (responder()) return responder()(request);
  FittedMessageBox box(request.parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(request.title);
  box.setText(request.text);
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) makeLongWordsBreakable(label);
  if (!request.explanation.isEmpty()) {
    box.setInformativeText(request.explanation);
    // The explanation may carry text from outside: never read it as markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
      keepLinesWhole(label, request.explanation);
      makeLongWordsBreakable(label);
    }
  }
  box.setIcon(toQt(request.icon));
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < request.buttons.size(); ++i) {
    // A default button that also answers Escape ("OK" alone in spirit) keeps its place as an accepting button.
    const bool rejects = i == request.cancelButton && i != request.defaultButton;
    auto role = rejects ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    buttons.append(box.addButton(request.buttons[i], role));
  }
  if (request.defaultButton >= 0 && request.defaultButton < buttons.size())
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[request.defaultButton]));
  if (request.cancelButton >= 0 && request.cancelButton < buttons.size())
    box.setEscapeButton(buttons[request.cancelButton]);
  box.exec();
  const int index = static_cast<int>(buttons.indexOf(box.clickedButton()));
  return index >= 0 ? index : request.cancelButton;
}

MessageService::Responder MessageService::setResponder(Responder r) {
  Responder previous = std::move(responder());
  responder() = std::move(r);
  return previous;
}

void MessageService::inform(const QString& text, const QString& title, QWidget* parent) {
  MessageRequest r;
  r.title = title;
  r.text = text;
  r.parent = parent;
  show(r);
}

void MessageService::warn(const QString& text, QWidget* parent) {
  MessageRequest r;
  r.title = QStringLiteral("Warning");
  r.text = text;
  r.parent = parent;
  show(r);
}

bool MessageService::confirm(const QString& text, QWidget* parent) {
  MessageRequest r;
  r.title = QStringLiteral("Caution");
  r.text = text;
  r.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
  r.defaultButton = 1;
  r.cancelButton = 1;
  r.icon = MessageIcon::Caution;
  r.parent = parent;
  return show(r) == 0;
}

}  // namespace tide
