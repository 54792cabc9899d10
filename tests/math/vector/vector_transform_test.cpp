// Transforms of vectors by a matrix, single and strided arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/math/vector/vector_forms.h"
#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::ArithmeticTolerance;
using test::ExpectEveryForm;
using test::ReciprocalTolerance;
using test::SameBits;
using test::Tolerance;

// Infinity is placed where a transform must skip the element. It also serves as the expected
// result of the unguarded division by zero.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Quiet NaN fills the rows and columns that the normal transforms must not read. A NaN there would
// spread to every output it touched.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Distinct, exactly representable elements; column 4 gives w values well
// away from 0 and from 1 for the test points.
constexpr Matrix kM = {{{1.5f, -0.5f, 2.0f, 0.25f},
                        {0.75f, 2.5f, -1.0f, -0.5f},
                        {-2.0f, 0.5f, 1.25f, 0.125f},
                        {3.0f, -4.0f, 0.5f, 2.0f}}};

// The row vector (x, y, z, w) times m, by the definition of the product.
struct Row {
    // Holding the components in double means the reference product rounds to float only once, when
    // a test casts or calls ToVector4.
    double c[4];
};
// Each output column j is the dot product of (x, y, z, w) with column j of m, summed in double.
// For kM and (1, 2, 3, 1), column 4 gives 0.25 - 1 + 0.375 + 2 = 1.625.
Row Times(double x, double y, double z, double w, const Matrix& m) {
    Row r;
    for (int j = 0; j < 4; ++j)
        r.c[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + w * m.m[3][j];
    return r;
}
// Each double component is rounded to float on its own, giving the reference result for the slots
// that return a Vector4.
Vector4 ToVector4(const Row& r) {
    return {float(r.c[0]), float(r.c[1]), float(r.c[2]), float(r.c[3])};
}

// With kM and w = 1 these points give w' of 1.625, 2.25 and 4.9375. Every coordinate transform
// below therefore takes the dividing path rather than the near-one shortcut.
const Vector3 kPoints[] = {{1, 2, 3}, {-0.5f, 0.25f, 4}, {7, -3, -2.5f}};

// Each slot is checked against Times with the homogeneous coordinates it implies. Two-component
// inputs get z = 0. Points get w = 1, normals get w = 0, and the Vector4 form keeps its own w of
// -1.5.
TEST(VectorTransform, EveryFormComputesTheRowVectorProduct) {
    for (const Vector3& p : kPoints) {
        const Vector2 p2 = {p.x, p.y};
        const Vector4 p4 = {p.x, p.y, p.z, -1.5f};
        ExpectEveryForm<SlotId::Vec2Transform>(ArithmeticTolerance,
                                               ToVector4(Times(p.x, p.y, 0, 1, kM)), &p2, &kM);
        ExpectEveryForm<SlotId::Vec3Transform>(ArithmeticTolerance,
                                               ToVector4(Times(p.x, p.y, p.z, 1, kM)), &p, &kM);
        ExpectEveryForm<SlotId::Vec4Transform>(ArithmeticTolerance,
                                               ToVector4(Times(p.x, p.y, p.z, -1.5, kM)), &p4, &kM);

        // With w = 0 the fourth row of kM contributes nothing, so a normal ignores translation.
        const Row normal = Times(p.x, p.y, p.z, 0, kM);
        ExpectEveryForm<SlotId::Vec3TransformNormal>(
            ArithmeticTolerance,
            Vector3{float(normal.c[0]), float(normal.c[1]), float(normal.c[2])}, &p, &kM);
        // With z = 0 and w = 0 only the first two rows of kM contribute to a two-component normal.
        const Row normal2 = Times(p.x, p.y, 0, 0, kM);
        ExpectEveryForm<SlotId::Vec2TransformNormal>(
            ArithmeticTolerance, Vector2{float(normal2.c[0]), float(normal2.c[1])}, &p2, &kM);

        // The coordinate result is the product divided by its own w'. Reciprocal tolerance is used
        // here instead of arithmetic tolerance because a division is involved.
        const Row point = Times(p.x, p.y, p.z, 1, kM);
        ExpectEveryForm<SlotId::Vec3TransformCoord>(
            ReciprocalTolerance,
            Vector3{float(point.c[0] / point.c[3]), float(point.c[1] / point.c[3]),
                    float(point.c[2] / point.c[3])},
            &p, &kM);
        const Row point2 = Times(p.x, p.y, 0, 1, kM);
        ExpectEveryForm<SlotId::Vec2TransformCoord>(
            ReciprocalTolerance,
            Vector2{float(point2.c[0] / point2.c[3]), float(point2.c[1] / point2.c[3])}, &p2, &kM);
    }
}

// Rows and columns an operation does not use may hold anything: an infinity
// or NaN there must not reach the result (it would if it were multiplied by
// zero instead of skipped).
TEST(VectorTransform, UnusedRowsAndColumnsAreNotRead) {
    const Vector3 p = kPoints[0];
    const Vector2 p2 = {p.x, p.y};

    // The third row is all infinity. The two-component transforms take z = 0, so any form that
    // multiplied that row by zero would produce NaN instead of skipping it.
    Matrix row3Poisoned = kM;
    for (float& e : row3Poisoned.m[2]) e = kInf;
    ExpectEveryForm<SlotId::Vec2Transform>(
        ArithmeticTolerance, ToVector4(Times(p.x, p.y, 0, 1, kM)), &p2, &row3Poisoned);
    // The expected values come from the clean kM, so the poisoned row must have no effect at all.
    const Row point2 = Times(p.x, p.y, 0, 1, kM);
    ExpectEveryForm<SlotId::Vec2TransformCoord>(
        ReciprocalTolerance,
        Vector2{float(point2.c[0] / point2.c[3]), float(point2.c[1] / point2.c[3])}, &p2,
        &row3Poisoned);

    // Both the fourth row and the fourth column are NaN. A three-component normal uses w = 0 and
    // returns only three components, so it reads neither.
    Matrix translationPoisoned = kM;
    for (float& e : translationPoisoned.m[3]) e = kNaN;
    for (auto& row : translationPoisoned.m) row[3] = kNaN;
    const Row normal = Times(p.x, p.y, p.z, 0, kM);
    ExpectEveryForm<SlotId::Vec3TransformNormal>(
        ArithmeticTolerance, Vector3{float(normal.c[0]), float(normal.c[1]), float(normal.c[2])},
        &p, &translationPoisoned);
    // The matrix already has NaN in its fourth row and column, and now the third row and column
    // join them. This leaves only the top-left 2x2 block that a two-component normal may read.
    for (float& e : translationPoisoned.m[2]) e = kNaN;
    for (auto& row : translationPoisoned.m) row[2] = kNaN;
    const Row normal2 = Times(p.x, p.y, 0, 0, kM);
    ExpectEveryForm<SlotId::Vec2TransformNormal>(ArithmeticTolerance,
                                                 Vector2{float(normal2.c[0]), float(normal2.c[1])},
                                                 &p2, &translationPoisoned);
}

// The portable coordinate transforms divide by w unless it lies within 2^-23
// of 1; then the undivided components are the result, bit for bit.
TEST(VectorTransformCoord, PortableSkipsTheDivisionOnlyWhenWIsNearlyOne) {
    // Below 1 the float spacing is 2^-24, and above 1 it is 2^-23. So 1 + 2^-23 is the next float
    // up and counts as near one, while 1 + 2^-22 is two steps up and does not. Below 1, the values
    // two steps down count as near one, while 1 - 3*2^-24 lies just past 2^-23 and does not.
    const struct {
        float w;
        bool divides;
    } cases[] = {
        {1.0f, false},
        {1.0f + 0x1p-23f, false},
        {1.0f - 0x1p-23f, false},
        {1.0f - 0x1p-24f, false},
        {1.0f + 0x1p-22f, true},
        {1.0f - 0x3p-24f, true},
        {2.0f, true},
        {-1.0f, true},
        {0.1f, true},
    };
    // When w = 2 the divided values 1.5, 2.5 and -3.5 are exact. When w = -1 the signs flip, so
    // the divided bits always differ from p.
    const Vector3 p = {3, 5, -7};
    const Vector2 p2 = {3, 5};
    for (const auto& c : cases) {
        // Identity with w' = c.w for every point: m44 = w, the rest of column 4 zero.
        Matrix m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, c.w}}};
        Vector3 out;
        portable::Vec3TransformCoord(&out, &p, &m);
        Vector2 out2;
        portable::Vec2TransformCoord(&out2, &p2, &m);
        // A dividing case must match the double-precision quotient within one ulp. It must also
        // differ from the undivided input, so a form cannot pass by skipping the division.
        if (c.divides) {
            const Vector3 divided = {float(3 / double(c.w)), float(5 / double(c.w)),
                                     float(-7 / double(c.w))};
            EXPECT_TRUE(test::RecordNearUlps(out, divided, 1)) << "w = " << c.w;
            EXPECT_FALSE(SameBits(out, p)) << "w = " << c.w;
            EXPECT_TRUE(test::RecordNearUlps(out2, Vector2{divided.x, divided.y}, 1))
                << "w = " << c.w;
        } else {
            // On the shortcut path the output must be the input bit for bit. Being within an ulp
            // of it is not enough.
            EXPECT_TRUE(SameBits(out, p)) << "w = " << c.w;
            EXPECT_TRUE(SameBits(out2, p2)) << "w = " << c.w;
        }
    }
}

