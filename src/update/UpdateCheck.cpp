#include "update/UpdateCheck.h"

namespace tide::AboutModule {

void CheckUpdate(bool /*reportNewOnly*/) {}

}  // namespace tide::AboutModule
