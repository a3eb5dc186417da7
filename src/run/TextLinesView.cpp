#include "run/TextLinesView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>
#include <algorithm>
#include <climits>
#include <cmath>

namespace tide {
namespace {
constexpr int kMargin = 4;  // between the frame and the text, on every side
}  // namespace

TextLinesView::TextLinesView(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
}

TextLinesView::~TextLinesView() = default;

void TextLinesView::setLines(TextLines lines) {
  lines_ = std::move(lines);
  anchor_ = cursor_ = Pos{};
  shown_.clear();
  shownTop_ = -1;
  verticalScrollBar()->setValue(0);
  updateScrollRange();
  viewport()->update();
}

QString TextLinesView::toPlainText() const {
  QString text;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    text += lines_.line(i);
    text += u'\n';
  }
  return text;
}

qsizetype TextLinesView::firstVisibleLine() const { return verticalScrollBar()->value(); }

QString TextLinesView::selectedText() const {
  const Pos from = std::min(anchor_, cursor_);
  const Pos to = std::max(anchor_, cursor_);
  QString text;
  for (qsizetype i = from.line; i <= to.line && i < lines_.size(); ++i) {
    const QString l = lines_.line(i);
    const int start = i == from.line ? std::min<int>(from.column, static_cast<int>(l.size())) : 0;
    const int end = i == to.line ? std::min<int>(to.column, static_cast<int>(l.size())) : static_cast<int>(l.size());
    text += QStringView(l).mid(start, std::max(0, end - start));
    if (i < to.line) text += u'\n';
  }
  return text;
}

void TextLinesView::selectAll() {
  anchor_ = Pos{};
  cursor_ = Pos{lines_.size(), 0};
  viewport()->update();
}

void TextLinesView::copy() {
  if (!hasSelection()) return;
  QGuiApplication::clipboard()->setText(selectedText());
}

int TextLinesView::textWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

std::unique_ptr<QTextLayout> TextLinesView::layoutLine(qsizetype i, int* height) const {
  auto layout = std::make_unique<QTextLayout>(lines_.line(i), font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  const int width = textWidth();
  qreal y = 0;
  layout->beginLayout();
  for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
    l.setLineWidth(width);
    l.setPosition(QPointF(0, y));
    y += l.height();
  }
  layout->endLayout();
  *height = std::max(1, static_cast<int>(std::ceil(y)));
  return layout;
}

const std::vector<TextLinesView::Shown>& TextLinesView::shown() const {
  const qsizetype top = verticalScrollBar()->value();
  if (top == shownTop_ && textWidth() == shownWidth_ && viewport()->height() == shownHeight_) return shown_;
  shown_.clear();
  shownTop_ = top;
  shownWidth_ = textWidth();
  shownHeight_ = viewport()->height();
  int y = kMargin;
  for (qsizetype i = top; i < lines_.size() && y < shownHeight_; ++i) {
    Shown s;
    s.line = i;
    s.top = y;
    s.layout = layoutLine(i, &s.height);
    y += s.height;
    shown_.push_back(std::move(s));
  }
  return shown_;
}

void TextLinesView::updateScrollRange() {
  // The last top line is the one from which the remaining lines just fit:
  // found by laying out lines from the end, a screenful at most.
  const int room = std::max(1, viewport()->height() - 2 * kMargin);
  qsizetype lastTop = 0;
  int used = 0;
  for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
    int h = 0;
    layoutLine(i, &h);
    used += h;
    if (used > room) {
      lastTop = std::min(i + 1, lines_.size() - 1);
      break;
    }
  }
  const int lineHeight = std::max(1, fontMetrics().lineSpacing());
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, static_cast<int>(std::min<qsizetype>(lastTop, INT_MAX)));
  bar->setPageStep(std::max(1, room / lineHeight));
}

TextLinesView::Pos TextLinesView::hit(const QPoint& p) const {
  const std::vector<Shown>& lines = shown();
  if (lines.empty()) return Pos{lines_.size(), 0};
  if (p.y() < lines.front().top) return Pos{lines.front().line, 0};
  for (const Shown& s : lines) {
    if (p.y() >= s.top + s.height) continue;
    const qreal y = p.y() - s.top;
    for (int k = 0; k < s.layout->lineCount(); ++k) {
      const QTextLine tl = s.layout->lineAt(k);
      if (y < tl.y() + tl.height() || k + 1 == s.layout->lineCount()) return Pos{s.line, tl.xToCursor(p.x() - kMargin)};
    }
  }
  const Shown& last = lines.back();
  return Pos{last.line, static_cast<int>(last.layout->text().size())};
}

void TextLinesView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const Pos from = std::min(anchor_, cursor_);
  const Pos to = std::max(anchor_, cursor_);
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  painter.setPen(palette().color(QPalette::Text));
  for (const Shown& s : shown()) {
    QList<QTextLayout::FormatRange> selections;
    if (from != to && s.line >= from.line && s.line <= to.line) {
      const int length = static_cast<int>(s.layout->text().size());
      const int start = s.line == from.line ? from.column : 0;
      const int end = s.line == to.line ? to.column : length;
      if (end > start) selections.append({start, end - start, selected});
    }
    s.layout->draw(&painter, QPointF(kMargin, s.top), selections);
  }
}

void TextLinesView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void TextLinesView::scrollContentsBy(int, int) { viewport()->update(); }

void TextLinesView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const Pos p = hit(event->position().toPoint());
  cursor_ = p;
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = p;
  selecting_ = true;
  viewport()->update();
}

void TextLinesView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  QPoint p = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls a line at a time.
  QScrollBar* bar = verticalScrollBar();
  if (p.y() < 0) bar->setValue(bar->value() - 1);
  if (p.y() >= viewport()->height()) bar->setValue(bar->value() + 1);
  p.setY(std::clamp(p.y(), 0, viewport()->height() - 1));
  cursor_ = hit(p);
  viewport()->update();
}

void TextLinesView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) selecting_ = false;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextLinesView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The word under the pointer: the run of characters between blanks.
  const Pos p = hit(event->position().toPoint());
  if (p.line >= lines_.size()) return;
  const QString l = lines_.line(p.line);
  int start = std::min<int>(p.column, static_cast<int>(l.size()));
  int end = start;
  while (start > 0 && !l.at(start - 1).isSpace()) --start;
  while (end < l.size() && !l.at(end).isSpace()) ++end;
  anchor_ = Pos{p.line, start};
  cursor_ = Pos{p.line, end};
  viewport()->update();
}

void TextLinesView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
    bar->setValue(bar->minimum());
  } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
    bar->setValue(bar->maximum());
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TextLinesView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("&Copy"));
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(hasSelection());
  connect(copyAction, &QAction::triggered, this, &TextLinesView::copy);
  QAction* all = menu.addAction(tr("Select All"));
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(lines_.size() > 0);
  connect(all, &QAction::triggered, this, &TextLinesView::selectAll);
  menu.exec(event->globalPos());
}

void TextLinesView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TextLinesView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace tide