TEST(VectorTransformCoord, PortableDividesByZeroAsIeeeArithmeticDoes) {
    // Column 4 all zero: w' = 0, and nothing guards the division.
    Matrix m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
    // With w' = 0 the quotients follow IEEE rules: 3/0 is +inf, 0/0 is NaN and -7/0 is -inf.
    const Vector3 p = {3, 0, -7};
    Vector3 out;
    portable::Vec3TransformCoord(&out, &p, &m);
    EXPECT_EQ(out.x, kInf);
    EXPECT_TRUE(std::isnan(out.y));
    EXPECT_EQ(out.z, -kInf);
}

// Only the specialisation below is defined. A slot whose function type is not (out, in, matrix)
// fails to compile when used with ExpectOutputMayBeTheInput.
template <typename F>
struct SingleTraits;
// This extracts the output and input record types from a single-vector slot's function pointer
// type.
template <typename O, typename I>
struct SingleTraits<O* (*)(O*, const I*, const Matrix*)> {
    using Out = O;
    using In = I;
};

// Writing over the input (for a Vector4 result: over a Vector4 whose leading
// floats are the input) gives what writing elsewhere gives, in every form.
template <SlotId S>
void ExpectOutputMayBeTheInput() {
    using Out = typename SingleTraits<runtime::SlotFunction<S>>::Out;
    using In = typename SingleTraits<runtime::SlotFunction<S>>::In;
    // Every form of the slot, in every family, is exercised.
    for (const auto& form : test::FormsOf<S>()) {
        // A Vector4 is the largest record, so the buffer can hold any Out. Smaller inputs read
        // only its leading floats.
        const Vector4 input = {1.25f, -2, 3, 0.5f};
        Vector4 buffer = input;
        Out separate;
        form.function(&separate, reinterpret_cast<const In*>(&input), &kM);
        // Output and input alias the same address. A form that wrote a component before reading
        // all the input would differ from the separate result.
        form.function(reinterpret_cast<Out*>(&buffer), reinterpret_cast<const In*>(&buffer), &kM);
        // Only the first sizeof(Out) bytes are compared. Any bytes of the buffer beyond the result
        // are not checked.
        EXPECT_EQ(std::memcmp(&buffer, &separate, sizeof(Out)), 0)
            << runtime::SlotName(uint32_t(S)) << " in the " << form.family << " form";
    }
}

