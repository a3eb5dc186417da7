#pragma once
// A read-only text area over TextLines that lays out only the lines it shows.
// The lines wrap at the area's width; the vertical scroll bar counts lines,
// so a million of them cost no more to open, scroll or resize than a
// screenful. The steps of the arrows, keys and wheel are wrapped rows, so a
// line taller than the area is read row by row like any other text. The user reads, selects (drag, Shift+click,
// double-click for a word, Ctrl+A) and copies (Ctrl+C, the context menu) as in any read-only text; the text holds one
// line per entry, each ending with a line end. Each line reads left to right; the marks that isolate the names in it
// from its words are kept to the screen: what is copied holds the names as they are on disk (a name holding a line
// break in its quoted form, so each entry stays one line).
#include "run/core/TextLines.h"

#include <QAbstractScrollArea>
#include <QTextLayout>
#include <memory>
#include <vector>

namespace tide {

class TextLinesView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TextLinesView(QWidget* parent = nullptr);
  ~TextLinesView() override;

  // Replaces the lines (the old ones are freed), shows the first line and
  // selects nothing.
  void setLines(TextLines lines);
  // Gives the lines up, leaving the area empty: for a caller that frees them elsewhere.
  TextLines takeLines();
  qsizetype lineCount() const { return mLines.size(); }
  QString line(qsizetype i) const { return mLines.line(i); }
  // Line i laid out as it is painted, wrapped at the text's width.
  std::unique_ptr<QTextLayout> layoutOf(qsizetype i) const {
    int height = 0;
    return layoutLine(i, &height);
  }
  // Every line followed by a line end, as copying gives it.
  QString toPlainText() const;
  bool isReadOnly() const { return true; }

  bool hasSelection() const { return mAnchor != mCursor; }
  QString selectedText() const;
  void selectAll();
  // Puts the selected text on the clipboard.
  void copy();
  // The line shown at the top.
  qsizetype firstVisibleLine() const;
  // Its wrapped row shown at the top (0: the line's start).
  int firstVisibleRow() const;
  // Scrolls by wrapped rows (negative: up), as far as the text goes.
  void scrollRows(int rows);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // A place in the text: before the character `column` of `line`; line
  // lineCount() with column 0 is the end, after the last line end.
  struct Pos {
    qsizetype line = 0;
    int column = 0;
    auto operator<=>(const Pos&) const = default;
  };
  struct Shown {
    qsizetype line = 0;
    int top = 0;  // in the viewport
    int height = 0;
    std::unique_ptr<QTextLayout> layout;
  };

  int textWidth() const;
  // Lays out one line at the text width; its height in pixels.
  std::unique_ptr<QTextLayout> layoutLine(qsizetype i, int* height) const;
  // The lines that fill the viewport from the top line on.
  const std::vector<Shown>& shown() const;
  void updateScrollRange();
  Pos hit(const QPoint& viewportPoint) const;
  // The number of wrapped rows of line i at the text width.
  int rowCount(qsizetype i) const;
  // The scroll bar's steps and pages, taken as wrapped rows.
  void onScrollAction(int action);
  // Shows line `line` from its wrapped row `row` at the top.
  void scrollTo(qsizetype line, int row);

  // The wrapped row of line mRowLine at the top while that line is the top
  // line; any other top line shows from its start.
  qsizetype mRowLine = -1;
  int mTopRow = 0;
  // The row of the scroll bar's last line from which the rest of the text fits.
  int mLastTopRow = 0;
  int mWheelRemainder = 0;  // a wheel's eighths of a degree not yet a row

  TextLines mLines;
  Pos mAnchor;
  Pos mCursor;
  bool mSelecting = false;
  mutable std::vector<Shown> mShown;
  mutable qsizetype mShownTop = -1;
  mutable int mShownAskedRow = -1;
  mutable int mShownWidth = -1;
  mutable int mShownHeight = -1;
};

}  // namespace tide
