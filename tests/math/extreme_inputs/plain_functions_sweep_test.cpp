// Special values through the operations that are not dispatched (one form
// each): nothing may crash, write outside its output, or trip a sanitizer.
#include <gtest/gtest.h>

#include "v3id/v3id.h"
#include "tests/math/extreme_inputs/sweep.h"

namespace v3id::test::special {
namespace {

template <class F>
void SweepPlain(const char* name, F function) {
    SweepForms<F>(name, {{"portable", function}});
}

#define V3ID_PLAIN_FUNCTIONS(X)                                                                   \
    X(MatrixIdentity)                                                                             \
    X(MatrixLookAtLH)                                                                             \
    X(MatrixLookAtRH)                                                                             \
    X(MatrixPerspectiveLH) X(MatrixPerspectiveRH) X(MatrixPerspectiveFovLH)                       \
        X(MatrixPerspectiveFovRH) X(MatrixPerspectiveOffCenterLH) X(MatrixPerspectiveOffCenterRH) \
            X(MatrixOrthoLH) X(MatrixOrthoRH) X(MatrixOrthoOffCenterLH) X(MatrixOrthoOffCenterRH) \
                X(ColorAdjustSaturation) X(ColorAdjustContrast) X(FresnelTerm) X(PerlinNoise)

// The look-at builders normalise through the table: first with the portable
// form, then with whatever the selection installs.
#define V3ID_PLAIN_TEST(Name)            \
    TEST(SpecialValueSweepPlain, Name) { \
        DispatchInitialize(0);           \
        SweepPlain(#Name, &v3id::Name);  \
        DispatchInitialize(1);           \
        SweepPlain(#Name, &v3id::Name);  \
    }
V3ID_PLAIN_FUNCTIONS(V3ID_PLAIN_TEST)
#undef V3ID_PLAIN_TEST

}  // namespace
}  // namespace v3id::test::special
