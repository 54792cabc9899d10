// Quaternion and plane forms of the SSE and SSE2 families. Their vector
// forms are tested with every family's in tests/math/vector/.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "math/cpu/sse/sincos4_sse.h"
#include "math/cpu/sse2/sincos4_sse2.h"
#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

// A quiet NaN coefficient, for the plane normalize case that must come out cleared.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Unit length by the refined reciprocal square root, for random inputs.
template <SlotId S, class Record>
void CheckNormalize() {
    // One generator serves all forms, so each family draws different inputs from the shared
    // sequence.
    Random rng;
    for (const auto& form : SseClassForms<S>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 200; ++trial) {
            const Record in = rng.Any<Record>(-100.0f, 100.0f);
            double v[4];
            ToDoubles(in, v);
            // Twelve-byte records have three components, so only x, y and z enter the length and
            // the check; otherwise all four do.
            constexpr int n = sizeof(Record) == 12 ? 3 : 4;
            double length = 0;
            for (int i = 0; i < n; ++i) length += v[i] * v[i];
            length = std::sqrt(length);
            Record out;
            ASSERT_EQ(form.function(&out, &in), &out);
            double got[4];
            ToDoubles(out, got);
            // With scale 1.0 the bound is kRefined absolute, since no component of a unit vector
            // exceeds 1 in size.
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(Near(float(got[i]), v[i] / length, kRefined, 1.0));
            // Output aliasing the input must give the same bits as separate buffers.
            Record inPlace = in;
            form.function(&inPlace, &inPlace);
            EXPECT_TRUE(SameBits(&inPlace, &out, sizeof out));
        }
    }
}

TEST(SseClassNormalize, RandomInputsComeOutOfUnitLength) {
    CheckNormalize<SlotId::QuaternionNormalize, Quaternion>();
}

TEST(SseClassNormalize, QuaternionFormsHaveNoZeroTest) {
    const Quaternion none = {0, 0, 0, 0};
    for (const auto& form : SseClassForms<SlotId::QuaternionNormalize>()) {
        Quaternion out;
        // Only y is checked; with no zero guard, the zero input must give NaN there.
        form.function(&out, &none);
        EXPECT_TRUE(std::isnan(out.y)) << form.family;
    }
}

TEST(SseClassPlanes, NormalizeScalesAllFourOrClearsThem) {
    struct Case {
        Plane in, expected;
    };
    // The first two divide all four coefficients by the normal's length, 2 and 5; the 1e-8 case
    // has squared normal length 1e-16, below 2^-46 of about 1.4e-14, and is cleared like the zero
    // and NaN normals.
    const Case cases[] = {
        {{0, 0, 2, 4}, {0, 0, 1, 2}},    {{3, 0, 4, -10}, {0.6f, 0, 0.8f, -2}},
        {{0, 0, 0, 5}, {0, 0, 0, 0}},    {{1e-8f, 0, 0, 5}, {0, 0, 0, 0}},  // below 2^-46
        {{kNan, 0, 0, 5}, {0, 0, 0, 0}},
    };
    for (const auto& form : SseClassForms<SlotId::PlaneNormalize>()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(form.family + " a=" + std::to_string(c.in.a));
            Plane out = c.in;
            // Output and input are the same plane, so every case also checks the form in place.
            ASSERT_EQ(form.function(&out, &out), &out);
            EXPECT_TRUE(RecordNearUlps(out, c.expected, 16, 0.0f));
        }
    }
}

// Hamilton product q2 * q1 in double precision.
void RefMultiply(const Quaternion& a, const Quaternion& b, double out[4]) {
    // With a = (x1, y1, z1, w1) and b = (x2, y2, z2, w2), out is the Hamilton product b * a: w is
    // w2 w1 minus the dot product, and the vector part carries the cross term b cross a.
    const double x1 = a.x, y1 = a.y, z1 = a.z, w1 = a.w, x2 = b.x, y2 = b.y, z2 = b.z, w2 = b.w;
    out[0] = w2 * x1 + x2 * w1 + y2 * z1 - z2 * y1;
    out[1] = w2 * y1 - x2 * z1 + y2 * w1 + z2 * x1;
    out[2] = w2 * z1 + x2 * y1 - y2 * x1 + z2 * w1;
    out[3] = w2 * w1 - x2 * x1 - y2 * y1 - z2 * z1;
}

