/// \file
/// \brief Conversion between 32-bit floats and 16-bit halves.
///
/// The 16-bit format has 1 sign bit, 5 exponent bits (bias 15) and 10
/// mantissa bits, and no infinity or NaN: exponent code 31 holds ordinary
/// numbers up to 131008. Both arrays are contiguous.
#pragma once

#include <cstdint>

#include "export.h"
#include "types.h"

namespace v3id {

/// Converts n floats to halves, rounding to nearest with ties to even.
///
/// Magnitudes from 131040 up, infinities and NaN saturate to sign | 0x7FFF
/// (+-131008). Magnitudes below 2^-14 become denormal halves (bits below the
/// half's reach are dropped before the rounding, so a result may be one unit
/// low), and those up to 2^-25 become +-0, keeping the sign. n = 0 converts nothing. Works in place
/// (out == in): each 2-byte result lands on input bytes already read.
///
/// Families: 3DNow! saturates from 65520 up (0x7FFF where the portable form
/// uses exponent code 31), and the last bit of a denormal result may differ.
V3ID_API Half* Float32To16Array(Half* out, const float* in, uint32_t n);

/// Converts n halves to floats, exactly (every half has an exact float); the
/// same in every family. Exponent code 31 gives ordinary numbers (0x7C00 is
/// 65536). n = 0 converts nothing. Must not be called in place.
V3ID_API float* Float16To32Array(float* out, const Half* in, uint32_t n);

}  // namespace v3id
