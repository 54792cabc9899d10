// The value records' constructors and operators, and the inline vector
// helpers, checked against references computed in double.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <type_traits>

#include "tests/support/ulp.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

using test::Bits;
using test::NearUlps;
using test::SameBits;

// Infinity and a quiet NaN, used both as inputs and as expected results in the special-value
// tables below.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Counts components by size, which holds only while a record is nothing but packed floats: a
// 12-byte record gives 3. Make, Components and every component loop depend on this count.
template <typename Record>
constexpr size_t kComponents = sizeof(Record) / sizeof(float);

// One float per component. It serves as the byte image of a record for the memcpy round trips
// below.
template <typename Record>
using Floats = std::array<float, kComponents<Record>>;

// Builds a record through its component constructor from the first
// components of `v`.
template <typename Record>
constexpr Record Make(const std::array<float, 4>& v) {
    // The component count picks the constructor's arity. Entries of `v` past that count are
    // ignored, so one four-entry list serves every record: Vector2 from {1, -2, 3, -4} is built as
    // (1, -2).
    if constexpr (kComponents<Record> == 2) {
        return Record(v[0], v[1]);
    } else if constexpr (kComponents<Record> == 3) {
        return Record(v[0], v[1], v[2]);
    } else {
        return Record(v[0], v[1], v[2], v[3]);
    }
}

// Reads the components in memory order without naming any field. Because the copy is bytewise,
// signed zeros and NaN patterns come out unchanged, which the bitwise checks need.
template <typename Record>
Floats<Record> Components(const Record& r) {
    Floats<Record> f;
    std::memcpy(f.data(), &r, sizeof r);
    return f;
}

// The inverse of Components. `r` may start uninitialised because the memcpy overwrites all of its
// bytes.
template <typename Record>
Record FromComponents(const Floats<Record>& f) {
    Record r;
    std::memcpy(&r, f.data(), sizeof r);
    return r;
}

// Each component is drawn on its own, uniform in [-100, 100). Each test seeds its own generator,
// so the trials repeat from run to run.
template <typename Record>
Record Random(std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    Floats<Record> f;
    for (float& c : f) c = value(rng);
    return FromComponents<Record>(f);
}

// A nonzero scale of either sign, from 1/10 to 10.
float RandomScale(std::mt19937& rng) {
    // The low bit of one draw picks the sign, and a second draw gives the magnitude. The magnitude
    // is at least 0.1, so division by the scale never meets zero.
    std::uniform_real_distribution<float> magnitude(0.1f, 10.0f);
    return rng() & 1 ? magnitude(rng) : -magnitude(rng);
}

// Every component of `actual` within `ulps` of reference(i), computed in double.
template <typename Record, typename Reference>
::testing::AssertionResult EachComponentNear(const Record& actual, Reference reference,
                                             uint32_t ulps) {
    // The reference is rounded to float before the comparison, so `ulps` counts float steps from
    // the correctly rounded result; 0 demands exactly that float. The first failing component is
    // reported with its index.
    const Floats<Record> a = Components(actual);
    for (size_t i = 0; i < a.size(); ++i) {
        auto r = NearUlps(a[i], static_cast<float>(reference(i)), ulps);
        if (!r) return r << " at component " << i;
    }
    return ::testing::AssertionSuccess();
}

// ---- Constructors and operators of the records ---------------------------------

template <typename Record>
class RecordOperators : public ::testing::Test {};
using OperatorRecords = ::testing::Types<Vector2, Vector3, Vector4, Quaternion, Color>;
// Names the typed tests by their index in OperatorRecords. The array must list exactly one name
// per type, in the same order as that list.
struct OperatorRecordNames {
    template <typename Record>
    static std::string GetName(int index) {
        const char* const names[] = {"Vector2", "Vector3", "Vector4", "Quaternion", "Color"};
        return names[index];
    }
};
// Runs every RecordOperators test once for each of the five records.
TYPED_TEST_SUITE(RecordOperators, OperatorRecords, OperatorRecordNames);

