#include "platform/core/LocalZone.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tide::zone {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
// The offsets of the tz database never change twice within three days (the
// closest pair, Freetown 1939, lies four days apart), so probing every twelve
// hours finds every change, and a bisection between two probes finds its exact
// second.
constexpr int64_t kProbeStep = 12 * kHour;
// How far one search for the ends of an interval looks each way: a year and
// more, so a zone without summer time is one interval per two years.
constexpr int64_t kSearchReach = 400 * kDay;
// No offset reaches a day and two hours either way (the C library caps them at
// 24:59:59), so the instants that can show a given reading lie within this.
constexpr int64_t kReadingSpan = 26 * kHour;
// Instants farther out than this (some 34,000 years) are asked of the C
// library directly: they are no file's dates, and the search must not overflow.
constexpr int64_t kTableLimit = int64_t{1} << 40;

struct Interval {
  int64_t from = 0;  // first instant with `offset`
  int64_t to = 0;    // first instant after it with another offset
  int64_t offset = 0;
};

bool rawOffset(int64_t instant, int64_t& offset) {
  const time_t t = static_cast<time_t>(instant);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return false;
  offset = local.tm_gmtoff;
  return true;
}

// What names the zone the C library uses: TZ as it stands, or, without TZ,
// the system's zone file (a new file, or the link moved to another, is a new
// zone; the C library reloads it on the same test).
struct Identity {
  bool hasTz = false;
  std::string tz;
  bool fileSeen = false;
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeSec = 0, mtimeNsec = 0;
  int64_t size = 0;
  bool operator==(const Identity&) const = default;
};

Identity currentIdentity() {
  Identity id;
  if (const char* tz = std::getenv("TZ")) {
    id.hasTz = true;
    id.tz = tz;
    return id;
  }
  struct stat st {};
  if (::stat("/etc/localtime", &st) == 0) {
    id.fileSeen = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    id.size = st.st_size;
  }
  return id;
}

int64_t coarseNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The intervals found so far, shared by all threads; each thread keeps the few
// it used last beside it and drops them when the generation moves on.
struct Shared {
  std::mutex mutex;
  std::map<int64_t, Interval> table;  // by `from`; disjoint
  uint64_t version = 0;               // counts the changes of the table
  Identity identity;
  bool identityKnown = false;
  std::atomic<uint64_t> generation{1};
  std::atomic<int64_t> nextCheck{std::numeric_limits<int64_t>::min()};
};

// Never destroyed: a worker may still convert a date while exit() runs the
// static destructors.
Shared& shared() {
  static Shared* s = new Shared;
  return *s;
}

// Under the mutex: a new zone empties the table.
void recheckLocked(Shared& s, bool force) {
  tzset();
  const Identity id = currentIdentity();
  if (force || !s.identityKnown || !(id == s.identity)) {
    s.identity = id;
    s.identityKnown = true;
    s.table.clear();
    ++s.version;
    s.generation.fetch_add(1, std::memory_order_release);
  }
}

// The system's zone may change while the program runs: look at most once a
// second, a file-system call per second instead of one per conversion.
void recheckWhenDue(Shared& s) {
  const int64_t now = coarseNanoseconds();
  int64_t due = s.nextCheck.load(std::memory_order_relaxed);
  if (now < due) return;
  if (!s.nextCheck.compare_exchange_strong(due, now + 1000000000, std::memory_order_relaxed)) return;
  std::lock_guard lock(s.mutex);
  recheckLocked(s, false);
}

// Walking from `t` (which has `offset`) in steps of `step`, either way: the
// first instant at which the offset is no longer `offset`, to the second, or
// one past the last instant probed when there is none within reach.
int64_t changeFrom(int64_t t, int64_t offset, int64_t step) {
  const auto same = [offset](int64_t at) {
    int64_t o = 0;
    return rawOffset(at, o) && o == offset;
  };
  int64_t p = t;
  while ((p > t ? p - t : t - p) < kSearchReach) {
    const int64_t q = p + step;
    if (same(q)) {
      p = q;
      continue;
    }
    int64_t in = p, out = q;  // the change lies between them
    while ((out > in ? out - in : in - out) > 1) {
      const int64_t mid = in + (out - in) / 2;
      (same(mid) ? in : out) = mid;
    }
    return out;
  }
  return p + (step > 0 ? 1 : -1);
}

// Under the mutex: adds an interval, joined with those of the same offset it
// overlaps or touches.
void insertLocked(Shared& s, Interval n) {
  auto it = s.table.upper_bound(n.to);
  while (it != s.table.begin()) {
    auto prev = std::prev(it);
    const Interval& p = prev->second;
    if (p.to < n.from) break;
    if (p.offset == n.offset) {
      n.from = std::min(n.from, p.from);
      n.to = std::max(n.to, p.to);
    } else if (p.to == n.from || p.from == n.to) {
      it = prev;  // a neighbour with another offset stays
      continue;
    }
    it = s.table.erase(prev);
  }
  s.table.emplace(n.from, n);
  ++s.version;
}

