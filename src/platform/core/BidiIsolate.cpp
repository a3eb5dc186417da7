#include "platform/core/BidiIsolate.h"

#include <QChar>

#include <algorithm>

namespace tide {
namespace {

constexpr char16_t kLri = 0x2066;  // LEFT-TO-RIGHT ISOLATE
constexpr char16_t kRli = 0x2067;  // RIGHT-TO-LEFT ISOLATE
constexpr char16_t kFsi = 0x2068;  // FIRST STRONG ISOLATE
constexpr char16_t kPdi = 0x2069;  // POP DIRECTIONAL ISOLATE

bool opensIsolate(char16_t c) { return c == kLri || c == kRli || c == kFsi; }

// A paragraph separator to the bidirectional algorithm: it ends every
// embedding and isolate, ours included.
bool endsParagraph(char16_t c) { return QChar::direction(c) == QChar::DirB; }

// One line of a name between our marks. A closing mark of its own with
// nothing of its own open would close ours; an isolate of its own left open
// would take our closing mark. Embeddings and overrides need nothing: the
// closing mark of an isolate ends every one opened inside it.
void appendLine(QString& out, QStringView line) {
  out += QChar(kFsi);
  qsizetype open = 0;
  for (const QChar c : line) {
    if (opensIsolate(c.unicode())) {
      ++open;
    } else if (c.unicode() == kPdi) {
      if (open == 0) continue;
      --open;
    }
    out += c;
  }
  out += QString(open, QChar(kPdi));
  out += QChar(kPdi);
}

// Whether UTF-8 text holds nothing isolated() must look at: no paragraph
// separator (LF, CR, U+001C to U+001E, U+0085, U+2029) and no isolate mark
// (U+2066 to U+2069). Most names do not, and go through byte for byte.
bool plainForIsolation(QByteArrayView utf8) {
  const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
  const qsizetype n = utf8.size();
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char c = b[i];
    if (c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E)) return false;
    if (c == 0xC2 && i + 1 < n && b[i + 1] == 0x85) return false;
    if (c == 0xE2 && i + 2 < n) {
      if (b[i + 1] == 0x80 && b[i + 2] == 0xA9) return false;
      if (b[i + 1] == 0x81 && b[i + 2] >= 0xA6 && b[i + 2] <= 0xA9) return false;
    }
  }
  return true;
}

}  // namespace

QString isolated(QStringView name) {
  QString out;
  out.reserve(name.size() + 2);
  qsizetype start = 0;
  for (qsizetype i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !endsParagraph(name[i].unicode())) continue;
    if (i > start) appendLine(out, name.mid(start, i - start));
    if (i < name.size()) out += name[i];
    start = i + 1;
  }
  return out;
}

void appendIsolated(QByteArray& out, QByteArrayView utf8) {
  if (utf8.isEmpty()) return;
  if (!plainForIsolation(utf8)) {
    out += isolated(QString::fromUtf8(utf8)).toUtf8();
    return;
  }
  out += "\xE2\x81\xA8";
  out += utf8;
  out += "\xE2\x81\xA9";
}

QString withoutIsolation(QStringView text, qsizetype from, qsizetype to) {
  if (to < 0 || to > text.size()) to = text.size();
  from = std::clamp<qsizetype>(from, 0, to);
  QString out;
  out.reserve(to - from);
  qsizetype depth = 0;
  bool ours = false;  // the outermost isolate open is one of ours
  for (qsizetype i = 0; i < to; ++i) {
    const char16_t c = text[i].unicode();
    bool mark = false;
    if (endsParagraph(c)) {
      depth = 0;
    } else if (opensIsolate(c)) {
      if (depth == 0) {
        ours = c == kFsi;
        mark = ours;
      }
      ++depth;
    } else if (c == kPdi && depth > 0) {
      --depth;
      mark = depth == 0 && ours;
    }
    if (i >= from && !mark) out += text[i];
  }
  return out;
}

}  // namespace tide
