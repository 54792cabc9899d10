// The SSE family's copy of the SinCos4 constants, apart from the code that
// reads them (see sse_sincos4.h).
#include "math/cpu/sse/sse_sincos4.h"

namespace v3id::cpu::sse {
constinit const Constants kSinCos4Constants = MakeConstants();
}
