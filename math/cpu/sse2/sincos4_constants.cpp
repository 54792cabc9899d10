// The SSE2 family's copy of the SinCos4 constants, apart from the code that
// reads them (see sincos4_sse.h).
#include "math/cpu/sse/sincos4_sse.h"

namespace v3id::cpu::sincos4 {
constinit const Constants kSse2Constants = MakeConstants();
}