// All seven single-vector transform slots are covered, including both Coord forms and both Normal
// forms.
TEST(VectorTransform, OutputMayBeTheInputInEveryForm) {
    ExpectOutputMayBeTheInput<SlotId::Vec2Transform>();
    ExpectOutputMayBeTheInput<SlotId::Vec3Transform>();
    ExpectOutputMayBeTheInput<SlotId::Vec4Transform>();
    ExpectOutputMayBeTheInput<SlotId::Vec2TransformCoord>();
    ExpectOutputMayBeTheInput<SlotId::Vec3TransformCoord>();
    ExpectOutputMayBeTheInput<SlotId::Vec2TransformNormal>();
    ExpectOutputMayBeTheInput<SlotId::Vec3TransformNormal>();
}

// ---- Strided arrays ---------------------------------------------------------

template <typename F>
struct ArrayTraits;
// This mirrors SingleTraits for the array signature (out, outStride, in, inStride, matrix, n).
template <typename O, typename I>
struct ArrayTraits<O* (*)(O*, uint32_t, const I*, uint32_t, const Matrix*, uint32_t)> {
    using Out = O;
    using In = I;
};

// Copying through memcpy reads a record at any byte offset, including offsets that are not aligned
// for T.
template <typename T>
T ReadAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Counts that meet every batching rule of the families: below, at and above
// the group sizes and the thresholds at which batching starts.
constexpr uint32_t kCounts[] = {0, 1, 3, 4, 5, 11, 12, 13, 17};

