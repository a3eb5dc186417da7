#pragma once
// The help text's small tag markup, turned into styled runs.
//
// A tag runs from "<" to the first ">" after it and is always removed. Its
// content splits at single blanks: the first field is the name, the second the
// attribute; its value is the text between the first two double quotes. Each
// known tag changes one style from its place to the end of the text. Then
// "&lt;" and "&gt;" become "<" and ">" (never read as tags). Names are matched
// without regard to letter case. The credits of the About window use a
// reduced form: bold, italic and size only, no entities.
//
// The runs are built here, never by handing the text to something that
// guesses HTML.
#include <QString>
#include <vector>

namespace tide {

struct TextStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int size = 0;  // points; 0 stands for the field's default size
  QString font;  // empty stands for the field's default font
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct StyledRun {
  QString text;
  TextStyle style;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

enum class MarkupKind {
  Help,     // bold, italic, underline, size and font, entities
  Credits,  // bold, italic and size only; "u" is removed without effect; no entities
};

// Sizes in markup are clamped to this range before use (0 keeps the default).
inline constexpr int kMaxMarkupPointSize = 288;

// The text rendered into runs; adjacent runs always differ in style, and no
// run is empty.
std::vector<StyledRun> RenderMarkup(const QString& text, MarkupKind kind);

}  // namespace tide