TEST(SseClassQuaternions, MultiplyIsTheFirstRotationFollowedByTheSecond) {
    Random rng;
    for (const auto& form : SseClassForms<SlotId::QuaternionMultiply>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 100; ++trial) {
            const Quaternion a = rng.Any<Quaternion>(), b = rng.Any<Quaternion>();
            Quaternion out;
            ASSERT_EQ(form.function(&out, &a, &b), &out);
            double e[4], got[4];
            RefMultiply(a, b, e);
            ToDoubles(out, got);
            // Components lie in [-4, 4], so each product is at most 16 and each sum of four at
            // most 64, the scale of the bound.
            for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(float(got[i]), e[i], kArithmetic, 64.0));
            // Output aliasing either operand must still give the same bits as separate buffers.
            Quaternion first = a, second = b;
            form.function(&first, &first, &b);
            form.function(&second, &a, &second);
            EXPECT_TRUE(SameBits(&first, &out, sizeof out));
            EXPECT_TRUE(SameBits(&second, &out, sizeof out));
        }
    }
}

TEST(SseClassQuaternions, InverseIsTheConjugateOverTheSquaredLength) {
    const auto forms = SseClassForms<SlotId::QuaternionInverse>();
    ASSERT_EQ(forms.size(), 1u);  // the SSE class only; SSE2 keeps the portable form
    EXPECT_EQ(forms[0].family, "sse");
    Random rng;
    const auto inverse = forms[0].function;
    for (int trial = 0; trial < 100; ++trial) {
        // Components from 0.1 to 3 keep the squared length at least 0.04, far from the zero
        // quaternion that has no inverse.
        const Quaternion q = rng.Any<Quaternion>(0.1f, 3.0f);
        const double s =
            double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
        Quaternion out = q;
        inverse(&out, &out);
        // The conjugate negates x while w keeps its sign; both are divided by the double squared
        // length s.
        EXPECT_TRUE(Near(out.x, -q.x / s, kRefined));
        EXPECT_TRUE(Near(out.w, q.w / s, kRefined));
    }
    // Squared length 4, so the inverse's w is 2 / 4 = 0.5.
    const Quaternion two = {0, 0, 0, 2};
    Quaternion out;
    inverse(&out, &two);
    EXPECT_TRUE(Near(out.w, 0.5, kRefined));
    // No zero test: the zero quaternion has no inverse and gives NaN.
    const Quaternion zero = {0, 0, 0, 0};
    inverse(&out, &zero);
    EXPECT_TRUE(std::isnan(out.w));
}

TEST(SseClassQuaternions, YawPitchRollMatchesTheHalfAngleFormula) {
    Random rng;
    for (const auto& form : SseClassForms<SlotId::QuaternionRotationYawPitchRoll>()) {
        SCOPED_TRACE(form.family);
        Quaternion out;
        // All three angles zero must give the identity, to the bit.
        form.function(&out, 0, 0, 0);
        EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, 0, 0, 1}, 0));
        for (int trial = 0; trial < 300; ++trial) {
            const float yaw = rng.Uniform(-7, 7), pitch = rng.Uniform(-7, 7),
                        roll = rng.Uniform(-7, 7);
            ASSERT_EQ(form.function(&out, yaw, pitch, roll), &out);
            // Halving a float by 0.5f is exact, so the double reference starts from exactly half
            // of each float angle.
            const double cy = std::cos(double(yaw * 0.5f)), sy = std::sin(double(yaw * 0.5f));
            const double cp = std::cos(double(pitch * 0.5f)), sp = std::sin(double(pitch * 0.5f));
            const double cr = std::cos(double(roll * 0.5f)), sr = std::sin(double(roll * 0.5f));
            // Six kernel values enter each product of three.
            const double tolerance = 4 * kSinCos;
            EXPECT_NEAR(out.x, cy * sp * cr + sy * cp * sr, tolerance);
            EXPECT_NEAR(out.y, sy * cp * cr - cy * sp * sr, tolerance);
            EXPECT_NEAR(out.z, cy * cp * sr - sy * sp * cr, tolerance);
            EXPECT_NEAR(out.w, cy * cp * cr + sy * sp * sr, tolerance);
        }
    }
}