// Each check is a static_assert, so an operator that is not constexpr stops this file from
// compiling rather than failing at run time. The values keep every step exact. In the lambda, c
// goes a, 2a, 6a, 5a, then back to a after the division by 5, and a / 4 equals a * 0.25 because 4
// is a power of two.
TYPED_TEST(RecordOperators, EveryMemberIsAConstantExpression) {
    using R = TypeParam;
    // Being static constexpr, `a` can be used inside the capture-less lambdas below.
    static constexpr R a = Make<R>({1, -2, 3, -4});
    static_assert(R{} == a * 0.0f);
    static_assert(a != R{});
    static_assert((a + a) * 0.5f == a && 0.5f * (a + a) == a);
    static_assert(-(a - a * 2.0f) == a);
    static_assert(a / 4.0f == a * 0.25f);
    static_assert([] {
        R c = a;
        c += a;
        c *= 3.0f;
        c -= a;
        c /= 5.0f;
        return c;
    }() == a);
}

TYPED_TEST(RecordOperators, ConstructorTakesComponentsInOrderAndBracesGiveZero) {
    using R = TypeParam;
    // Both traits are required: memcpy access to the components and the placement new below are
    // only meaningful for a trivial, standard-layout record.
    static_assert(std::is_trivial_v<R> && std::is_standard_layout_v<R>);
    const std::array<float, 4> values = {1.5f, -2.5f, 3.5f, -4.5f};
    const Floats<R> made = Components(Make<R>(values));
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i], values[i]) << "component " << i;

    // Value initialisation zeroes the record even over dirty memory.
    alignas(R) unsigned char storage[sizeof(R)];
    // The 0xFF fill makes any component that value initialisation missed show nonzero bits. The
    // check against 0 also rules out -0.
    std::memset(storage, 0xFF, sizeof storage);
    const R* zero = new (storage) R{};
    for (float c : Components(*zero)) EXPECT_EQ(Bits(c), 0u);
}

TYPED_TEST(RecordOperators, ArithmeticMatchesDoubleReference) {
    using R = TypeParam;
    // 200 trials from seed 12, each with two random records and one random scale.
    std::mt19937 rng(12);
    for (int trial = 0; trial < 200; ++trial) {
        const R a = Random<R>(rng), b = Random<R>(rng);
        const float s = RandomScale(rng);
        const Floats<R> fa = Components(a), fb = Components(b);
        // Widening to double makes each reference exact. A sum of two floats within ±100 is exact
        // in double, and a product of two 24-bit significands needs at most 48 of double's 53
        // bits, so the float cast gives the single correct rounding.
        auto da = [&](size_t i) { return double(fa[i]); };
        auto db = [&](size_t i) { return double(fb[i]); };
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", s = " << s);

        // One rounding of an exact sum or product: the nearest float.
        EXPECT_TRUE(EachComponentNear(
            a + b, [&](size_t i) { return da(i) + db(i); }, 0));
        EXPECT_TRUE(EachComponentNear(
            a - b, [&](size_t i) { return da(i) - db(i); }, 0));
        EXPECT_TRUE(EachComponentNear(
            a * s, [&](size_t i) { return da(i) * s; }, 0));
        EXPECT_TRUE(EachComponentNear(
            -a, [&](size_t i) { return -da(i); }, 0));
        // SameBits compares bit patterns, so the scale must give identical results on either side,
        // down to the sign of a zero.
        EXPECT_TRUE(SameBits(s * a, a * s));
        // The reciprocal and the product each round once.
        EXPECT_TRUE(EachComponentNear(
            a / s, [&](size_t i) { return da(i) / s; }, 2));

        // The compound forms give the binary forms' bits.
        R c = a;
        // Each compound operator's returned reference is compared bitwise with the matching binary
        // operator's result.
        EXPECT_TRUE(SameBits(c += b, a + b));
        c = a;
        EXPECT_TRUE(SameBits(c -= b, a - b));
        c = a;
        EXPECT_TRUE(SameBits(c *= s, a * s));
        c = a;
        EXPECT_TRUE(SameBits(c /= s, a / s));
        // A record combined with itself.
        c = a;
        // These cases alias the operand with the target. c += c must give 2a exactly, and c -= c
        // must give +0 in every component, because x - x rounds to +0 and R{} holds +0.
        EXPECT_TRUE(SameBits(c += c, a * 2.0f));
        c = a;
        EXPECT_TRUE(SameBits(c -= c, R{}));
    }
}

