#include "setup/core/RowRanges.h"

#include <algorithm>

namespace tide {

RowRanges RowRanges::fromRanges(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end());
  RowRanges out;
  out.ranges_.reserve(ranges.size());
  for (const Range& r : ranges)
    if (r.first <= r.second) out.push(r.first, r.second);
  return out;
}

RowRanges RowRanges::fromRows(std::vector<int64_t> rows) {
  std::sort(rows.begin(), rows.end());
  RowRanges out;
  for (int64_t r : rows) out.push(r, r);
  return out;
}

bool RowRanges::contains(int64_t row) const {
  // The first range that ends at or after the row is the only one that can hold it.
  const auto it = std::lower_bound(ranges_.begin(), ranges_.end(), row,
                                   [](const Range& r, int64_t value) { return r.second < value; });
  return it != ranges_.end() && it->first <= row;
}

int64_t RowRanges::rowCount() const {
  int64_t n = 0;
  for (const Range& r : ranges_) n += r.second - r.first + 1;
  return n;
}

void RowRanges::clear() {
  ranges_.clear();
  ranges_.shrink_to_fit();
}

void RowRanges::push(int64_t first, int64_t last) {
  if (!ranges_.empty() && first <= ranges_.back().second + 1)
    ranges_.back().second = std::max(ranges_.back().second, last);
  else
    ranges_.emplace_back(first, last);
}

void RowRanges::add(int64_t first, int64_t last) {
  if (first > last) return;
  if (ranges_.empty() || first >= ranges_.back().first) {
    push(first, last);
    return;
  }
  // The ranges that overlap or touch [first, last] become one.
  auto lo = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                             [](const Range& r, int64_t value) { return r.second + 1 < value; });
  auto hi =
      std::upper_bound(lo, ranges_.end(), last, [](int64_t value, const Range& r) { return value + 1 < r.first; });
  if (lo == hi) {
    ranges_.insert(lo, Range(first, last));
    return;
  }
  lo->first = std::min(lo->first, first);
  lo->second = std::max((hi - 1)->second, last);
  ranges_.erase(lo + 1, hi);
}

void RowRanges::addRows(std::vector<int64_t> rows) {
  if (rows.empty()) return;
  if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
  if (ranges_.empty() || rows.front() >= ranges_.back().first) {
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
    if (i < a.size()) end = std::min(end, inA ? a[i].second : a[i].first - 1);
    if (j < b.size()) end = std::min(end, inB ? b[j].second : b[j].first - 1);
    if (keep(inA, inB)) {
      if (!out.empty() && pos <= out.back().second + 1)
        out.back().second = std::max(out.back().second, end);
      else
        out.emplace_back(pos, end);
    }
    if (end == INT64_MAX) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace

RowRanges RowRanges::united(const RowRanges& other) const {
  RowRanges out;
  out.ranges_ = combine(ranges_, other.ranges_, [](bool a, bool b) { return a || b; });
  return out;
}

RowRanges RowRanges::without(const RowRanges& other) const {
  RowRanges out;
  out.ranges_ = combine(ranges_, other.ranges_, [](bool a, bool b) { return a && !b; });
  return out;
}

RowRanges RowRanges::toggled(const RowRanges& other) const {
  RowRanges out;
  out.ranges_ = combine(ranges_, other.ranges_, [](bool a, bool b) { return a != b; });
  return out;
}

void RowRanges::rowsRemoved(int64_t first, int64_t last) {
  if (first > last || ranges_.empty()) return;
  const int64_t gone = last - first + 1;
  RowRanges kept;
  kept.ranges_.reserve(ranges_.size());
  for (const Range& r : ranges_) {
    // The part above the removed rows stays, the part below moves up.
    if (r.first < first) kept.push(r.first, std::min(r.second, first - 1));
    if (r.second > last) kept.push(std::max(r.first, last + 1) - gone, r.second - gone);
  }
  ranges_ = std::move(kept.ranges_);
}

void RowRanges::rowsInserted(int64_t first, int64_t count) {
  if (count <= 0) return;
  std::vector<Range> out;
  out.reserve(ranges_.size() + 1);
  for (const Range& r : ranges_) {
    if (r.second < first) {
      out.push_back(r);
    } else if (r.first >= first) {
      out.emplace_back(r.first + count, r.second + count);
    } else {
      // The new rows split the range; they are not in the set.
      out.emplace_back(r.first, first - 1);
      out.emplace_back(first + count, r.second + count);
    }
  }
  ranges_ = std::move(out);
}

}  // namespace tide
