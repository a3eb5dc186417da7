// The help text's markup rendered into styled runs, and the About credits'
// reduced form of it.
#include "app/core/HelpMarkup.h"

#include <gtest/gtest.h>
#include <ostream>

namespace tide {

// Lets gtest print a StyledRun when a comparison fails: the text in quotes, a flag for each of
// bold, italic and underline that is set, then the size and the font name. It is defined in
// namespace tide so argument-dependent lookup finds it for tide::StyledRun.
std::ostream& operator<<(std::ostream& os, const StyledRun& r) {
  return os << "{\"" << r.text.toStdString() << "\"" << (r.style.bold ? " b" : "") << (r.style.italic ? " i" : "")
            << (r.style.underline ? " u" : "") << " size " << r.style.size << " font \"" << r.style.font.toStdString()
            << "\"}";
}

namespace test {
namespace {

// Each helper builds an expected style with one field set and every other field at the TextStyle
// defaults. So a run's expected style differs from plain() only in what the markup changed.
TextStyle plain() { return {}; }
TextStyle bold() { return {.bold = true}; }
TextStyle italic() { return {.italic = true}; }
TextStyle underline() { return {.underline = true}; }
TextStyle size(int points) { return {.size = points}; }
// A font run may also carry a size; points defaults to 0, as in plain().
TextStyle font(const char* name, int points = 0) { return {.size = points, .font = QString::fromLatin1(name)}; }

// what names the case in the failure trace, markup is UTF-8 source text, and runs is the full
// expected result in order.
struct Case {
  const char* what;
  const char* markup;
  std::vector<StyledRun> runs;
};

// Renders the markup in the given kind and compares the whole vector of runs at once, so a
// missing, extra or split run fails as surely as a wrong style.
void check(const Case& c, MarkupKind kind) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(RenderMarkup(QString::fromUtf8(c.markup), kind), c.runs);
}

// Neighbouring text left in the same style comes out as one run, e.g. "a<blink>b</blink>c" yields
// the single run "abc". Entities are replaced only after tags are removed, which is how "&l<b>t;"
// becomes "<".
TEST(HelpMarkup, TagsChangeTheStyleFromTheirPlaceOn) {
  const Case cases[] = {
      {"bold, then plain", "a<b>b</b>c", {{"a", plain()}, {"b", bold()}, {"c", plain()}}},
      {"names in capitals", "<B>x</B><I>y</I><U>z</U>", {{"x", bold()}, {"y", italic()}, {"z", underline()}}},
      {"styles stack", "<b><i>x</b>y", {{"x", {.bold = true, .italic = true}}, {"y", italic()}}},
      {"unknown tag removed without effect", "a<blink>b</blink>c", {{"abc", plain()}}},
      {"a stray < swallows everything up to the next >", "1 < 2 and 3 > 2", {{"1  2", plain()}}},
      {"an unclosed < leaves the rest unrendered", "<b>x</b> 1 < 2 <i", {{"x", bold()}, {" 1 < 2 <i", plain()}}},
      {"the rest of an unclosed < keeps the style in force", "<i>x < y", {{"x < y", italic()}}},
      {"entities show a tag as text", "&lt;b&gt;x", {{"<b>x", plain()}}},
      {"entity names in capitals", "&LT;&Gt;", {{"<>", plain()}}},
      {"other entities unchanged", "a &amp; b &nbsp;", {{"a &amp; b &nbsp;", plain()}}},
      {"a bare & before a real entity", "x & y &lt; z;", {{"x & y < z;", plain()}}},
      {"an & without ; ends the entity pass", "&lt; & &gt", {{"< & &gt", plain()}}},
      {"an entity made whole by removing a tag", "&l<b>t;", {{"<", plain()}}},
      {"an entity keeps the style of its &", "<b>&lt;</b>&gt;", {{"<", bold()}, {">", plain()}}},
      {"an entity's name ends at its first blank", "&lt x;a&gt;b&ltx;&gt y z;", {{"<a>b&ltx;>", plain()}}},
      {"many bare & share one ;", "&&&&lt;&;&", {{"&&&<&;&", plain()}}},
      {"empty text", "", {}},
      {"line breaks kept", "a\n<b>b\n</b>", {{"a\n", plain()}, {"b\n", bold()}}},
  };
  // Each case here uses the Help kind, which knows underline and the entities &lt; and &gt;.
  for (const Case& c : cases) check(c, MarkupKind::Help);
}

// One size and one font are saved, not stacks. In the nested case, opening 18 saves 14, so the
// first closing restores 14 and the second closing finds 14 saved again. That is why "c" and "d"
// share one run at size 14.
TEST(HelpMarkup, FontTagsSaveOneSizeAndOneFont) {
  const Case cases[] = {
      {"size and its closing", "<font size=\"14\">a</font size>b", {{"a", size(14)}, {"b", plain()}}},
      {"one saved size, not a stack",
       "<font size=\"14\">a<font size=\"18\">b</font size>c</font size>d",
       {{"a", size(14)}, {"b", size(18)}, {"cd", size(14)}}},
      {"fraction cut", "<font size=\"10.7\">a", {{"a", size(10)}}},
      {"no number gives the default", "<font size=\"big\">a", {{"a", plain()}}},
      {"negative size gives the default", "<font size=\"-5\">a", {{"a", plain()}}},
      {"huge size clamped", "<font size=\"1e300\">a", {{"a", size(kMaxMarkupPointSize)}}},
      {"font name with blanks",
       "<font face=\"x\"><font font=\"DejaVu Sans Mono\">a</font font>b",
       {{"a", font("DejaVu Sans Mono")}, {"b", plain()}}},
      {"closing without attribute restores both",
       "<font size=\"14\"><font font=\"Serif\">a</font>b",
       {{"a", font("Serif", 14)}, {"b", font("", 0)}}},
      {"closing with nothing saved sets the defaults",
       "<font size=\"14\">x</font>y",
       {{"x", size(14)}, {"y", plain()}}},
      {"size tested before font", "<font sizefont=\"9\">a", {{"a", size(9)}}},
      {"only the first attribute counts", "<font size=\"12\" font=\"Serif\">a", {{"a", size(12)}}},
      {"two blanks before the attribute change nothing", "<font  size=\"14\">a", {{"a", plain()}}},
      {"another attribute changes nothing", "<font color=\"14\">a", {{"a", plain()}}},
      {"value without a closing quote", "<font size=\"16>a", {{"a", size(16)}}},
  };
  // The font cases also run in the Help kind; the Credits kind reads font tags differently.
  for (const Case& c : cases) check(c, MarkupKind::Help);
}

// In the Credits kind, underline tags are dropped and entities stay as literal text. Any font tag
// with a quoted number sets the size whatever its attribute name, and any closing font restores
// only the size.
TEST(HelpMarkup, CreditsKnowBoldItalicAndSizeOnly) {
  const Case cases[] = {
      {"underline removed without effect", "<u>a</u>", {{"a", plain()}}},
      {"no entities", "&lt;b&gt;", {{"&lt;b&gt;", plain()}}},
      {"font sets the size whatever the attribute", "<font face=\"10\">a</font>b", {{"a", size(10)}, {"b", plain()}}},
      {"closing font restores only the size",
       "<b><font size=\"10\">a</font face>b",
       {{"a", {.bold = true, .size = 10}}, {"b", bold()}}},
      {"a heading and a body",
       "<b>Author:</b>\n<font size=\"10\">Someone</font>",
       {{"Author:", bold()}, {"\n", plain()}, {"Someone", size(10)}}},
  };
  // Each case here runs in the Credits kind.
  for (const Case& c : cases) check(c, MarkupKind::Credits);
}

}  // namespace
}  // namespace test
}  // namespace tide
