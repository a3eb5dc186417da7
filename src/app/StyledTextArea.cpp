#include "app/StyledTextArea.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace tide {
namespace {

void showFirstLine(QTextEdit* field) {
  QTextCursor start(field->document());
  start.movePosition(QTextCursor::Start);
  field->setTextCursor(start);
  field->verticalScrollBar()->setValue(0);
}

}  // namespace

void ShowMarkup(QTextEdit* field, const QString& text, MarkupKind kind) {
  field->clear();
  const QFont base = field->font();
  QTextCursor cursor(field->document());
  for (const StyledRun& run : RenderMarkup(text, kind)) {
    QTextCharFormat f;
    f.setFontWeight(run.style.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(run.style.italic);
    f.setFontUnderline(run.style.underline);
    f.setFontPointSize(run.style.size > 0 ? run.style.size : base.pointSizeF());
    f.setFontFamilies({run.style.font.isEmpty() ? base.family() : run.style.font});
    // insertText takes the text as it is: nothing in it is read as markup.
    cursor.insertText(run.text, f);
  }
  showFirstLine(field);
}

void ShowPlain(QTextEdit* field, const QString& text) {
  field->setPlainText(text);
  showFirstLine(field);
}

}  // namespace tide
