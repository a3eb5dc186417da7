#pragma once
// A set of list rows kept as sorted, disjoint, non-touching ranges
// [first, last]. Asking whether a row is in the set costs a binary search over
// the ranges; adding rows past the last range (what a date run does, tick by
// tick) costs only the rows added; other changes cost one pass over the
// ranges at most.
#include <cstdint>
#include <utility>
#include <vector>

namespace tide {

class RowRanges {
public:
  using Range = std::pair<int64_t, int64_t>;

  RowRanges() = default;
  // From ranges in any order, overlapping or not.
  static RowRanges fromRanges(std::vector<Range> ranges);
  // From single rows in any order, duplicates allowed.
  static RowRanges fromRows(std::vector<int64_t> rows);

  bool contains(int64_t row) const;
  bool empty() const { return mRanges.empty(); }
  const std::vector<Range>& ranges() const { return mRanges; }
  int64_t rowCount() const;
  // The first row of the set; -1 when empty.
  int64_t firstRow() const { return mRanges.empty() ? -1 : mRanges.front().first; }

  void clear();
  void add(int64_t first, int64_t last);
  // Adds rows in any order; ascending rows past the last range are appended
  // without touching the ranges already held.
  void addRows(std::vector<int64_t> rows);

  // Set operations, each one pass over both sets.
  RowRanges united(const RowRanges& other) const;
  RowRanges without(const RowRanges& other) const;
  RowRanges toggled(const RowRanges& other) const;  // rows in exactly one of the two

  // The list removed rows [first, last]: they leave the set and the rows
  // below them move up.
  void rowsRemoved(int64_t first, int64_t last);
  // The list gained `count` rows at `first`: rows from there on move down.
  void rowsInserted(int64_t first, int64_t count);

  bool operator==(const RowRanges& other) const { return mRanges == other.mRanges; }

private:
  // Appends a range that starts at or after the last one's start, merging it
  // with the last range when they overlap or touch.
  void push(int64_t first, int64_t last);

  std::vector<Range> mRanges;
};

}  // namespace tide
