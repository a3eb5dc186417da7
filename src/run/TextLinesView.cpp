#include "run/TextLinesView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>
#include <QWheelEvent>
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
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(1);
  connect(bar, &QAbstractSlider::actionTriggered, this, &TextLinesView::onScrollAction);
  // A line reached by dragging the bar or by Home shows from its start.
  connect(bar, &QAbstractSlider::valueChanged, this, [this](int value) {
    if (value != mRowLine) mRowLine = -1;
  });
  // The wheel over the bar steps rows like the wheel over the text.
  bar->installEventFilter(this);
}

TextLinesView::~TextLinesView() = default;

void TextLinesView::setLines(TextLines lines) {
  mLines = std::move(lines);
  mAnchor = mCursor = Pos{};
  mShown.clear();
  mShownTop = -1;
  mRowLine = -1;
  verticalScrollBar()->setValue(0);
  updateScrollRange();
  viewport()->update();
}

TextLines TextLinesView::takeLines() {
  TextLines taken = std::move(mLines);
  setLines(TextLines());
  return taken;
}

QString TextLinesView::toPlainText() const {
  QString text;
  for (qsizetype i = 0; i < mLines.size(); ++i) {
    text += mLines.copied(i);
    text += u'\n';
  }
  return text;
}

qsizetype TextLinesView::firstVisibleLine() const { return verticalScrollBar()->value(); }

int TextLinesView::firstVisibleRow() const {
  const int value = verticalScrollBar()->value();
  if (value != mRowLine || mTopRow <= 0) return 0;
  // Limited to what the end allows and to the rows the line has at the
  // current width, which a resize may have made fewer.
  int row = mTopRow;
  if (value >= verticalScrollBar()->maximum()) row = std::min(row, mLastTopRow);
  return std::clamp(row, 0, rowCount(value) - 1);
}

int TextLinesView::rowCount(qsizetype i) const {
  if (i < 0 || i >= mLines.size()) return 1;
  int height = 0;
  return std::max(1, layoutLine(i, &height)->lineCount());
}

void TextLinesView::scrollTo(qsizetype line, int row) {
  QScrollBar* bar = verticalScrollBar();
  line = std::clamp<qsizetype>(line, bar->minimum(), bar->maximum());
  mRowLine = line;
  mTopRow = std::max(0, row);
  if (bar->value() != line) bar->setValue(static_cast<int>(line));
  viewport()->update();
}

void TextLinesView::scrollRows(int rows) {
  const QScrollBar* bar = verticalScrollBar();
  const qsizetype last = bar->maximum();
  qsizetype line = bar->value();
  int row = firstVisibleRow();
  // Each step lays out at most the line it crosses: a page costs a screenful.
  while (rows > 0) {
    const int limit = line >= last ? mLastTopRow : rowCount(line) - 1;
    if (row < limit) {
      const int take = std::min(rows, limit - row);
      row += take;
      rows -= take;
    } else if (line < last) {
      ++line;
      row = 0;
      --rows;
    } else {
      break;
    }
  }
  while (rows < 0) {
    if (row > 0) {
      const int take = std::min(-rows, row);
      row -= take;
      rows += take;
    } else if (line > 0) {
      --line;
      row = rowCount(line) - 1;
      ++rows;
    } else {
      break;
    }
  }
  scrollTo(line, row);
}

void TextLinesView::onScrollAction(int action) {
  QScrollBar* bar = verticalScrollBar();
  int rows = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      rows = 1;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      rows = -1;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      rows = bar->pageStep();
      break;
    case QAbstractSlider::SliderPageStepSub:
      rows = -bar->pageStep();
      break;
    case QAbstractSlider::SliderToMaximum:
      scrollTo(bar->maximum(), mLastTopRow);
      return;
    default:
      return;  // drags and jumps go to a line's start
  }
  scrollRows(rows);
  // The bar has moved its slider a line already; the rows stepped above hold.
  bar->setSliderPosition(bar->value());
}

void TextLinesView::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() == 0) {
    event->ignore();
    return;
  }
  // One notch (120 eighths of a degree) is the desktop's number of rows.
  mWheelRemainder += event->angleDelta().y();
  const int notches = mWheelRemainder / 120;
  mWheelRemainder -= notches * 120;
  const int rowsPerNotch = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
                               ? verticalScrollBar()->pageStep()
                               : QApplication::wheelScrollLines();
  scrollRows(-notches * rowsPerNotch);
  event->accept();
}

bool TextLinesView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

QString TextLinesView::selectedText() const {
  const Pos from = std::min(mAnchor, mCursor);
  const Pos to = std::max(mAnchor, mCursor);
  QString text;
  for (qsizetype i = from.line; i <= to.line && i < mLines.size(); ++i) {
    const QString l = mLines.line(i);
    const int start = i == from.line ? std::min<int>(from.column, static_cast<int>(l.size())) : 0;
    const int end = i == to.line ? std::min<int>(to.column, static_cast<int>(l.size())) : static_cast<int>(l.size());
    text += mLines.copied(i, start, std::max(start, end));
    if (i < to.line) text += u'\n';
  }
  return text;
}

void TextLinesView::selectAll() {
  mAnchor = Pos{};
  mCursor = Pos{mLines.size(), 0};
  viewport()->update();
}

