#include "app/core/HelpMarkup.h"

#include "platform/core/TextNumber.h"

#include <QStringList>
#include <cmath>

namespace tide {
namespace {

bool startsWithNoCase(const QString& text, QLatin1StringView prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The number at the start of a tag's value as a whole point size, clamped so
// that no text asks the renderer for an absurd font.
int pointSize(const QString& value) {
  const double v = val(value);
  if (!(v > 0)) return 0;  // also NaN
  if (v >= kMaxMarkupPointSize) return kMaxMarkupPointSize;
  return static_cast<int>(std::trunc(v));
}

// The text between the first two double quotes of a tag's content (to the end
// when the second is missing).
QString tagValue(const QString& content) {
  const qsizetype first = content.indexOf(u'"');
  if (first < 0) return {};
  const qsizetype second = content.indexOf(u'"', first + 1);
  return second < 0 ? content.mid(first + 1) : content.mid(first + 1, second - first - 1);
}

class Renderer {
public:
  explicit Renderer(MarkupKind kind) : mKind(kind) {}

  std::vector<StyledRun> render(const QString& text) {
    tagPass(text);
    if (mKind == MarkupKind::Help) entityPass();
    return runs();
  }

private:
  // Text without its tags, with the style of every character (an index into mStyles).
  void append(QStringView part) {
    if (part.isEmpty()) return;
    if (mStyles.empty() || !(mStyles.back() == mStyle)) mStyles.push_back(mStyle);
    mPlain += part;
    mStyleOf.insert(mStyleOf.end(), static_cast<size_t>(part.size()), static_cast<int>(mStyles.size() - 1));
  }

  void tagPass(const QString& text) {
    qsizetype pos = 0;
    while (pos < text.size()) {
      const qsizetype open = text.indexOf(u'<', pos);
      const qsizetype close = open < 0 ? -1 : text.indexOf(u'>', open + 1);
      if (close < 0) {
        // No tag left (or a "<" never closed): the rest stays as written.
        append(QStringView(text).mid(pos));
        return;
      }
      append(QStringView(text).mid(pos, open - pos));
      applyTag(text.mid(open + 1, close - open - 1));
      pos = close + 1;
    }
  }

  void applyTag(const QString& content) {
    const QStringList fields = content.split(u' ');
    const QString name = fields.value(0).toLower();
    const QString attribute = fields.value(1);
    const bool help = mKind == MarkupKind::Help;
    if (name == u"b")
      mStyle.bold = true;
    else if (name == u"/b")
      mStyle.bold = false;
    else if (name == u"i")
      mStyle.italic = true;
    else if (name == u"/i")
      mStyle.italic = false;
    else if (help && name == u"u")
      mStyle.underline = true;
    else if (help && name == u"/u")
      mStyle.underline = false;
    else if (name == u"font") {
      // "size" is tested before "font"; the credits take any attribute as a size.
      if (!help || startsWithNoCase(attribute, QLatin1StringView("size"))) {
        mSavedSize = mStyle.size;
        mStyle.size = pointSize(tagValue(content));
      } else if (startsWithNoCase(attribute, QLatin1StringView("font"))) {
        mSavedFont = mStyle.font;
        mStyle.font = tagValue(content);
      }
    } else if (name == u"/font") {
      if (!help || startsWithNoCase(attribute, QLatin1StringView("size"))) {
        mStyle.size = mSavedSize;
      } else if (startsWithNoCase(attribute, QLatin1StringView("font"))) {
        mStyle.font = mSavedFont;
      } else {
        mStyle.size = mSavedSize;
        mStyle.font = mSavedFont;
      }
    }
    // Any other name is removed without effect.
  }

  // Whether the entity whose "&" is at amp and whose ";" is at semi is named
  // name: its name is the text up to the first blank or the ";".
  bool entityIs(qsizetype amp, qsizetype semi, QLatin1StringView name) const {
    const qsizetype end = amp + 1 + name.size();
    if (end > semi) return false;
    if (end < semi && mPlain.at(end) != u' ') return false;
    return QStringView(mPlain).mid(amp + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0;
  }

  // "&lt;" and "&gt;" become "<" and ">" in the style of their "&"; every other
  // "&...;" stays as written. Every "&" before a ";" shares that ";", so it is
  // looked for once per ";", not once per "&": a text of many bare "&" stays
  // linear.
  void entityPass() {
    QString out;
    std::vector<int> outStyles;
    out.reserve(mPlain.size());
    outStyles.reserve(mStyleOf.size());
    auto copy = [&](qsizetype from, qsizetype to) {
      out += QStringView(mPlain).mid(from, to - from);
      outStyles.insert(outStyles.end(), mStyleOf.begin() + from, mStyleOf.begin() + to);
    };
    qsizetype pos = 0;
    qsizetype semi = -1;  // the first ";" after the last "&" looked at
    while (true) {
      const qsizetype amp = mPlain.indexOf(u'&', pos);
      if (amp >= 0 && semi <= amp) semi = mPlain.indexOf(u';', amp + 1);
      if (amp < 0 || semi < 0) {
        copy(pos, mPlain.size());
        break;
      }
      copy(pos, amp);
      const bool lt = entityIs(amp, semi, QLatin1StringView("lt"));
      const bool gt = !lt && entityIs(amp, semi, QLatin1StringView("gt"));
      if (lt || gt) {
        out += lt ? u'<' : u'>';
        outStyles.push_back(mStyleOf[static_cast<size_t>(amp)]);
        pos = semi + 1;
      } else {
        out += u'&';
        outStyles.push_back(mStyleOf[static_cast<size_t>(amp)]);
        pos = amp + 1;
      }
    }
    mPlain = std::move(out);
    mStyleOf = std::move(outStyles);
  }

  std::vector<StyledRun> runs() const {
    auto styleAt = [this](qsizetype i) -> const TextStyle& {
      return mStyles[static_cast<size_t>(mStyleOf[static_cast<size_t>(i)])];
    };
    std::vector<StyledRun> result;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= mPlain.size(); ++i) {
      if (i < mPlain.size() && styleAt(i) == styleAt(start)) continue;
      result.push_back(StyledRun{mPlain.mid(start, i - start), styleAt(start)});
      start = i;
    }
    return result;
  }

  MarkupKind mKind;
  TextStyle mStyle;
  int mSavedSize = 0;
  QString mSavedFont;
  std::vector<TextStyle> mStyles;
  QString mPlain;
  std::vector<int> mStyleOf;
};

}  // namespace

std::vector<StyledRun> RenderMarkup(const QString& text, MarkupKind kind) { return Renderer(kind).render(text); }

}  // namespace tide
