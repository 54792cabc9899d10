// How far each family's projection forms may stray from the portable form,
// for the projection tests. Every other vector operation takes its bounds
// from tests/support/tolerance.h.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id::test {

struct Tolerance {
    uint32_t ulps;
    float absolute;  // for results that cancel to near zero
};

// With a reciprocal or a reciprocal square root. SSE forms use an estimate
// with one Newton-Raphson step (about 22 good bits); the 3DNow! forms use the
// full-precision two-step refinement; the x87 normalisation takes a table
// lookup without refinement, good to 1.5e-6 relative (about 13 ulps).
inline Tolerance ReciprocalTolerance(const std::string& family) {
    if (family == "portable") return {1, 1e-12f};
    if (family == "x87") return {32, 4e-6f};
    if (family == "3dnow" || family == "3dnow_ext") return {4, 4e-6f};
    return {8, 4e-6f};
}

}  // namespace v3id::test