// Division by s multiplies by one reciprocal 1/s. For s = 10 each component
// below gives another float that way than by a true division.
TYPED_TEST(RecordOperators, DivisionMultipliesByOneReciprocal) {
    using R = TypeParam;
    const R v = Make<R>({9, 13, 18, 21});
    const float s = 10.0f;
    // The reciprocal is formed once, as the division is expected to form it. Both the quotient and
    // the compound form must match f[i] * k bit for bit.
    const float k = 1.0f / s;
    R inPlace = v;
    inPlace /= s;
    const Floats<R> quotient = Components(v / s), compound = Components(inPlace);
    const Floats<R> f = Components(v);
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(Bits(quotient[i]), Bits(f[i] * k)) << "component " << i;
        EXPECT_EQ(Bits(compound[i]), Bits(f[i] * k)) << "component " << i;
        // Guards the test's own power to tell the two methods apart: if a true division gave the
        // same float for some component, that component would prove nothing.
        EXPECT_NE(quotient[i], f[i] / s) << "component " << i << " does not tell the two apart";
    }

    // Division by zero follows IEEE arithmetic: 1/0 = inf, then inf, -inf, NaN.
    const Floats<R> byZero = Components(Make<R>({1, -1, 0, 2}) / 0.0f);
    // The reciprocal 1/0 is +inf, so 1 → inf, -1 → -inf and 0 → NaN (0 · inf). The size guard
    // skips the NaN check for Vector2, which has only the first two components.
    EXPECT_EQ(byZero[0], kInf);
    EXPECT_EQ(byZero[1], -kInf);
    if (byZero.size() > 2) {
        EXPECT_TRUE(std::isnan(byZero[2]));
    }
}

TYPED_TEST(RecordOperators, EqualityComparesEveryComponent) {
    using R = TypeParam;
    const std::array<float, 4> values = {1, 2, 3, 4};
    // Each pass below raises one component by 0.5, up to the record's own count. For Vector2 only
    // the first two values ever reach the constructor.
    const R base = Make<R>(values);
    EXPECT_TRUE(base == Make<R>(values));
    EXPECT_FALSE(base != Make<R>(values));
    for (size_t i = 0; i < kComponents<R>; ++i) {
        std::array<float, 4> other = values;
        other[i] += 0.5f;
        EXPECT_FALSE(base == Make<R>(other)) << "component " << i << " is not compared";
        EXPECT_TRUE(base != Make<R>(other)) << "component " << i << " is not compared";
    }
    // Float comparison: -0 equals +0, a NaN equals nothing, not even itself.
    EXPECT_TRUE(Make<R>({0, 0, 0, 0}) == Make<R>({-0.0f, -0.0f, -0.0f, -0.0f}));
    // The NaN sits in component 1, which every record has.
    const R withNaN = Make<R>({1, kNaN, 3, 4});
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
}

// ---- Vector helpers ---------------------------------------------------------------

// The helpers of one component count, so that one test covers all three.
template <typename R, float (*DotF)(const R*, const R*), float (*LengthSqF)(const R*),
          float (*LengthF)(const R*), R* (*LerpF)(R*, const R*, const R*, float),
          R* (*AddF)(R*, const R*, const R*), R* (*SubtractF)(R*, const R*, const R*),
          R* (*ScaleF)(R*, const R*, float), R* (*MinimizeF)(R*, const R*, const R*),
          R* (*MaximizeF)(R*, const R*, const R*)>
struct Helpers {
    using Record = R;
    // The helper functions are template arguments, which makes each set a type that TYPED_TEST can
    // iterate over. These members expose them under one common set of names.
    static constexpr auto Dot = DotF;
    static constexpr auto LengthSq = LengthSqF;
    static constexpr auto Length = LengthF;
    static constexpr auto Lerp = LerpF;
    static constexpr auto Add = AddF;
    static constexpr auto Subtract = SubtractF;
    static constexpr auto Scale = ScaleF;
    static constexpr auto Minimize = MinimizeF;
    static constexpr auto Maximize = MaximizeF;
};
using Vec2Helpers = Helpers<Vector2, Vec2Dot, Vec2LengthSq, Vec2Length, Vec2Lerp, Vec2Add,
                            Vec2Subtract, Vec2Scale, Vec2Minimize, Vec2Maximize>;
using Vec3Helpers = Helpers<Vector3, Vec3Dot, Vec3LengthSq, Vec3Length, Vec3Lerp, Vec3Add,
                            Vec3Subtract, Vec3Scale, Vec3Minimize, Vec3Maximize>;
using Vec4Helpers = Helpers<Vector4, Vec4Dot, Vec4LengthSq, Vec4Length, Vec4Lerp, Vec4Add,
                            Vec4Subtract, Vec4Scale, Vec4Minimize, Vec4Maximize>;

