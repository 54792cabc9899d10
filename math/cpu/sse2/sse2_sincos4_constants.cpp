// The SSE2 family's copy of the SinCos4 constants, apart from the code that
// reads them (see math/cpu/sse/sse_sincos4.h).
#include "math/cpu/sse2/sse2_sincos4.h"

namespace v3id::cpu::sse2 {
constinit const sse::Constants kSinCos4Constants = sse::MakeConstants();
}
