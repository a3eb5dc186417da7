// What one item's date conversions cost the date worker: an instant to local
// fields (DateValue::fromUnix) and back (toUnix), for instants close together
// (one month, as a folder of photos) and scattered over thirty years, in a zone
// with summer time and in the system's own zone. Prints nanoseconds per pair.
#include "platform/core/DateValue.h"
#include "platform/core/LocalZone.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace tide;

namespace {

double nanosPerPair(const std::vector<int64_t>& instants, int rounds) {
  int64_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const int64_t t : instants) {
      const DateValue d = DateValue::fromUnix(t, 0);
      int64_t s = 0, ns = 0;
      if (d.toUnix(s, ns)) sink += s - t;
    }
  }
  const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (sink != 0) std::printf("(a conversion did not come back: %lld)\n", static_cast<long long>(sink));
  return elapsed / (static_cast<double>(instants.size()) * rounds);
}

std::vector<int64_t> instants(int64_t from, int64_t span, size_t count) {
  std::vector<int64_t> out;
  uint64_t state = 12345;
  for (size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    out.push_back(from + static_cast<int64_t>((state >> 11) % static_cast<uint64_t>(span)));
  }
  return out;
}

void measure(const char* zoneName) {
  if (zoneName)
    setenv("TZ", zoneName, 1);
  else
    unsetenv("TZ");
  zone::reload();
  const std::vector<int64_t> month = instants(1790000000, 31 * 86400, 100000);
  const std::vector<int64_t> years = instants(1790000000 - 30LL * 365 * 86400, 30LL * 365 * 86400, 100000);
  nanosPerPair(years, 1);  // the first pass builds what the later ones find
  std::printf("%-16s one month: %6.0f ns per item   thirty years: %6.0f ns per item\n",
              zoneName ? zoneName : "(system zone)", nanosPerPair(month, 10), nanosPerPair(years, 10));
}

}  // namespace

int main() {
  measure("Europe/Berlin");
  measure("Pacific/Apia");
  measure(nullptr);
  return 0;
}
