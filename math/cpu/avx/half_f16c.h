// The library's half-float conversions through the processor's F16C
// converters, eight elements at a time. The converters implement IEEE half,
// which differs from the library's format at the top of the range (IEEE has
// infinity and NaN where the library has ordinary numbers up to 131008) and,
// when narrowing, in the last bit of some denormals; a block where that can
// matter is converted again exactly. Every result is bit for bit the
// portable form's, on arrays of any length and overlap.
//
// Callers must have checked that the processor has AVX and F16C and that the
// operating system saves the YMM registers.
#pragma once

#include <cstdint>

#include "v3id/types.h"

namespace v3id::cpu::avx {

// May run in place (out == in), as the portable form.
Half* Float32To16Array(Half* out, const float* in, uint32_t n);

// Must not run in place; overlapping arrays give the portable form's results.
float* Float16To32Array(float* out, const Half* in, uint32_t n);

}  // namespace v3id::cpu::avx
