#include "math/runtime/dispatch.h"

namespace v3id::runtime {

// The once-per-process check of the global allocator plugs in here.
void AllocatorConformanceCheck() {}

}  // namespace v3id::runtime