// Array form A against single form S: element i of the output is the single
// transform of input element i (bit for bit in the portable form, within the
// family's tolerance of the portable single form elsewhere); no byte between
// or after the output elements is written; n = 0 writes nothing; the return
// value is the output pointer.
template <SlotId A, SlotId S>
void CheckArrayForm(Tolerance (*tolerance)(const std::string&)) {
    using Out = typename ArrayTraits<runtime::SlotFunction<A>>::Out;
    using In = typename ArrayTraits<runtime::SlotFunction<A>>::In;
    // The portable single form is the reference for every family's array form.
    const auto single =
        reinterpret_cast<runtime::SlotFunction<S>>(runtime::PortableSlot(uint32_t(S)));
    const char* name = runtime::SlotName(uint32_t(A));

    // The generator is seeded from the slot id, so each slot sees the same inputs on every run.
    std::mt19937 random{static_cast<uint32_t>(A)};
    std::uniform_real_distribution<float> d(-2, 2);
    // Three stride pairs are tested: packed records, a wide 32-byte input stride with an output
    // stride of at least 16, and records padded by 4 and 12 bytes.
    const struct {
        uint32_t in, out;
    } strides[] = {
        {sizeof(In), sizeof(Out)},
        {32, std::max<uint32_t>(16, sizeof(Out))},
        {sizeof(In) + 4, sizeof(Out) + 12},
    };
    for (const auto& form : test::FormsOf<A>()) {
        const Tolerance t = tolerance(form.family);
        for (const auto& stride : strides) {
            for (uint32_t n : kCounts) {
                // The gaps and the 16-byte tail are filled with 0xAB. A write anywhere in the
                // input shows up in the comparison with inBefore.
                std::vector<unsigned char> in(std::size_t{n} * stride.in + 16, 0xAB);
                std::vector<Out> expected(n);
                for (uint32_t i = 0; i < n; ++i) {
                    In v;
                    float components[sizeof(In) / sizeof(float)];
                    for (float& c : components) c = d(random);
                    std::memcpy(&v, components, sizeof v);
                    std::memcpy(in.data() + std::size_t{i} * stride.in, &v, sizeof v);
                    // The expected value is computed from a separate copy, before the array form
                    // runs.
                    single(&expected[i], &v, &kM);
                }
                const std::vector<unsigned char> inBefore = in;
                // Backed by floats so that the records are aligned as records.
                std::vector<float> outFloats((std::size_t{n} * stride.out + 64) / sizeof(float));
                // 0xCD marks every byte the array form must leave alone. The 64 spare bytes after
                // the last record catch overruns.
                std::memset(outFloats.data(), 0xCD, outFloats.size() * sizeof(float));
                auto* out = reinterpret_cast<Out*>(outFloats.data());
                // The input is copied into float-backed storage so the records are float-aligned.
                // Rounding the size up to whole floats keeps the copy in bounds.
                std::vector<float> inFloats((in.size() + 3) / 4);
                std::memcpy(inFloats.data(), in.data(), in.size());

                EXPECT_EQ(
                    form.function(out, stride.out, reinterpret_cast<const In*>(inFloats.data()),
                                  stride.in, &kM, n),
                    out)
                    << name;
                std::vector<unsigned char> bytes(outFloats.size() * sizeof(float));
                std::memcpy(bytes.data(), outFloats.data(), bytes.size());
                std::vector<bool> written(bytes.size(), false);
                // The portable family must equal the single form bit for bit. Other families must
                // come within their own ulp and absolute tolerance.
                for (uint32_t i = 0; i < n; ++i) {
                    const std::size_t at = std::size_t{i} * stride.out;
                    const Out got = ReadAt<Out>(bytes, at);
                    const bool same =
                        form.family == "portable"
                            ? SameBits(got, expected[i])
                            : bool(test::RecordNearUlps(got, expected[i], t.ulps, t.absolute));
                    EXPECT_TRUE(same)
                        << name << " (" << form.family << "), n = " << n << ", strides "
                        << stride.in << "/" << stride.out << ", element " << i;
                    for (std::size_t b = 0; b < sizeof(Out); ++b) written[at + b] = true;
                }
                // Any byte outside the records that no longer holds 0xCD was written by the form.
                // The loop reports only the first such byte per case.
                for (std::size_t b = 0; b < bytes.size(); ++b) {
                    if (!written[b] && bytes[b] != 0xCD) {
                        ADD_FAILURE()
                            << name << " (" << form.family << "), n = " << n << ", strides "
                            << stride.in << "/" << stride.out << ": wrote byte " << b;
                        break;
                    }
                }
                // The float copy is moved back to bytes so the comparison covers the padding
                // between input records.
                std::memcpy(in.data(), inFloats.data(), in.size());
                EXPECT_TRUE(in == inBefore) << name << " (" << form.family << ") wrote its input";
            }
        }

        // In place, with output and input sharing one buffer and one stride
        // that holds the larger record: each element is read before it is
        // overwritten, so the results are those of separate arrays.
        const uint32_t stride = std::max(sizeof(In), sizeof(Out));
        for (uint32_t n : kCounts) {
            // The four spare floats keep the byte count in range when n * stride is not a multiple
            // of a float.
            std::vector<float> buffer(std::size_t{n} * stride / sizeof(float) + 4, 0.0f);
            std::vector<Out> expected(n);
            for (uint32_t i = 0; i < n; ++i) {
                float components[sizeof(In) / sizeof(float)];
                for (float& c : components) c = d(random);
                In v;
                std::memcpy(&v, components, sizeof v);
                std::memcpy(
                    reinterpret_cast<unsigned char*>(buffer.data()) + std::size_t{i} * stride, &v,
                    sizeof v);
                // The expected value comes from the separate copy v, not from the shared buffer.
                single(&expected[i], &v, &kM);
            }
            auto* records = reinterpret_cast<Out*>(buffer.data());
            // Output and input are the same pointer with the same stride. Record i is therefore
            // overwritten right after it is read.
            form.function(records, stride, reinterpret_cast<const In*>(buffer.data()), stride, &kM,
                          n);
            for (uint32_t i = 0; i < n; ++i) {
                Out got;
                std::memcpy(
                    &got, reinterpret_cast<unsigned char*>(buffer.data()) + std::size_t{i} * stride,
                    sizeof got);
                // Here every family, portable included, is held only to the tolerance, not to bit
                // equality.
                EXPECT_TRUE(test::RecordNearUlps(got, expected[i], t.ulps, t.absolute))
                    << name << " (" << form.family << ") in place, n = " << n << ", element " << i;
            }
        }
    }
}