void TextLinesView::copy() {
  if (!hasSelection()) return;
  QGuiApplication::clipboard()->setText(selectedText());
}

int TextLinesView::textWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

std::unique_ptr<QTextLayout> TextLinesView::layoutLine(qsizetype i, int* height) const {
  auto layout = std::make_unique<QTextLayout>(mLines.line(i), font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Every line reads left to right, whatever script a name at its start is
  // in: the program's words come first in each line's sense. The names in it
  // are isolated from those words, so they show as they are.
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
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
  // The row asked for, not yet limited to the rows the top line has: the
  // limit lays that line out, which a paint that finds nothing changed (a
  // selection drawn, the focus moved) does without.
  const int askedRow = top == mRowLine ? mTopRow : 0;
  if (top == mShownTop && askedRow == mShownAskedRow && textWidth() == mShownWidth &&
      viewport()->height() == mShownHeight)
    return mShown;
  const int row = firstVisibleRow();
  mShown.clear();
  mShownTop = top;
  mShownAskedRow = askedRow;
  mShownWidth = textWidth();
  mShownHeight = viewport()->height();
  int y = kMargin;
  for (qsizetype i = top; i < mLines.size() && y < mShownHeight; ++i) {
    Shown s;
    s.line = i;
    s.layout = layoutLine(i, &s.height);
    // The top line's rows above the shown one lie above the area.
    if (i == top && row > 0 && row < s.layout->lineCount())
      y -= static_cast<int>(std::floor(s.layout->lineAt(row).y()));
    s.top = y;
    y += s.height;
    mShown.push_back(std::move(s));
  }
  return mShown;
}

void TextLinesView::updateScrollRange() {
  // The last top line is the one from which the remaining lines just fit:
  // found by laying out lines from the end, a screenful at most.
  // When that line does not fit whole, the last top is the first of its
  // wrapped rows from which the rest does.
  const int room = std::max(1, viewport()->height() - 2 * kMargin);
  qsizetype lastTop = 0;
  int lastRow = 0;
  int used = 0;
  for (qsizetype i = mLines.size() - 1; i >= 0; --i) {
    int h = 0;
    const std::unique_ptr<QTextLayout> layout = layoutLine(i, &h);
    if (used + h > room) {
      const int rows = layout->lineCount();
      int row = 0;
      while (row < rows && used + h - static_cast<int>(std::floor(layout->lineAt(row).y())) > room) ++row;
      if (row < rows) {
        lastTop = i;
        lastRow = row;
      } else if (i + 1 < mLines.size()) {
        lastTop = i + 1;
      } else {
        lastTop = i;  // not even the last row fits: it is shown from its top
        lastRow = std::max(0, rows - 1);
      }
      break;
    }
    used += h;
  }
  mLastTopRow = lastRow;
  mShownTop = -1;  // the limits of the top row may have moved
  const int lineHeight = std::max(1, fontMetrics().lineSpacing());
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, static_cast<int>(std::min<qsizetype>(lastTop, INT_MAX)));
  bar->setPageStep(std::max(1, room / lineHeight));
}

TextLinesView::Pos TextLinesView::hit(const QPoint& point) const {
  const std::vector<Shown>& lines = shown();
  if (lines.empty()) return Pos{mLines.size(), 0};
  // Rows scrolled above the area are not under the top margin.
  QPoint p = point;
  if (lines.front().top < kMargin) p.setY(std::max(p.y(), kMargin));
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
  const Pos from = std::min(mAnchor, mCursor);
  const Pos to = std::max(mAnchor, mCursor);
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  painter.setPen(palette().color(QPalette::Text));
  // A row scrolled above the area stays out of its top margin.
  painter.setClipRect(QRect(0, kMargin, viewport()->width(), viewport()->height() - kMargin));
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
  mCursor = p;
  if (!(event->modifiers() & Qt::ShiftModifier)) mAnchor = p;
  mSelecting = true;
  viewport()->update();
}

void TextLinesView::mouseMoveEvent(QMouseEvent* event) {
  if (!mSelecting) return;
  QPoint p = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls a row at a time.
  if (p.y() < 0) scrollRows(-1);
  if (p.y() >= viewport()->height()) scrollRows(1);
  p.setY(std::clamp(p.y(), 0, viewport()->height() - 1));
  mCursor = hit(p);
  viewport()->update();
}

void TextLinesView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mSelecting = false;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextLinesView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The word under the pointer: the run of characters between blanks.
  const Pos p = hit(event->position().toPoint());
  if (p.line >= mLines.size()) return;
  const QString l = mLines.line(p.line);
  int start = std::min<int>(p.column, static_cast<int>(l.size()));
  int end = start;
  while (start > 0 && !l.at(start - 1).isSpace()) --start;
  while (end < l.size() && !l.at(end).isSpace()) ++end;
  mAnchor = Pos{p.line, start};
  mCursor = Pos{p.line, end};
  viewport()->update();
}

void TextLinesView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
    scrollTo(bar->minimum(), 0);
  } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
    scrollTo(bar->maximum(), mLastTopRow);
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
  all->setEnabled(mLines.size() > 0);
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
