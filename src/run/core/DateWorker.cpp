#include "run/core/DateWorker.h"

namespace tide {

void runDateChange(const DateRunSnapshot&, RunState&) {}

}  // namespace tide