// The form takes its sines and cosines from its family's kernel inline, on
// registers; the result must be the kernel's own values combined by the
// half-angle formula, product by product in single precision, bit for bit.
TEST(SseClassQuaternions, YawPitchRollIsTheKernelsValuesInTheFormula) {
    using Kernel = void (*)(const float*, float*, float*);
    // Each family paired with its own kernel, whose values its form must reproduce.
    const struct {
        const char* family;
        Kernel kernel;
    } families[] = {{"sse", &cpu::SinCos4Sse}, {"sse2", &cpu::SinCos4Sse2}};
    Random rng;
    for (const auto& family : families) {
        const auto form = FormOf<SlotId::QuaternionRotationYawPitchRoll>(family.family);
        if (!form) continue;
        SCOPED_TRACE(family.family);
        for (int trial = 0; trial < 500; ++trial) {
            // A few exact quadrant edges among random angles, of either sign.
            const float pi = std::numbers::pi_v<float>;
            // Trials 0 to 2 put an exact quadrant edge into one angle each: yaw pi, pitch -pi,
            // roll 2pi.
            const float yaw = trial == 0 ? pi : rng.Uniform(-40, 40);
            const float pitch = trial == 1 ? -pi : rng.Uniform(-40, 40);
            const float roll = trial == 2 ? 2 * pi : rng.Uniform(-40, 40);
            // Lanes hold the roll, pitch and yaw halves in that order; the fourth lane is 0 and
            // its results go unused.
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
            // x and w add their two products, y and z subtract the second.
            const float x = x1 + x2, y = y1 - y2, z = z1 - z2, w = w1 + w2;
            const Quaternion expected{x, y, z, w};
            Quaternion out;
            form(&out, yaw, pitch, roll);
            ASSERT_TRUE(SameBits(&out, &expected, sizeof out))
                << yaw << " " << pitch << " " << roll;
        }
    }
}

TEST(SseClassPlanes, FromPointsGivesAUnitNormalThroughTheFirstPoint) {
    // (x - o) cross (y - o) is +z, so the plane is z = 0 with normal (0, 0, 1); swapping x and y
    // flips the normal.
    const Vector3 o = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0};
    Random rng;
    for (const auto& form : SseClassForms<SlotId::PlaneFromPoints>()) {
        SCOPED_TRACE(form.family);
        Plane out;
        // The normal comes from the refined reciprocal square root, whose
        // starting estimate differs between processor vendors: one step
        // from some estimates of 1 lands a last-place unit below it.
        ASSERT_EQ(form.function(&out, &o, &x, &y), &out);
        EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, 1, 0}, 1));
        form.function(&out, &o, &y, &x);
        EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, -1, 0}, 1));
        for (int trial = 0; trial < 100; ++trial) {
            const Vector3 p1 = rng.Any<Vector3>(), p2 = rng.Any<Vector3>(), p3 = rng.Any<Vector3>();
            form.function(&out, &p1, &p2, &p3);
            const double u[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
            const double w[3] = {double(p3.x) - p1.x, double(p3.y) - p1.y, double(p3.z) - p1.z};
            double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                           u[0] * w[1] - u[1] * w[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length < 1.0) continue;  // nearly collinear: the normal is ill-conditioned
            for (double& e : n) e /= length;
            // Rounding of the differences is amplified by |u||w|/|n|.
            const double scale = 4 * std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                 std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) / length;
            EXPECT_TRUE(Near(out.a, n[0], kRefined, scale));
            EXPECT_TRUE(Near(out.b, n[1], kRefined, scale));
            EXPECT_TRUE(Near(out.c, n[2], kRefined, scale));
            // d = -n . p1 puts the first point on the plane.
            const double d = -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z);
            // Each coordinate is at most 4 in size, so three of them weigh d's error up to 12
            // times the normal's.
            EXPECT_TRUE(Near(out.d, d, kRefined, scale * 12.0));
        }
        // No zero test: collinear points have no plane and give NaN.
        const Vector3 far = {2, 0, 0};
        // o, x and far all lie on the x axis, so the cross product is the zero vector and its
        // length is 0.
        form.function(&out, &o, &x, &far);
        EXPECT_TRUE(std::isnan(out.a));
    }
}

