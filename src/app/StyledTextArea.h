#pragma once
// Fills a read-only text area with markup rendered into styled runs (see
// app/core/HelpMarkup.h), or with the text as written.
#include "app/core/HelpMarkup.h"

class QTextEdit;

namespace tide {

// Size 0 and the empty font name take the field's own font. Afterwards the
// field shows its first line and nothing is selected. The styled text is
// built in one pass; a long text is there at once up to its first 4 Ki
// characters and gets the rest in short pieces from the event loop, so the
// program keeps answering (MarkupStillFilling tells when it is whole). A word
// or paragraph far longer than any of ordinary text gets break opportunities
// or paragraph ends, since laying out such a word costs its length per line.
void ShowMarkup(QTextEdit* field, const QString& text, MarkupKind kind);
// True while ShowMarkup is still adding text to the field.
bool MarkupStillFilling(const QTextEdit* field);
// The text as written, tags and all, in the field's own font.
void ShowPlain(QTextEdit* field, const QString& text);

}  // namespace tide
