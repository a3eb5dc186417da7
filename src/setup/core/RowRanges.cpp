/*
 * Keeps a set of rows as sorted ranges that neither overlap nor touch. push is the one place that
 * merges while appending in order. add and addRows take a cheap append path when the new rows
 * start at or after the last range. Otherwise they merge in place or rebuild through combine.
 * combine sweeps the boundaries of two range lists once to unite, subtract or toggle them.
 * rowsRemoved and rowsInserted shift the ranges when the list itself changes.
 */
#include "setup/core/RowRanges.h"

#include <algorithm>

namespace tide {

RowRanges RowRanges::fromRanges(std::vector<Range> ranges) {
  // Sorting by start means push always receives starts in order. Ranges with first > last are
  // dropped.
  std::sort(ranges.begin(), ranges.end());
  RowRanges out;
  out.mRanges.reserve(ranges.size());
  for (const Range& r : ranges)
    if (r.first <= r.second) out.push(r.first, r.second);
  return out;
}

RowRanges RowRanges::fromRows(std::vector<int64_t> rows) {
  std::sort(rows.begin(), rows.end());
  RowRanges out;
  // A duplicate row merges into the last range, because 5 <= 5 + 1.
  for (int64_t r : rows) out.push(r, r);
  return out;
}

bool RowRanges::contains(int64_t row) const {
  // The first range that ends at or after the row is the only one that can hold it.
  const auto it = std::lower_bound(mRanges.begin(), mRanges.end(), row,
                                   [](const Range& r, int64_t value) { return r.second < value; });
  return it != mRanges.end() && it->first <= row;
}

int64_t RowRanges::rowCount() const {
  int64_t n = 0;
  for (const Range& r : mRanges) n += r.second - r.first + 1;
  return n;
}

void RowRanges::clear() {
  mRanges.clear();
  mRanges.shrink_to_fit();
}

void RowRanges::push(int64_t first, int64_t last) {
  // Touching ranges merge: a last range of [3,5] and push(6,8) give [3,8]. max keeps the old end
  // when the new range lies inside the last one.
  if (!mRanges.empty() && first <= mRanges.back().second + 1)
    mRanges.back().second = std::max(mRanges.back().second, last);
  else
    mRanges.emplace_back(first, last);
}

void RowRanges::add(int64_t first, int64_t last) {
  if (first > last) return;
  if (mRanges.empty() || first >= mRanges.back().first) {
    push(first, last);
    return;
  }
  // The ranges that overlap or touch [first, last] become one.
  auto lo = std::lower_bound(mRanges.begin(), mRanges.end(), first,
                             [](const Range& r, int64_t value) { return r.second + 1 < value; });
  auto hi =
      std::upper_bound(lo, mRanges.end(), last, [](int64_t value, const Range& r) { return value + 1 < r.first; });
  if (lo == hi) {
    mRanges.insert(lo, Range(first, last));
    return;
  }
  lo->first = std::min(lo->first, first);
  // Example: [1,2],[4,5],[9,9] with add(3,6) gives lo = [1,2] and hi = [9,9]. lo becomes [1,6],
  // and [4,5] is erased.
  lo->second = std::max((hi - 1)->second, last);
  mRanges.erase(lo + 1, hi);
}

void RowRanges::addRows(std::vector<int64_t> rows) {
  if (rows.empty()) return;
  if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
  // Rows before the last range are turned into a set and united, which is one pass over both sets.
  if (mRanges.empty() || rows.front() >= mRanges.back().first) {
    for (int64_t r : rows) push(r, r);
    return;
  }
  *this = united(fromRows(std::move(rows)));
}

namespace {

// Walks the boundaries of two sets in row order and keeps the stretches where
// `keep(inA, inB)` holds.
template <typename Keep>
std::vector<RowRanges::Range> combine(const std::vector<RowRanges::Range>& a, const std::vector<RowRanges::Range>& b,
                                      Keep keep) {
  std::vector<RowRanges::Range> out;
  out.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  // INT64_MAX stands in for an empty side, so the sweep starts at the smaller first row.
  int64_t pos = std::min(a.empty() ? INT64_MAX : a.front().first, b.empty() ? INT64_MAX : b.front().first);
  while (i < a.size() || j < b.size()) {
    // Skip ranges that end before pos.
    while (i < a.size() && a[i].second < pos) ++i;
    while (j < b.size() && b[j].second < pos) ++j;
    if (i == a.size() && j == b.size()) break;
    const bool inA = i < a.size() && a[i].first <= pos;
    const bool inB = j < b.size() && b[j].first <= pos;
    // The stretch from pos on where neither membership changes.
    int64_t end = INT64_MAX;
    // end is the last row before either set's membership changes: the current range's end when
    // inside it, otherwise the row before the next range starts.
    if (i < a.size()) end = std::min(end, inA ? a[i].second : a[i].first - 1);
    if (j < b.size()) end = std::min(end, inB ? b[j].second : b[j].first - 1);
    if (keep(inA, inB)) {
      // Neighbouring kept stretches are joined. For example, uniting [1,3] with [4,6] yields the
      // stretches [1,3] and [4,6], which become [1,6].
      if (!out.empty() && pos <= out.back().second + 1)
        out.back().second = std::max(out.back().second, end);
      else
        out.emplace_back(pos, end);
    }
    // Stopping here keeps end + 1 from overflowing when a range ends at INT64_MAX.
    if (end == INT64_MAX) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace

RowRanges RowRanges::united(const RowRanges& other) const {
  RowRanges out;
  out.mRanges = combine(mRanges, other.mRanges, [](bool a, bool b) { return a || b; });
  return out;
}

RowRanges RowRanges::without(const RowRanges& other) const {
  RowRanges out;
  out.mRanges = combine(mRanges, other.mRanges, [](bool a, bool b) { return a && !b; });
  return out;
}

RowRanges RowRanges::toggled(const RowRanges& other) const {
  RowRanges out;
  // Example: [1,5] toggled with [3,8] gives [1,2] and [6,8].
  out.mRanges = combine(mRanges, other.mRanges, [](bool a, bool b) { return a != b; });
  return out;
}

void RowRanges::rowsRemoved(int64_t first, int64_t last) {
  if (first > last || mRanges.empty()) return;
  const int64_t gone = last - first + 1;
  RowRanges kept;
  kept.mRanges.reserve(mRanges.size());
  for (const Range& r : mRanges) {
    // The part above the removed rows stays, the part below moves up.
    if (r.first < first) kept.push(r.first, std::min(r.second, first - 1));
    // Example: rowsRemoved(3,5) on [2,7] keeps [2,2] and moves [6,7] up to [3,4]; push merges them
    // into [2,4].
    if (r.second > last) kept.push(std::max(r.first, last + 1) - gone, r.second - gone);
  }
  mRanges = std::move(kept.mRanges);
}

void RowRanges::rowsInserted(int64_t first, int64_t count) {
  if (count <= 0) return;
  std::vector<Range> out;
  out.reserve(mRanges.size() + 1);
  for (const Range& r : mRanges) {
    if (r.second < first) {
      out.push_back(r);
    } else if (r.first >= first) {
      out.emplace_back(r.first + count, r.second + count);
    } else {
      // The new rows split the range; they are not in the set.
      out.emplace_back(r.first, first - 1);
      // Example: rowsInserted(5,2) on [3,8] gives [3,4] and [7,10]; rows 5 and 6 stay outside the
      // set.
      out.emplace_back(first + count, r.second + count);
    }
  }
  mRanges = std::move(out);
}

}  // namespace tide