TEST(SseClassPlanes, IntersectLineOrNull) {
    // The plane z - 5 = 0.
    const Plane z5 = {0, 0, 1, -5};
    const Vector3 origin = {0, 0, 0}, up = {0, 0, 1}, side = {1, 0, 0};
    const Vector3 tinyStep = {0, 0, 1e-38f};
    // From the origin toward tinyStep, d1 = 0 and d2 = 1e-3 * 1e-38, about 1e-41, so t = -1e30 /
    // -1e-41 = 1e71, beyond float range.
    const Plane tilted = {0, 0, 1e-3f, -1e30f};
    struct Case {
        const char* what;
        const Plane* plane;
        const Vector3 *a, *b;
        bool found;
        Vector3 expected;
    };
    // Origin to (0, 0, 1) gives t = 5: the point lies beyond b and is still reported, as for a
    // line rather than a segment.
    const Case cases[] = {
        {"beyond the segment", &z5, &origin, &up, true, {0, 0, 5}},
        {"parallel", &z5, &origin, &side, false, {}},
        {"one point", &z5, &up, &up, false, {}},
        // The denominator 1e-41 is not 0, but t overflows: no intersection
        // is representable, and none is reported.
        {"t overflows", &tilted, &origin, &tinyStep, false, {}},
    };
    for (const auto& form : SseClassForms<SlotId::PlaneIntersectLine>()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(form.family + ": " + c.what);
            // Sevens show whether a miss leaves the output untouched.
            Vector3 out = {7, 7, 7};
            const Vector3* result = form.function(&out, c.plane, c.a, c.b);
            if (c.found) {
                EXPECT_EQ(result, &out);
                EXPECT_TRUE(RecordNearUlps(out, c.expected, 16));
            } else {
                EXPECT_EQ(result, nullptr);
                EXPECT_TRUE(RecordNearUlps(out, Vector3{7, 7, 7}, 0));
            }
        }
        Random rng;
        for (int trial = 0; trial < 100; ++trial) {
            const Plane p = rng.Any<Plane>();
            const Vector3 a = rng.Any<Vector3>(), b = rng.Any<Vector3>();
            // d1 and d2 are the normal's dot products with a and b, without the plane's d.
            const double d1 = double(p.a) * a.x + double(p.b) * a.y + double(p.c) * a.z;
            const double d2 = double(p.a) * b.x + double(p.b) * b.y + double(p.c) * b.z;
            if (std::fabs(d1 - d2) < 1.0) continue;  // keep t well conditioned
            // Traced on the first case: d1 = 0, d2 = 1 and d = -5 give t = 5 and the point (0, 0,
            // 5).
            const double t = (d1 + p.d) / (d1 - d2);
            Vector3 out;
            ASSERT_NE(form.function(&out, &p, &a, &b), nullptr);
            // The bound grows with |t|, since the differences b - a are multiplied by t before a
            // is added.
            const double scale = 64 * (1 + std::fabs(t)) * 4;
            EXPECT_TRUE(Near(out.x, (double(b.x) - a.x) * t + a.x, kRefined, scale));
            EXPECT_TRUE(Near(out.z, (double(b.z) - a.z) * t + a.z, kRefined, scale));
        }
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
