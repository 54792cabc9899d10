// Table-driven reciprocal square root: one lookup and one multiply-add
// instead of a square root and a division.
#pragma once

#include <array>
#include <cstdint>

namespace v3id::cpu::x87 {

// One straight line y = slope * m + intercept approximating 1/sqrt(m) over a
// segment of m. Entries 0..255 cover [0.5, 1) in steps of 1/512, entries
// 256..511 cover [1, 2) in steps of 1/256. Each line passes through its
// segment's left end point: with lo, hi the segment's ends and ylo, yhi their
// correctly rounded reciprocal square roots, slope = (yhi - ylo) / (hi - lo)
// and intercept = ylo - slope * lo, every step rounded to single precision.
struct InvSqrtSegment {
    float slope;
    float intercept;
};

using InvSqrtTableType = std::array<InvSqrtSegment, 512>;

// Built once, on first use, and never changed.
const InvSqrtTableType& InvSqrtTable();

// 1/sqrt(x) for a positive normal x, with a relative error below 1.5e-6. The
// result is left in extended precision (on x86 the x87's 64-bit mantissa):
// callers that multiply by it round only once, at their own stores. Zero,
// denormal, infinite and NaN arguments are outside its domain; callers handle
// them first.
long double InvSqrtLookupExtended(float x);

// The same lookup rounded to single precision.
float InvSqrtLookup(float x);

}  // namespace v3id::cpu::x87
