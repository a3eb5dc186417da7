#include "platform/core/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tide {

void returnFreedMemory() {
#if defined(__GLIBC__)
  // Every arena, the worker threads' too: whole free pages go back.
  ::malloc_trim(0);
#endif
}

}  // namespace tide
