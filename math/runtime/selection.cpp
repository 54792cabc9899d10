#include "math/runtime/dispatch.h"

namespace v3id::runtime {

// Processor detection and the choice of family plug in here. Until they do,
// the table keeps the portable form in every slot and the state stays base.
void SelectVariants(DispatchTable&) {}

}  // namespace v3id::runtime
