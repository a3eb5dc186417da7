/*
 * Stores lines as their UTF-8 bytes packed into blocks of 1 MiB, each line recorded as its block,
 * offset and length. A line is read as a view of those bytes in place, and line() and copied()
 * convert that view with shownLine and copiedLine.
 */
#include "run/core/TextLines.h"

#include "platform/core/BidiIsolate.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tide {

TextLines TextLines::fromStringList(const QStringList& lines) {
  TextLines out;
  for (const QString& l : lines) out.append(l);
  return out;
}

void TextLines::append(QStringView line) { appendUtf8(line.toUtf8()); }

void TextLines::appendUtf8(QByteArrayView line) {
  // A line never spans two blocks; one longer than a block gets its own.
  const std::size_t length =
      std::min<std::size_t>(static_cast<std::size_t>(line.size()), std::numeric_limits<uint32_t>::max());
  // Example: a block with 1,048,000 of its 1,048,576 bytes used cannot take a 1,000-byte line, so
  // a new block starts and the last 576 bytes stay unused.
  if (mBlocks.empty() || mBlocks.back().capacity - mBlocks.back().used < length) {
    Block b;
    // A line longer than 1 MiB gets a block of exactly its own length, which is full at once.
    b.capacity = std::max(kBlockSize, length);
    b.data.reset(new char[b.capacity]);
    mBlocks.push_back(std::move(b));
  }
  Block& b = mBlocks.back();
  if (length > 0) std::memcpy(b.data.get() + b.used, line.data(), length);
  mLines.push_back(
      {static_cast<uint32_t>(mBlocks.size() - 1), static_cast<uint32_t>(b.used), static_cast<uint32_t>(length)});
  b.used += length;
}

QByteArrayView TextLines::utf8(qsizetype i) const {
  // An index out of range gives an empty view.
  if (i < 0 || i >= size()) return {};
  const Line& l = mLines[static_cast<std::size_t>(i)];
  return QByteArrayView(mBlocks[l.block].data.get() + l.offset, static_cast<qsizetype>(l.length));
}

QString TextLines::line(qsizetype i) const { return shownLine(utf8(i)); }

QString TextLines::copied(qsizetype i, qsizetype from, qsizetype to) const { return copiedLine(utf8(i), from, to); }

QStringList TextLines::toStringList() const {
  QStringList out;
  out.reserve(size());
  for (qsizetype i = 0; i < size(); ++i) out.append(line(i));
  return out;
}

void TextLines::clear() {
  // Swapping with empty vectors gives their capacity back, which clear() alone would keep.
  std::vector<Block>().swap(mBlocks);
  std::vector<Line>().swap(mLines);
}

}  // namespace tide
