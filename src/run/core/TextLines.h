#pragma once
// Lines of text kept once and compactly: their UTF-8 bytes packed into large
// blocks, with a small record per line. A run's error lines go from the date
// worker to the error-log window in this form; a million of them take about
// their own bytes and 12 more each, where a list of strings would take their
// size twice over plus an allocation per line. A line may keep the names in
// it apart from its words (appendMarkedName in platform/core/BidiIsolate.h):
// line() is then the line as shown, copied() what copying it gives.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

namespace tide {

class TextLines {
public:
  TextLines() = default;
  TextLines(TextLines&&) noexcept = default;
  TextLines& operator=(TextLines&&) noexcept = default;
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  static TextLines fromStringList(const QStringList& lines);

  void append(QStringView line);
  void appendUtf8(QByteArrayView line);

  qsizetype size() const { return static_cast<qsizetype>(mLines.size()); }
  bool empty() const { return mLines.empty(); }
  QByteArrayView utf8(qsizetype i) const;
  // The line as shown.
  QString line(qsizetype i) const;
  // What copying the characters [from, to) of line(i) gives (to < 0: to its end).
  QString copied(qsizetype i, qsizetype from = 0, qsizetype to = -1) const;
  QStringList toStringList() const;
  // Gives every byte back.
  void clear();

private:
  struct Line {
    uint32_t block;
    uint32_t offset;
    uint32_t length;
  };
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };
  static constexpr std::size_t kBlockSize = std::size_t(1) << 20;

  std::vector<Block> mBlocks;
  std::vector<Line> mLines;
};

}  // namespace tide