template <typename H>
class VectorHelpers : public ::testing::Test {};
using VectorHelperSets = ::testing::Types<Vec2Helpers, Vec3Helpers, Vec4Helpers>;
struct VectorHelperSetNames {
    template <typename H>
    static std::string GetName(int) {
        // The index is unused. The name comes from the component count alone, giving Vec2, Vec3
        // and Vec4.
        return "Vec" + std::to_string(kComponents<typename H::Record>);
    }
};
TYPED_TEST_SUITE(VectorHelpers, VectorHelperSets, VectorHelperSetNames);

TYPED_TEST(VectorHelpers, EveryConstexprHelperIsAConstantExpression) {
    using H = TypeParam;
    using R = typename H::Record;
    static constexpr R a = Make<R>({1, -2, 3, -4});
    static constexpr R b = Make<R>({2, 2, -1, 0.5f});
    // Both tables are indexed by component count, so entries 0 and 1 are padding. With a = (1, -2,
    // 3, -4) and b = (2, 2, -1, 0.5), the dot product runs 2 - 4 = -2, then -2 - 3 = -5, then -5 -
    // 2 = -7. The squares run 1 + 4 = 5, then 14, then 30.
    constexpr float dots[] = {0, 0, -2, -5, -7};
    constexpr float squares[] = {0, 0, 5, 14, 30};
    static_assert(H::Dot(&a, &b) == dots[kComponents<R>]);
    static_assert(H::LengthSq(&a) == squares[kComponents<R>]);
    // Lets the pointer-out helpers appear in static_assert. It starts from a zeroed record, calls
    // the helper with &out, &x and the remaining arguments, and returns the result by value.
    auto apply = [](auto helper, const R& x, const auto&... rest) constexpr {
        R out{};
        helper(&out, &x, rest...);
        return out;
    };
    static_assert(apply(H::Add, a, &b) == a + b);
    static_assert(apply(H::Subtract, a, &b) == a - b);
    static_assert(apply(H::Scale, a, -3.0f) == a * -3.0f);
    static_assert(apply(H::Lerp, a, &b, 0.5f) == (a + b) * 0.5f);
    // Component by component, min((1, -2, 3, -4), (2, 2, -1, 0.5)) is (1, -2, -1, -4) and the max
    // is (2, 2, 3, 0.5). Only the first kComponents entries are compared.
    static_assert(apply(H::Minimize, a, &b) == Make<R>({1, -2, -1, -4}));
    static_assert(apply(H::Maximize, a, &b) == Make<R>({2, 2, 3, 0.5f}));
}

// The sums of products carry one rounding per term and per addition: within
// n half-ulps of the sum of the terms' magnitudes.
TYPED_TEST(VectorHelpers, DotAndLengthsMatchDoubleReference) {
    using H = TypeParam;
    using R = typename H::Record;
    // The bound scales with the component count: for Vec4 it is 4 · 2^-24, about 2.4e-7, relative
    // to the sum of the terms' magnitudes.
    const double bound = kComponents<R> * 0x1p-24;
    std::mt19937 rng(34);
    for (int trial = 0; trial < 200; ++trial) {
        const R a = Random<R>(rng), b = Random<R>(rng);
        const Floats<R> fa = Components(a), fb = Components(b);
        double dot = 0, dotMagnitude = 0, squares = 0;
        for (size_t i = 0; i < fa.size(); ++i) {
            dot += double(fa[i]) * fb[i];
            dotMagnitude += std::fabs(double(fa[i]) * fb[i]);
            squares += double(fa[i]) * fa[i];
        }
        EXPECT_NEAR(H::Dot(&a, &b), dot, bound * dotMagnitude) << "trial " << trial;
        EXPECT_NEAR(H::LengthSq(&a), squares, bound * squares) << "trial " << trial;
        // The length must land within one ulp of the float nearest the double square root of the
        // exact sum of squares.
        EXPECT_TRUE(NearUlps(H::Length(&a), float(std::sqrt(squares)), 1)) << "trial " << trial;
    }
}

