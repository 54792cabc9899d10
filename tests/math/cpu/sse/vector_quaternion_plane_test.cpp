// Normalisation, cross product, interpolation and the yaw-pitch-roll
// quaternion of the SSE and SSE2 families.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "math/cpu/sse/sse_sincos4.h"
#include "math/cpu/sse2/sse2_sincos4.h"
#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Unit length by the refined reciprocal square root, for random inputs.
template <SlotId S, class Record>
void CheckNormalize() {
    Random rng;
    for (const auto& form : SseClassForms<S>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 200; ++trial) {
            const Record in = rng.Any<Record>(-100.0f, 100.0f);
            double v[4];
            ToDoubles(in, v);
            constexpr int n = sizeof(Record) == 12 ? 3 : 4;
            double length = 0;
            for (int i = 0; i < n; ++i) length += v[i] * v[i];
            length = std::sqrt(length);
            Record out;
            ASSERT_EQ(form.function(&out, &in), &out);
            double got[4];
            ToDoubles(out, got);
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(Near(float(got[i]), v[i] / length, kRefined, 1.0));
            Record inPlace = in;
            form.function(&inPlace, &inPlace);
            EXPECT_TRUE(SameBits(&inPlace, &out, sizeof out));
        }
    }
}

TEST(SseClassNormalize, RandomInputsComeOutOfUnitLength) {
    CheckNormalize<SlotId::Vec3Normalize, Vector3>();
    CheckNormalize<SlotId::Vec4Normalize, Vector4>();
}

TEST(SseClassNormalize, Vec3ZeroThresholdIsTwoToTheMinus46) {
    struct Case {
        Vector3 in;
        bool zero;
    };
    const float edge = std::ldexp(1.0f, -23);  // squared: exactly 2^-46
    const Case cases[] = {
        {{0, 0, 0}, true},
        {{1e-8f, 0, 0}, true},  // squared length 1e-16 < 2^-46
        {{std::nextafter(edge, 0.0f), 0, 0}, true},
        {{kNan, 1, 0}, true},
        {{edge, 0, 0}, false},
        {{0, 0, 2e-7f}, false},  // squared 4e-14
    };
    for (const auto& form : SseClassForms<SlotId::Vec3Normalize>()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(form.family + " x=" + std::to_string(c.in.x));
            Vector3 out;
            form.function(&out, &c.in);
            if (c.zero) {
                EXPECT_TRUE(RecordNearUlps(out, Vector3{0, 0, 0}, 0));
            } else {
                const double length = std::hypot(double(c.in.x), double(c.in.y), double(c.in.z));
                EXPECT_TRUE(Near(out.x, c.in.x / length, kRefined, 1.0));
                EXPECT_TRUE(Near(out.z, c.in.z / length, kRefined, 1.0));
            }
        }
    }
}

TEST(SseClassNormalize, FourComponentFormsHaveNoZeroTest) {
    const Vector4 zero = {0, 0, 0, 0};
    for (const auto& form : SseClassForms<SlotId::Vec4Normalize>()) {
        Vector4 out;
        form.function(&out, &zero);
        EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.w)) << form.family;
    }
}

TEST(SseClassVectors, Vec4CrossMatchesTheMinorsFormula) {
    Random rng;
    for (const auto& form : SseClassForms<SlotId::Vec4Cross>()) {
        SCOPED_TRACE(form.family);
        const Vector4 ex = {1, 0, 0, 0}, ey = {0, 1, 0, 0}, ez = {0, 0, 1, 0};
        Vector4 out = ex;
        form.function(&out, &out, &ey, &ez);
        EXPECT_TRUE(RecordNearUlps(out, Vector4{0, 0, 0, -1}, 0));
        for (int trial = 0; trial < 100; ++trial) {
            const Vector4 u = rng.Any<Vector4>(), v = rng.Any<Vector4>(), w = rng.Any<Vector4>();
            const Matrix m = {
                {{0, 0, 0, 0}, {u.x, u.y, u.z, u.w}, {v.x, v.y, v.z, v.w}, {w.x, w.y, w.z, w.w}}};
            form.function(&out, &u, &v, &w);
            // Component i is the cofactor of e_i in det[e; u; v; w].
            const float got[4] = {out.x, out.y, out.z, out.w};
            for (int i = 0; i < 4; ++i) {
                Matrix e = m;
                e.m[0][i] = 1;
                EXPECT_TRUE(Near(got[i], double(RefDeterminant(e)), kArithmetic, 200.0)) << i;
            }
        }
    }
}

