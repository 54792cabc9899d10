// The processor families' own forms, each a list of (slot, function) pairs.
// A list holds only the functions written for that family; where one outcome
// of the selection reuses another family's form (the SSE2 outcome takes
// forms of the SSE family), the selection table in math/runtime says so and
// takes the very same function from that family's list.
#pragma once

#include <span>

#include "math/runtime/forms.h"

namespace v3id::cpu {

std::span<const runtime::FormEntry> X87Forms();
std::span<const runtime::FormEntry> SseForms();
std::span<const runtime::FormEntry> Sse2Forms();         // SSE2's own forms only
std::span<const runtime::FormEntry> Amd3DNowForms();     // the 3DNow! family
std::span<const runtime::FormEntry> Amd3DNowExtForms();  // installed over it with extended 3DNow!
std::span<const runtime::FormEntry> AmdSseForms();       // the SSE array forms of the 3DNow! outcome
// Installed over the SSE-class family when AVX and its register state are
// there: forms with that family's exact results.
std::span<const runtime::FormEntry> AvxForms();
std::span<const runtime::FormEntry> AvxF16cForms();  // when F16C is there too

}  // namespace v3id::cpu
