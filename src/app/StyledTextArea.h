#pragma once
// Fills a read-only text area with markup rendered into styled runs (see
// app/core/HelpMarkup.h), or with the text as written.
#include "app/core/HelpMarkup.h"

class QTextEdit;

namespace tide {

// Size 0 and the empty font name take the field's own font. Afterwards the
// field shows its first line and nothing is selected.
void ShowMarkup(QTextEdit* field, const QString& text, MarkupKind kind);
// The text as written, tags and all, in the field's own font.
void ShowPlain(QTextEdit* field, const QString& text);

}  // namespace tide