// Each array slot is checked against its single counterpart. The Coord slots use reciprocal
// tolerance because they divide.
TEST(VectorTransformArray, Vec2TransformArray) {
    CheckArrayForm<SlotId::Vec2TransformArray, SlotId::Vec2Transform>(ArithmeticTolerance);
}
TEST(VectorTransformArray, Vec2TransformCoordArray) {
    CheckArrayForm<SlotId::Vec2TransformCoordArray, SlotId::Vec2TransformCoord>(
        ReciprocalTolerance);
}
TEST(VectorTransformArray, Vec2TransformNormalArray) {
    CheckArrayForm<SlotId::Vec2TransformNormalArray, SlotId::Vec2TransformNormal>(
        ArithmeticTolerance);
}
TEST(VectorTransformArray, Vec3TransformArray) {
    CheckArrayForm<SlotId::Vec3TransformArray, SlotId::Vec3Transform>(ArithmeticTolerance);
}
TEST(VectorTransformArray, Vec3TransformCoordArray) {
    CheckArrayForm<SlotId::Vec3TransformCoordArray, SlotId::Vec3TransformCoord>(
        ReciprocalTolerance);
}
TEST(VectorTransformArray, Vec3TransformNormalArray) {
    CheckArrayForm<SlotId::Vec3TransformNormalArray, SlotId::Vec3TransformNormal>(
        ArithmeticTolerance);
}
TEST(VectorTransformArray, Vec4TransformArray) {
    CheckArrayForm<SlotId::Vec4TransformArray, SlotId::Vec4Transform>(ArithmeticTolerance);
}

// Each element's own w decides whether it is divided.
TEST(VectorTransformArray, PortableCoordArrayTestsEachElementsW) {
    // The only non-identity element makes w' = 1 + z * 2^-22, so each input's z alone sets how
    // close its w' is to one.
    const Matrix m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0x1p-22f}, {0, 0, 0, 1}}};
    const Vector3 in[3] = {{3, 5, 0}, {3, 5, 1}, {3, 5, 0.5f}};  // w' = 1, 1 + 2^-22, 1 + 2^-23
    Vector3 out[3];
    // Packed strides are used, so the three elements are adjacent Vector3 records.
    portable::Vec3TransformCoordArray(out, sizeof(Vector3), in, sizeof(Vector3), &m, 3);
    EXPECT_TRUE(SameBits(out[0], in[0]));
    // Only the middle element, whose w' is two float steps above one, is divided. Its neighbours
    // keep their input bits, so the shortcut is decided per element and never for the whole array.
    EXPECT_FALSE(SameBits(out[1], in[1]));
    EXPECT_TRUE(SameBits(out[2], in[2]));
}

}  // namespace
}  // namespace v3id
