#pragma once
// Hands memory that the program has freed back to the system. The C library
// keeps freed blocks for later use; after a large structure is gone (a run's
// million error lines) the process would otherwise stay as large as it was.
namespace tide {

void returnFreedMemory();

}  // namespace tide