// Under the mutex: the known interval holding `t`.
bool knownLocked(const Shared& s, int64_t t, Interval& out) {
  auto it = s.table.upper_bound(t);
  if (it == s.table.begin() || t >= std::prev(it)->second.to) return false;
  out = std::prev(it)->second;
  return true;
}

// Each thread keeps a copy of the table, taken again when the table has grown,
// and the interval it used last: the worker's items mostly lie close together.
struct ThreadCache {
  uint64_t generation = 0;  // of the zone the copy belongs to
  uint64_t version = 0;     // of the table copied
  std::vector<Interval> intervals;
  Interval last{0, 0, 0};
};
thread_local ThreadCache tCache;

bool holds(const Interval& iv, int64_t t) { return iv.from <= t && t < iv.to; }

bool intervalAt(int64_t t, Interval& out) {
  Shared& s = shared();
  recheckWhenDue(s);
  ThreadCache& c = tCache;
  if (c.generation == s.generation.load(std::memory_order_acquire)) {
    if (holds(c.last, t)) {
      out = c.last;
      return true;
    }
    auto it = std::upper_bound(c.intervals.begin(), c.intervals.end(), t,
                               [](int64_t v, const Interval& iv) { return v < iv.from; });
    if (it != c.intervals.begin() && holds(*std::prev(it), t)) {
      out = c.last = *std::prev(it);
      return true;
    }
  }
  std::unique_lock lock(s.mutex);
  uint64_t generation = s.generation.load(std::memory_order_relaxed);
  if (!knownLocked(s, t, out)) {
    // The search runs without the lock: a thread converting dates already
    // known does not wait for it.
    lock.unlock();
    int64_t offset = 0;
    if (!rawOffset(t, offset)) return false;
    const Interval found{changeFrom(t, offset, -kProbeStep) + 1, changeFrom(t, offset, kProbeStep), offset};
    lock.lock();
    if (s.generation.load(std::memory_order_relaxed) != generation) {
      out = found;  // the zone changed meanwhile: used this once, kept nowhere
      return true;
    }
    insertLocked(s, found);
    knownLocked(s, t, out);  // the new interval, or one it joined
  }
  if (c.generation != generation || c.version != s.version) {
    c.intervals.clear();
    c.intervals.reserve(s.table.size());
    for (const auto& [from, iv] : s.table) c.intervals.push_back(iv);
    c.generation = generation;
    c.version = s.version;
  }
  c.last = out;
  return true;
}

bool inTable(int64_t t) { return t > -kTableLimit && t < kTableLimit; }

}  // namespace

bool offsetAt(int64_t instant, int64_t& offset) {
  if (!inTable(instant)) return rawOffset(instant, offset);
  Interval iv;
  if (!intervalAt(instant, iv)) return false;
  offset = iv.offset;
  return true;
}

bool toInstant(int64_t wall, std::optional<int64_t> preferredOffset, int64_t& instant) {
  if (!inTable(wall)) return false;
  // The intervals holding every instant that could show this reading, in order.
  constexpr int kMaxIntervals = 8;
  Interval found[kMaxIntervals];
  int n = 0;
  for (int64_t t = wall - kReadingSpan; n < kMaxIntervals;) {
    if (!intervalAt(t, found[n])) return false;
    t = found[n++].to;
    if (t > wall + kReadingSpan) break;
  }
  // Each interval shows the reading at most once; the first occurrence is the
  // earliest instant, unless the preferred offset names one.
  bool matched = false;
  int64_t first = 0;
  for (int i = 0; i < n; ++i) {
    const int64_t t = wall - found[i].offset;
    if (t < found[i].from || t >= found[i].to) continue;
    if (preferredOffset && found[i].offset == *preferredOffset) {
      instant = t;
      return true;
    }
    if (!matched || t < first) first = t;
    matched = true;
  }
  if (matched) {
    instant = first;
    return true;
  }
  // A reading the clocks skip: at the change the clock jumps from before it
  // to after it. Read with the offset before the change it names an instant
  // just past the change, which shows the reading moved on by the gap.
  for (int i = 0; i + 1 < n; ++i) {
    const int64_t change = found[i + 1].from;
    if (change + found[i].offset <= wall && wall < change + found[i + 1].offset) {
      instant = wall - found[i].offset;
      return true;
    }
  }
  return false;
}

void reload() {
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  recheckLocked(s, true);
  s.nextCheck.store(coarseNanoseconds() + 1000000000, std::memory_order_relaxed);
}

}  // namespace tide::zone
