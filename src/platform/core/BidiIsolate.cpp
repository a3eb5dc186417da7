#include "platform/core/BidiIsolate.h"

#include <QChar>

#include <algorithm>
#include <limits>
#include <string_view>

namespace tide {
namespace {

constexpr char16_t kLri = 0x2066;  // LEFT-TO-RIGHT ISOLATE
constexpr char16_t kRli = 0x2067;  // RIGHT-TO-LEFT ISOLATE
constexpr char16_t kFsi = 0x2068;  // FIRST STRONG ISOLATE
constexpr char16_t kPdi = 0x2069;  // POP DIRECTIONAL ISOLATE

// Around a name in a marked line: bytes no UTF-8 text holds, so no name and
// no word can be taken for them.
constexpr char kNameStart = '\xFE';
constexpr char kNameEnd = '\xFF';

bool opensIsolate(char16_t c) { return c == kLri || c == kRli || c == kFsi; }

// A paragraph separator to the bidirectional algorithm: it ends every
// embedding and isolate.
bool endsParagraph(char16_t c) { return QChar::direction(c) == QChar::DirB; }

// Shown as it is, a control character breaks the line (LF, CR, U+0085, the
// line and paragraph separators, VT and FF in some programs), shows as a
// blank (TAB) or as nothing at all.
bool isControl(char16_t c) { return QChar::category(c) == QChar::Other_Control || c == 0x2028 || c == 0x2029; }

bool needsQuoting(QStringView name) {
  if (name.startsWith(u"$'")) return true;
  return std::any_of(name.begin(), name.end(), [](QChar c) { return isControl(c.unicode()); });
}

// How the shell writes the character inside $'...'.
QString escapeOf(char16_t c) {
  switch (c) {
    case 0x07:
      return QStringLiteral("\\a");
    case 0x08:
      return QStringLiteral("\\b");
    case 0x09:
      return QStringLiteral("\\t");
    case 0x0A:
      return QStringLiteral("\\n");
    case 0x0B:
      return QStringLiteral("\\v");
    case 0x0C:
      return QStringLiteral("\\f");
    case 0x0D:
      return QStringLiteral("\\r");
    case 0x1B:
      return QStringLiteral("\\e");
    case u'\\':
      return QStringLiteral("\\\\");
    case u'\'':
      return QStringLiteral("\\'");
    default:
      break;
  }
  // Two hex digits after \x and four after \u, as many as the shell reads.
  const QString hex = QString::number(unsigned(c), 16).toUpper();
  return c < 0x80 ? QStringLiteral("\\x") + hex.rightJustified(2, u'0')
                  : QStringLiteral("\\u") + hex.rightJustified(4, u'0');
}

// Calls show(piece, ours) for the pieces of the name as it is shown, in
// order; `ours` marks a character put in only to show the name, which
// copying leaves out. Everything else is the name (or its quoted form).
template <typename Show>
void showName(QStringView name, Show&& show) {
  if (name.isEmpty()) return;
  const QChar fsi(kFsi), pdi(kPdi), lri(kLri);
  const bool quoted = needsQuoting(name);
  if (quoted) show(u"$'", false);
  bool inPart = false;  // our isolate around a line of the name is open
  qsizetype open = 0;   // the name's own isolates open in it
  qsizetype run = 0;    // the name's characters from here on are not shown yet
  const auto openPart = [&] {
    if (inPart) return;
    show(QStringView(&fsi, 1), true);
    inPart = true;
  };
  const auto showRun = [&](qsizetype to) {
    if (to > run) {
      openPart();
      show(name.mid(run, to - run), false);
    }
    run = to;
  };
  const auto closePart = [&] {
    if (!inPart) return;
    for (; open > 0; --open) show(QStringView(&pdi, 1), true);
    show(QStringView(&pdi, 1), true);
    inPart = false;
  };
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (quoted && (isControl(c) || c == u'\\' || c == u'\'')) {
      showRun(i);
      if (endsParagraph(c)) closePart();
      show(QStringView(&lri, 1), true);
      show(escapeOf(c), false);
      show(QStringView(&pdi, 1), true);
      run = i + 1;
    } else if (opensIsolate(c)) {
      ++open;
    } else if (c == kPdi) {
      if (open > 0) {
        --open;
      } else {
        // Left alone it would close our isolate and let the rest of the
        // name reach the words after it: it closes one of ours instead.
        showRun(i);
        openPart();
        show(QStringView(&fsi, 1), true);
      }
    }
  }
  showRun(name.size());
  closePart();
  if (quoted) show(u"'", false);
}

// Calls show(piece, ours) for the pieces of a marked line as it is shown.
template <typename Show>
void showMarkedLine(QByteArrayView line, Show&& show) {
  const std::string_view text(line.data(), static_cast<std::size_t>(line.size()));
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = std::min(text.find(kNameStart, at), text.size());
    if (start > at) {
      const QString words = QString::fromUtf8(text.data() + at, static_cast<qsizetype>(start - at));
      show(QStringView(words), false);
    }
    if (start == text.size()) break;
    const std::size_t end = std::min(text.find(kNameEnd, start + 1), text.size());
    const QString name = QString::fromUtf8(text.data() + start + 1, static_cast<qsizetype>(end - start - 1));
    showName(name, show);
    at = end + 1;
  }
}

bool holdsNames(QByteArrayView line) {
  return std::string_view(line.data(), static_cast<std::size_t>(line.size())).find(kNameStart) !=
         std::string_view::npos;
}

}  // namespace

QString isolated(QStringView name) {
  QString out;
  out.reserve(name.size() + 2);
  showName(name, [&](QStringView piece, bool) { out += piece; });
  return out;
}

void appendMarkedName(QByteArray& line, QByteArrayView utf8) {
  line += kNameStart;
  if (utf8.isValidUtf8())
    line += utf8;
  else
    line += QString::fromUtf8(utf8).toUtf8();
  line += kNameEnd;
}

void appendMarkedName(QByteArray& line, QStringView name) {
  line += kNameStart;
  line += name.toUtf8();
  line += kNameEnd;
}

QString shownLine(QByteArrayView line) {
  if (!holdsNames(line)) return QString::fromUtf8(line);
  QString out;
  out.reserve(line.size() + 8);
  showMarkedLine(line, [&](QStringView piece, bool) { out += piece; });
  return out;
}

QString copiedLine(QByteArrayView line, qsizetype from, qsizetype to) {
  if (to < 0) to = std::numeric_limits<qsizetype>::max();
  from = std::max<qsizetype>(from, 0);
  if (from >= to) return {};
  if (!holdsNames(line)) return QString::fromUtf8(line).mid(from, to - from);
  QString out;
  qsizetype at = 0;  // where the piece starts in the shown line
  showMarkedLine(line, [&](QStringView piece, bool ours) {
    const qsizetype begin = at;
    at += piece.size();
    if (ours) return;
    const qsizetype first = std::max(begin, from), last = std::min(at, to);
    if (first < last) out += piece.mid(first - begin, last - first);
  });
  return out;
}

}  // namespace tide