// The spline forms against their polynomials in double precision, and
// exactly p1 at s = 0 and p2 at s = 1.
template <SlotId S, class V>
void CheckSpline(bool hermite) {
    Random rng;
    constexpr int n = sizeof(V) / sizeof(float);
    for (const auto& form : SseClassForms<S>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 50; ++trial) {
            const V a = rng.Any<V>(), b = rng.Any<V>(), c = rng.Any<V>(), d = rng.Any<V>();
            const float s = trial == 0 ? 0.0f : trial == 1 ? 1.0f : rng.Uniform(-0.5f, 1.5f);
            V out[2];
            std::memset(&out[1], 0x77, sizeof(V));
            ASSERT_EQ(form.function(&out[0], &a, &b, &c, &d, s), &out[0]);
            const double s1 = s, s2 = s1 * s1, s3 = s2 * s1;
            double w[4];
            if (hermite) {
                w[0] = 2 * s3 - 3 * s2 + 1, w[1] = s3 - 2 * s2 + s1, w[2] = 3 * s2 - 2 * s3,
                w[3] = s3 - s2;
            } else {
                w[0] = 0.5 * (2 * s2 - s3 - s1), w[1] = 0.5 * (3 * s3 - 5 * s2 + 2);
                w[2] = 0.5 * (4 * s2 - 3 * s3 + s1), w[3] = 0.5 * (s3 - s2);
            }
            double pa[4], pb[4], pc[4], pd[4], got[4];
            ToDoubles(a, pa), ToDoubles(b, pb), ToDoubles(c, pc), ToDoubles(d, pd);
            ToDoubles(out[0], got);
            for (int i = 0; i < n; ++i) {
                const double e = w[0] * pa[i] + w[1] * pb[i] + w[2] * pc[i] + w[3] * pd[i];
                const double scale = 4 * (std::fabs(w[0] * pa[i]) + std::fabs(w[1] * pb[i]) +
                                          std::fabs(w[2] * pc[i]) + std::fabs(w[3] * pd[i]));
                EXPECT_TRUE(Near(float(got[i]), e, kArithmetic, scale)) << "component " << i;
            }
            // Hermite starts at its first record, Catmull-Rom at its second;
            // both end at their third.
            const V& start = hermite ? a : b;
            if (s == 0.0f) {
                EXPECT_TRUE(SameBits(&out[0], &start, sizeof(V)));
            }
            if (s == 1.0f) {
                EXPECT_TRUE(SameBits(&out[0], &c, sizeof(V)));
            }
            unsigned char untouched[sizeof(V)];
            std::memset(untouched, 0x77, sizeof untouched);
            EXPECT_TRUE(SameBits(&out[1], untouched, sizeof(V)));
        }
    }
}

TEST(SseClassInterpolation, HermiteAndCatmullRomMatchTheirPolynomials) {
    CheckSpline<SlotId::Vec2Hermite, Vector2>(true);
    CheckSpline<SlotId::Vec3Hermite, Vector3>(true);
    CheckSpline<SlotId::Vec4Hermite, Vector4>(true);
    CheckSpline<SlotId::Vec2CatmullRom, Vector2>(false);
    CheckSpline<SlotId::Vec3CatmullRom, Vector3>(false);
    CheckSpline<SlotId::Vec4CatmullRom, Vector4>(false);
}

template <SlotId S, class V>
void CheckBaryCentric() {
    Random rng;
    constexpr int n = sizeof(V) / sizeof(float);
    for (const auto& form : SseClassForms<S>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 50; ++trial) {
            const V a = rng.Any<V>(), b = rng.Any<V>(), c = rng.Any<V>();
            const float f = rng.Uniform(-1, 2), g = rng.Uniform(-1, 2);
            V out = b;  // aliasing an input is allowed
            form.function(&out, &a, &out, &c, f, g);
            double pa[4], pb[4], pc[4], got[4];
            ToDoubles(a, pa), ToDoubles(b, pb), ToDoubles(c, pc), ToDoubles(out, got);
            for (int i = 0; i < n; ++i) {
                const double e = pa[i] + (pb[i] - pa[i]) * f + (pc[i] - pa[i]) * g;
                const double scale = std::fabs(pa[i]) + std::fabs((pb[i] - pa[i]) * f) +
                                     std::fabs((pc[i] - pa[i]) * g);
                EXPECT_TRUE(Near(float(got[i]), e, kArithmetic, scale));
            }
        }
        V out;
        const V a = rng.Any<V>(), b = rng.Any<V>(), c = rng.Any<V>();
        form.function(&out, &a, &b, &c, 0.0f, 0.0f);
        EXPECT_TRUE(SameBits(&out, &a, sizeof out));
    }
}

TEST(SseClassInterpolation, BaryCentricCombinesTheThreeRecords) {
    CheckBaryCentric<SlotId::Vec2BaryCentric, Vector2>();
    CheckBaryCentric<SlotId::Vec3BaryCentric, Vector3>();
    CheckBaryCentric<SlotId::Vec4BaryCentric, Vector4>();
}

// Hamilton product q2 * q1 in double precision.
// The form takes its sines and cosines from its family's kernel inline, on
// registers; the result must be the kernel's own values combined by the
// half-angle formula, product by product in single precision, bit for bit.
TEST(SseClassQuaternions, YawPitchRollIsTheKernelsValuesInTheFormula) {
    using Kernel = void (*)(const float*, float*, float*);
    const struct {
        const char* family;
        Kernel kernel;
    } families[] = {{"sse", &cpu::sse::SinCos4Sse}, {"sse2", &cpu::sse2::SinCos4Sse2}};
    Random rng;
    for (const auto& family : families) {
        const auto form = FormOf<SlotId::QuaternionRotationYawPitchRoll>(family.family);
        if (!form) continue;
        SCOPED_TRACE(family.family);
        for (int trial = 0; trial < 500; ++trial) {
            // A few exact quadrant edges among random angles, of either sign.
            const float pi = std::numbers::pi_v<float>;
            const float yaw = trial == 0 ? pi : rng.Uniform(-40, 40);
            const float pitch = trial == 1 ? -pi : rng.Uniform(-40, 40);
            const float roll = trial == 2 ? 2 * pi : rng.Uniform(-40, 40);
            alignas(16) const float half[4] = {roll * 0.5f, pitch * 0.5f, yaw * 0.5f, 0.0f};
            alignas(16) float s[4], c[4];
            family.kernel(half, s, c);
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
            const float x = x1 + x2, y = y1 - y2, z = z1 - z2, w = w1 + w2;
            const Quaternion expected{x, y, z, w};
            Quaternion out;
            form(&out, yaw, pitch, roll);
            ASSERT_TRUE(SameBits(&out, &expected, sizeof out))
                << yaw << " " << pitch << " " << roll;
        }
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
