// Lane selectors for the shuffles of the AVX forms, as constants: an
// immediate operand must be a constant expression even in an unoptimised
// build, where a call to a constexpr function is not folded.
#pragma once

namespace v3id::cpu::avx {

// kLanes<a, b, c, d>: lane a of the first operand to lane 0, b to lane 1,
// lanes c and d of the second operand to lanes 2 and 3 (in each 128-bit
// half for the eight-lane shuffles). Written in parentheses: in an
// unoptimised build the intrinsics are macros, and the commas would split
// their arguments.
template <int a, int b, int c, int d>
inline constexpr int kLanes = a | (b << 2) | (c << 4) | (d << 6);

}  // namespace v3id::cpu::avx