// The length is formed in double: it holds where the squared length leaves
// the float range, both ways.
TYPED_TEST(VectorHelpers, LengthNeitherOverflowsNorUnderflows) {
    using H = TypeParam;
    using R = typename H::Record;
    // Only the first two components are nonzero, so every record size sees the same sums. The
    // squares of (3e30, -4e30) total 2.5e61, which overflows float to inf while the length 5e30
    // fits. The squares of (-3e-30, 4e-30) total 2.5e-59, far below the smallest denormal, so the
    // squared length is 0 while the length is 5e-30. A NaN must win over an infinity.
    const struct {
        std::array<float, 4> v;
        float length, lengthSq;
    } cases[] = {
        {{3e30f, -4e30f, 0, 0}, 5e30f, kInf}, {{-3e-30f, 4e-30f, 0, 0}, 5e-30f, 0.0f},
        {{0, 0, 0, 0}, 0.0f, 0.0f},           {{0, kInf, 0, 0}, kInf, kInf},
        {{kNaN, 1, 0, 0}, kNaN, kNaN},        {{kNaN, kInf, 0, 0}, kNaN, kNaN},
    };
    for (const auto& c : cases) {
        const R v = Make<R>(c.v);
        EXPECT_TRUE(NearUlps(H::Length(&v), c.length, 1)) << c.v[0] << ", " << c.v[1];
        EXPECT_TRUE(NearUlps(H::LengthSq(&v), c.lengthSq, 0)) << c.v[0] << ", " << c.v[1];
    }
}

TYPED_TEST(VectorHelpers, ComponentWiseHelpersMatchDoubleReference) {
    using H = TypeParam;
    using R = typename H::Record;
    std::mt19937 rng(56);
    for (int trial = 0; trial < 200; ++trial) {
        const R a = Random<R>(rng), b = Random<R>(rng);
        const float s = RandomScale(rng);
        const Floats<R> fa = Components(a), fb = Components(b);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", s = " << s);
        R out;
        EXPECT_TRUE(EachComponentNear(
            *H::Add(&out, &a, &b), [&](size_t i) { return double(fa[i]) + fb[i]; }, 0));
        EXPECT_TRUE(EachComponentNear(
            *H::Subtract(&out, &a, &b), [&](size_t i) { return double(fa[i]) - fb[i]; }, 0));
        EXPECT_TRUE(EachComponentNear(
            *H::Scale(&out, &a, s), [&](size_t i) { return double(fa[i]) * s; }, 0));
        // The random inputs hold no NaN and no signed zeros, so fmin and fmax agree with the
        // strict-comparison rule that MinimizeAndMaximizeOnSpecialValues pins down.
        EXPECT_TRUE(EachComponentNear(
            *H::Minimize(&out, &a, &b), [&](size_t i) { return std::fmin(fa[i], fb[i]); }, 0));
        EXPECT_TRUE(EachComponentNear(
            *H::Maximize(&out, &a, &b), [&](size_t i) { return std::fmax(fa[i], fb[i]); }, 0));

        // a + s(b - a) rounds three times; s spans [-10, 10], so judge the error
        // against the size of the terms.
        H::Lerp(&out, &a, &b, s);
        const Floats<R> lerp = Components(out);
        for (size_t i = 0; i < lerp.size(); ++i) {
            // The reference is formed in double. The allowance of 3 · 2^-24 times the summed
            // magnitudes covers one rounding each for b - a, the product and the sum.
            const double reference = fa[i] + double(s) * (double(fb[i]) - fa[i]);
            const double terms =
                std::fabs(fa[i]) + std::fabs(s) * (std::fabs(fa[i]) + std::fabs(fb[i]));
            EXPECT_NEAR(lerp[i], reference, 3 * 0x1p-24 * terms) << "component " << i;
        }
    }
}

TYPED_TEST(VectorHelpers, LerpEndsAtItsInputs) {
    using H = TypeParam;
    using R = typename H::Record;
    const R a = Make<R>({1.1f, -7.3f, 0.01f, 1e5f}), b = Make<R>({-2.9f, 0.3f, 3e-3f, -2e4f});
    R out;
    // At s = 0 the product s(b - a) is a zero, and adding a zero to any nonzero component leaves
    // it unchanged. So the result must be a, bit for bit.
    EXPECT_TRUE(SameBits(*H::Lerp(&out, &a, &b, 0.0f), a));
    // At s = 1 only b - a has been rounded: within half an ulp of it and of b.
    const Floats<R> atOne = Components(*H::Lerp(&out, &a, &b, 1.0f));
    const Floats<R> fa = Components(a), fb = Components(b);
    for (size_t i = 0; i < fb.size(); ++i)
        EXPECT_NEAR(atOne[i], fb[i], 0x1p-24 * (std::fabs(fb[i] - fa[i]) + std::fabs(fb[i])));

    // Beyond the ends it extrapolates along the line (values whose sums are exact).
    const R c = Make<R>({1, -7, 0.5f, 100}), d = Make<R>({-3, 0.25f, 3, -20});
    // Lerp(d, c, 2) = d + 2(c - d) = 2c - d, and Lerp(d, c, -1) = d - (c - d) = 2d - c. For
    // component 0, -3 + 2 · 4 = 5 = 2 · 1 + 3, and every step here is exact.
    EXPECT_EQ(*H::Lerp(&out, &d, &c, 2.0f), c * 2.0f - d);
    EXPECT_EQ(*H::Lerp(&out, &d, &c, -1.0f), d * 2.0f - c);
}

