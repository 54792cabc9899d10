// The SSE-class yaw-pitch-roll quaternion takes its sines and cosines from
// its family's own kernel, inline on registers.
#include <gtest/gtest.h>

#include <numbers>

#include "math/cpu/sse/sse_sincos4.h"
#include "math/cpu/sse2/sse2_sincos4.h"
#include "tests/math/cpu/sse/sse_class.h"
#include "tests/support/form_test.h"
#include "tests/support/ulp.h"

namespace v3id::test::sse_class {
namespace {

using YawPitchRollOnSseClass = FormTest<SlotId::QuaternionRotationYawPitchRoll>;

// The result must be the kernel's own values combined by the half-angle
// formula, product by product in single precision, bit for bit.
TEST_P(YawPitchRollOnSseClass, IsTheKernelsValuesInTheFormula) {
    using Kernel = void (*)(const float*, float*, float*);
    const Kernel kernel = family() == "sse" ? Kernel{&cpu::sse::SinCos4Sse}
                                            : Kernel{&cpu::sse2::SinCos4Sse2};
    Random rng;
    for (int trial = 0; trial < 500; ++trial) {
        // A few exact quadrant edges among random angles, of either sign.
        const float pi = std::numbers::pi_v<float>;
        const float yaw = trial == 0 ? pi : rng.Uniform(-40, 40);
        const float pitch = trial == 1 ? -pi : rng.Uniform(-40, 40);
        const float roll = trial == 2 ? 2 * pi : rng.Uniform(-40, 40);
        alignas(16) const float half[4] = {roll * 0.5f, pitch * 0.5f, yaw * 0.5f, 0.0f};
        alignas(16) float s[4], c[4];
        kernel(half, s, c);
        // One rounding per step, also where floats live in wider registers.
        auto product = [](float a, float b, float c) {
            const float ab = a * b;
            const float abc = ab * c;
            return abc;
        };
        const float sr = s[0], sp = s[1], sy = s[2], cr = c[0], cp = c[1], cy = c[2];
        const float x1 = product(cy, sp, cr), x2 = product(sy, cp, sr);
        const float y1 = product(sy, cp, cr), y2 = product(cy, sp, sr);
        const float z1 = product(cy, cp, sr), z2 = product(sy, sp, cr);
        const float w1 = product(cy, cp, cr), w2 = product(sy, sp, sr);
        const Quaternion expected{x1 + x2, y1 - y2, z1 - z2, w1 + w2};
        Quaternion out;
        form()(&out, yaw, pitch, roll);
        ASSERT_TRUE(test::SameBits(out, expected)) << yaw << " " << pitch << " " << roll;
    }
}
V3ID_FOR_FAMILIES(YawPitchRollOnSseClass, "sse", "sse2");

}  // namespace
}  // namespace v3id::test::sse_class
