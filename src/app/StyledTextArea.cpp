#include "app/StyledTextArea.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <vector>

namespace tide {
namespace {

// The first piece is filled at once, so a short text is whole when ShowMarkup
// returns and a long one shows its first page; the rest follows in pieces,
// each one event with its layout, so the program answers meanwhile. A piece
// ends after this many characters or this many runs (a run of its own style
// costs about as much as eight characters), whichever comes first: about
// 20 ms on an ordinary machine. Each piece costs a little more as the
// document grows, so pieces cut by the clock would make a slower machine
// build more of them and, in all, do more work.
constexpr qsizetype kFirstPieceChars = 4 * 1024;
constexpr qsizetype kPieceChars = 32 * 1024;
constexpr size_t kPieceRuns = 4 * 1024;
// Qt lays a paragraph out in one go, and a word that does not fit a line is
// measured anew for every line it is broken into: a word longer than this
// gets a zero-width break opportunity, and a paragraph longer than this ends
// at its next break opportunity. Text of ordinary help never meets either.
constexpr qsizetype kLongWord = 256;
constexpr qsizetype kLongParagraph = 8 * 1024;
constexpr QChar kZeroWidthSpace(0x200B);
const QString kFillerName = QStringLiteral("tide-markup-filler");

bool endsParagraph(QChar c) { return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator; }

void showFirstLine(QTextEdit* field) {
  QTextCursor start(field->document());
  start.movePosition(QTextCursor::Start);
  field->setTextCursor(start);
  field->verticalScrollBar()->setValue(0);
}

// Appends the rendered runs to the field's document, piece by piece, each
// piece in one edit block so the document is laid out once per piece. It
// lives as the field's child; deleting the field stops it.
class MarkupFiller : public QObject {
public:
  MarkupFiller(QTextEdit* field, std::vector<StyledRun> runs)
      : QObject(field), mRuns(std::move(runs)), mBase(field->font()), mCursor(field->document()) {
    setObjectName(kFillerName);
    mCursor.movePosition(QTextCursor::End);
  }

  // Fills the first piece now and schedules the rest.
  void start() {
    fill([this] { return mWritten < kFirstPieceChars; });
    scheduleOrFinish();
  }

private:
  void next() {
    const qsizetype end = mWritten + kPieceChars;
    const size_t endRun = mRun + kPieceRuns;
    fill([&] { return mWritten < end && mRun < endRun; });
    scheduleOrFinish();
  }

  void scheduleOrFinish() {
    if (mRun < mRuns.size()) {
      QTimer::singleShot(0, this, [this] { next(); });
      return;
    }
    // Done: nothing is left to find as still filling.
    setParent(nullptr);
    deleteLater();
  }

  // Appends runs while `more` allows it (checked between stretches of text).
  template <class More>
  void fill(More more) {
    mCursor.beginEditBlock();
    while (mRun < mRuns.size() && more()) {
      const StyledRun& run = mRuns[mRun];
      const QTextCharFormat format = formatOf(run.style);
      const QString& text = run.text;
      // One stretch of the run: up to the end of the run or to a place where
      // a break opportunity or a paragraph end goes in.
      qsizetype from = mOffset, at = mOffset;
      enum { None, Break, Paragraph } cut = None;
      for (; at < text.size(); ++at) {
        const QChar c = text[at];
        if (endsParagraph(c)) {
          mWord = mParagraph = 0;
          continue;
        }
        ++mParagraph;
        if (c.isSpace() || c == kZeroWidthSpace) {
          mWord = 0;
          if (mParagraph >= kLongParagraph) {
            ++at;
            cut = Paragraph;
            break;
          }
        } else if (++mWord >= kLongWord) {
          ++at;
          cut = mParagraph >= kLongParagraph ? Paragraph : Break;
          break;
        }
      }
      // insertText takes the text as it is: nothing in it is read as markup.
      mCursor.insertText(text.mid(from, at - from), format);
      mWritten += at - from;
      if (cut == Break) mCursor.insertText(QString(kZeroWidthSpace), format);
      if (cut == Paragraph) mCursor.insertBlock(mCursor.blockFormat(), format);
      if (cut != None) mWord = 0;
      if (cut == Paragraph) mParagraph = 0;
      if (at < text.size()) {
        mOffset = at;
      } else {
        mOffset = 0;
        ++mRun;
      }
    }
    mCursor.endEditBlock();
  }

  QTextCharFormat formatOf(const TextStyle& style) const {
    QTextCharFormat f;
    f.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style.italic);
    f.setFontUnderline(style.underline);
    f.setFontPointSize(style.size > 0 ? style.size : mBase.pointSizeF());
    f.setFontFamilies({style.font.isEmpty() ? mBase.family() : style.font});
    return f;
  }

  std::vector<StyledRun> mRuns;
  const QFont mBase;
  QTextCursor mCursor;
  size_t mRun = 0;         // the run being written
  qsizetype mOffset = 0;   // how much of it is written
  qsizetype mWritten = 0;  // characters written in all
  qsizetype mWord = 0;     // characters since the last break opportunity
  qsizetype mParagraph = 0;
};

void stopFilling(QTextEdit* field) { delete field->findChild<QObject*>(kFillerName, Qt::FindDirectChildrenOnly); }

}  // namespace

void ShowMarkup(QTextEdit* field, const QString& text, MarkupKind kind) {
  stopFilling(field);
  field->clear();
  auto* filler = new MarkupFiller(field, RenderMarkup(text, kind));
  filler->start();
  showFirstLine(field);
}

bool MarkupStillFilling(const QTextEdit* field) {
  return field->findChild<QObject*>(kFillerName, Qt::FindDirectChildrenOnly) != nullptr;
}

void ShowPlain(QTextEdit* field, const QString& text) {
  stopFilling(field);
  field->setPlainText(text);
  showFirstLine(field);
}

}  // namespace tide
