#include "math/v3id.h"

namespace v3id {

// Forwarding to the Direct3D runtime's switch plugs in here.
void DebugMute(uint32_t) {}

}  // namespace v3id