// The comparison takes a's component only where it is strictly smaller
// (larger): equal zeros of either sign and any NaN give b's component.
TEST(VectorHelpers, MinimizeAndMaximizeOnSpecialValues) {
    const struct {
        float a, b, min, max;
    } cases[] = {
        {-kInf, kInf, -kInf, kInf}, {kInf, 3, 3, kInf},     {0.0f, -0.0f, -0.0f, -0.0f},
        {-0.0f, 0.0f, 0.0f, 0.0f},  {kNaN, 2, 2, 2},        {2, kNaN, kNaN, kNaN},
        {-1, -1, -1, -1},           {1e-45f, 0, 0, 1e-45f},
    };
    for (const auto& c : cases) {
        // The case in each component in turn, with ordinary values around it.
        for (size_t at = 0; at < 4; ++at) {
            // The other components hold 5 and 6, so an untouched min shows 5 and an untouched max
            // shows 6.
            Floats<Vector4> fa = {5, 5, 5, 5}, fb = {6, 6, 6, 6};
            fa[at] = c.a;
            fb[at] = c.b;
            const Vector4 a = FromComponents<Vector4>(fa), b = FromComponents<Vector4>(fb);
            Vector4 min, max;
            Floats<Vector4> fmin = Components(*Vec4Minimize(&min, &a, &b));
            Floats<Vector4> fmax = Components(*Vec4Maximize(&max, &a, &b));
            // The comparison is on bits, so NaN results and zero signs are checked exactly rather
            // than through float equality.
            EXPECT_EQ(Bits(fmin[at]), Bits(c.min)) << c.a << " vs " << c.b;
            EXPECT_EQ(Bits(fmax[at]), Bits(c.max)) << c.a << " vs " << c.b;
            // Resetting the tested position lets one comparison of the whole vector catch any
            // change to the neighbouring components.
            fmin[at] = 5;
            fmax[at] = 6;
            EXPECT_EQ(FromComponents<Vector4>(fmin), Vector4(5, 5, 5, 5));
            EXPECT_EQ(FromComponents<Vector4>(fmax), Vector4(6, 6, 6, 6));
        }
    }
}

TYPED_TEST(VectorHelpers, OutputMayBeAnInput) {
    using H = TypeParam;
    using R = typename H::Record;
    std::mt19937 rng(78);
    const R a = Random<R>(rng), b = Random<R>(rng);
    // std::function brings every helper to one three-pointer signature. Lerp is fixed at s = 0.3,
    // and Scale ignores its third argument.
    const std::function<R*(R*, const R*, const R*)> helpers[] = {
        H::Add,
        H::Subtract,
        H::Minimize,
        H::Maximize,
        [](R* out, const R* x, const R* y) { return H::Lerp(out, x, y, 0.3f); },
        [](R* out, const R* x, const R*) { return H::Scale(out, x, -1.7f); },
    };
    for (const auto& helper : helpers) {
        R separate;
        helper(&separate, &a, &b);
        R first = a, second = b;
        // The output aliases each input in turn and must still match the separate result bitwise.
        // A helper that wrote a component before it had read all of its inputs would fail here.
        EXPECT_TRUE(SameBits(*helper(&first, &first, &b), separate));
        EXPECT_TRUE(SameBits(*helper(&second, &a, &second), separate));
    }
}

TEST(Vec2CCW, SignTellsTheTurn) {
    const struct {
        Vector2 a, b;
        float ccw;
    } cases[] = {
        {{1, 0}, {0, 1}, 1},    // a quarter turn counter-clockwise
        {{0, 1}, {1, 0}, -1},   // and back
        {{2, 3}, {4, 6}, 0},    // parallel
        {{2, 3}, {-4, -6}, 0},  // opposite
        {{3, 1}, {-1, 2}, 7},   // 3·2 − 1·(−1)
        {{1e20f, 0}, {0, 1e20f}, kInf},
    };
    // The expected values are a.x · b.y - a.y · b.x. In the last case, 1e20 · 1e20 = 1e40 exceeds
    // the float range, so the result is inf.
    for (const auto& c : cases) EXPECT_EQ(Vec2CCW(&c.a, &c.b), c.ccw) << c.ccw;
    static_assert([] {
        const Vector2 x(1, 0), y(0, 1);
        return Vec2CCW(&x, &y) == 1.0f;
    }());

    std::mt19937 rng(90);
    for (int trial = 0; trial < 100; ++trial) {
        const Vector2 a = Random<Vector2>(rng), b = Random<Vector2>(rng);
        const double terms = std::fabs(double(a.x) * b.y) + std::fabs(double(a.y) * b.x);
        // The allowance of 3 · 2^-24 times the two products' magnitudes covers the rounding of
        // each product and of the difference.
        EXPECT_NEAR(Vec2CCW(&a, &b), double(a.x) * b.y - double(a.y) * b.x, 3 * 0x1p-24 * terms);
    }
}

TEST(Vec3Cross, AxesFollowEachOtherAndOrderFlipsTheSign) {
    const Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const struct {
        Vector3 a, b, cross;
    } cases[] = {
        {x, y, z},  {y, z, x},         {z, x, y},
        {y, x, -z}, {x, x, Vector3{}}, {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(-3, 6, -3)},
    };
    // The cases include x → y → z in cyclic order, the sign flip when the operands swap, and zero
    // for parallel inputs. Also (1, 2, 3) × (4, 5, 6) = (2·6 - 3·5, 3·4 - 1·6, 1·5 - 2·4) = (-3,
    // 6, -3).
    for (const auto& c : cases) {
        Vector3 out;
        EXPECT_EQ(*Vec3Cross(&out, &c.a, &c.b), c.cross);
    }
    static_assert([] {
        const Vector3 a(1, 0, 0), b(0, 1, 0);
        Vector3 out{};
        Vec3Cross(&out, &a, &b);
        return out == Vector3(0, 0, 1);
    }());
}

TEST(Vec3Cross, MatchesDoubleReferenceAndIsPerpendicular) {
    std::mt19937 rng(91);
    for (int trial = 0; trial < 200; ++trial) {
        const Vector3 a = Random<Vector3>(rng), b = Random<Vector3>(rng);
        Vector3 c;
        Vec3Cross(&c, &a, &b);
        const double ref[] = {double(a.y) * b.z - double(a.z) * b.y,
                              double(a.z) * b.x - double(a.x) * b.z,
                              double(a.x) * b.y - double(a.y) * b.x};
        // The product of the two inputs' L1 norms bounds the magnitude of every term in every
        // component, so one allowance serves all three.
        const double terms = (std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z)) *
                             (std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z));
        EXPECT_NEAR(c.x, ref[0], 3 * 0x1p-24 * terms) << "trial " << trial;
        EXPECT_NEAR(c.y, ref[1], 3 * 0x1p-24 * terms) << "trial " << trial;
        EXPECT_NEAR(c.z, ref[2], 3 * 0x1p-24 * terms) << "trial " << trial;
        // Perpendicular to both inputs, within the rounding of the terms.
        EXPECT_NEAR(Vec3Dot(&c, &a), 0.0,
                    1e-5 * terms * (std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z)));
        EXPECT_NEAR(Vec3Dot(&c, &b), 0.0,
                    1e-5 * terms * (std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z)));
    }
}

TEST(Vec3Cross, OutputMayBeEitherInput) {
    const Vector3 a(1.5f, -2, 7), b(0.25f, 3, -1);
    Vector3 separate;
    Vec3Cross(&separate, &a, &b);
    Vector3 first = a, second = b, both = a;
    EXPECT_EQ(*Vec3Cross(&first, &first, &b), separate);
    EXPECT_EQ(*Vec3Cross(&second, &a, &second), separate);
    // With all three pointers aliased the result must be zero, since each component is y·z - z·y
    // for the same values. That holds only if every input is read before any output component is
    // written.
    EXPECT_EQ(*Vec3Cross(&both, &both, &both), Vector3{});
}

}  // namespace
}  // namespace v3id
