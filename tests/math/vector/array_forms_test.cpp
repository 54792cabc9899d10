// The strided array transforms, once per family: each element is the single
// transform of its input element, nothing but the output records is written,
// the input is left alone, and in place gives what separate arrays give.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_vector.h"
#include "tests/support/scoped_slot.h"
#include "tests/support/tolerance.h"
#include "tests/support/edge_floats.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::OperationKind;
using test::Reference;
using test::SameBits;
using test::Samples;
using test::TransformKind;

// Counts on both sides of every family's group sizes and of the thresholds
// at which batching starts, and a few longer arrays.
constexpr uint32_t kCounts[] = {0,  1,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                12, 13, 14, 15, 16, 17, 19, 23, 31, 40};

constexpr unsigned char kFill = 0xA5;

// Distinct, exactly representable elements; column 4 keeps w in [0.25, 3.75]
// for inputs in [-2, 2].
constexpr Matrix kM = {{{1.5f, -0.5f, 2.0f, 0.25f},
                        {0.75f, 2.5f, -1.0f, -0.5f},
                        {-2.0f, 0.5f, 1.25f, 0.125f},
                        {3.0f, -4.0f, 0.5f, 2.0f}}};

template <SlotId A, SlotId S, TransformKind K>
class ArrayForms : public test::FormTest<A> {
  protected:
    using Out = typename test::RecordsOf<runtime::SlotFunction<A>>::Output;
    using In = typename test::RecordsOf<runtime::SlotFunction<A>>::Input;
    using Single = runtime::SlotFunction<S>;
    static constexpr OperationKind kKind =
        K == TransformKind::Coordinate ? OperationKind::Reciprocal : OperationKind::Transform;

    struct Strides {
        uint32_t in, out;
    };

    // Packed, padded on either side or both, one stride for both sides, and
    // wide.
    static std::vector<Strides> AllStrides() {
        const uint32_t larger = std::max(sizeof(In), sizeof(Out));
        return {{sizeof(In), sizeof(Out)},
                {sizeof(In) + 4, sizeof(Out) + 8},
                {sizeof(In), sizeof(Out) + 8},
                {sizeof(In) + 4, sizeof(Out)},
                {sizeof(In) + 4, sizeof(Out) + 12},
                {16, sizeof(Out)},
                {larger, larger},
                {32, std::max<uint32_t>(16, sizeof(Out))},
                {32, std::max<uint32_t>(24, sizeof(Out))}};
    }

    static std::vector<unsigned char> RandomInput(Samples& samples, uint32_t n, uint32_t stride) {
        std::vector<unsigned char> input(size_t(n) * stride + 16);
        for (size_t at = 0; at + 4 <= input.size(); at += 4) {
            const float f = samples.Uniform(-2, 2);
            std::memcpy(&input[at], &f, 4);
        }
        return input;
    }

    // Backed by floats so that the records are aligned as records.
    static Out* Call(runtime::SlotFunction<A> function, std::vector<float>& out, uint32_t outStride,
                     const std::vector<unsigned char>& input, uint32_t inStride, const Matrix& m,
                     uint32_t n) {
        std::vector<float> in((input.size() + 3) / 4);
        std::memcpy(in.data(), input.data(), input.size());
        Out* records = reinterpret_cast<Out*>(out.data());
        Out* result =
            function(records, outStride, reinterpret_cast<const In*>(in.data()), inStride, &m, n);
        EXPECT_EQ(std::memcmp(in.data(), input.data(), input.size()), 0) << "the input was written";
        return result == records ? records : nullptr;
    }

    // The SSE-class forms batch groups of elements and leave the rest to a
    // single form (the Vec2 forms through the public entry): their elements
    // carry exactly the bits of the family's own single form, or the SSE one
    // where the family reuses it. Null for the other families.
    Single OwnSingleForm() const {
        if (this->family() != "sse" && this->family() != "sse2") return nullptr;
        for (const char* name : {this->family().c_str(), "sse"})
            if (auto f = runtime::FormFor(test::FamilyNamed(name)->forms(), uint32_t(S)))
                return reinterpret_cast<Single>(f);
        return nullptr;
    }

    // Element i of the output is the single transform of input element i:
    // bit for bit in the portable form (and in the SSE-class forms, of their
    // own single form); within the family's tolerance of the portable single
    // form and of the double reference elsewhere. No byte between or after
    // the output records is written, n = 0 writes nothing, and the return
    // value is the output pointer.
    void EveryElementIsTheSingleTransform() {
        const auto single = reinterpret_cast<Single>(runtime::PortableSlot(uint32_t(S)));
        const Single own = OwnSingleForm();
        if (this->family() == "sse" || this->family() == "sse2") {
            ASSERT_NE(own, nullptr);
        }
        std::optional<test::ScopedSlot<S>> entry;
        if (own) entry.emplace(own);
        Samples samples{static_cast<uint32_t>(A)};
        for (const Matrix& m : {kM, samples.Projective()}) {
            for (const Strides& stride : AllStrides()) {
                for (uint32_t n : kCounts) {
                    SCOPED_TRACE(::testing::Message()
                                 << "n = " << n << ", strides " << stride.in << "/" << stride.out);
                    const std::vector<unsigned char> input = RandomInput(samples, n, stride.in);
                    std::vector<float> out((size_t(n) * stride.out + 64) / 4);
                    std::memset(out.data(), kFill, out.size() * 4);
                    ASSERT_NE(Call(this->form(), out, stride.out, input, stride.in, m, n), nullptr)
                        << "another pointer returned";
                    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
                    std::vector<bool> written(out.size() * 4, false);
                    for (uint32_t i = 0; i < n; ++i) {
                        In v;
                        std::memcpy(&v, &input[size_t(i) * stride.in], sizeof v);
                        Out got, expected;
                        std::memcpy(&got, bytes + size_t(i) * stride.out, sizeof got);
                        single(&expected, &v, &m);
                        if (own) {
                            Out ownResult;
                            own(&ownResult, &v, &m);
                            EXPECT_TRUE(SameBits(got, ownResult))
                                << "element " << i << " against the family's single form";
                        }
                        if (this->portable()) {
                            EXPECT_TRUE(SameBits(got, expected)) << "element " << i;
                        } else {
                            const Reference<Out> reference = test::ReferenceTransform<Out>(v, m, K);
                            EXPECT_TRUE(this->Agrees(got, expected, reference.value,
                                                     reference.magnitude, kKind))
                                << "element " << i;
                        }
                        std::fill_n(written.begin() + size_t(i) * stride.out, sizeof(Out), true);
                    }
                    for (size_t b = 0; b < written.size(); ++b) {
                        if (!written[b] && bytes[b] != kFill) {
                            ADD_FAILURE() << "wrote byte " << b;
                            break;
                        }
                    }
                }
            }
        }
    }

    // In place, output and input sharing one buffer and one stride that
    // holds the larger record: each element is read before it is
    // overwritten, so the result is, bit for bit, that of separate arrays.
    void InPlaceMatchesSeparateArrays() {
        Samples samples{static_cast<uint32_t>(A) + 1};
        const Matrix m = samples.Projective();
        for (uint32_t stride : {uint32_t(std::max(sizeof(In), sizeof(Out))), uint32_t(32)}) {
            for (uint32_t n : kCounts) {
                SCOPED_TRACE(::testing::Message() << "n = " << n << ", stride " << stride);
                const std::vector<unsigned char> input = RandomInput(samples, n, stride);
                std::vector<float> separate(input.size() / 4), inPlace(input.size() / 4);
                std::memcpy(separate.data(), input.data(), input.size());
                std::memcpy(inPlace.data(), input.data(), input.size());
                ASSERT_NE(Call(this->form(), separate, stride, input, stride, m, n), nullptr);
                auto* records = reinterpret_cast<Out*>(inPlace.data());
                this->form()(records, stride, reinterpret_cast<const In*>(inPlace.data()), stride,
                             &m, n);
                for (uint32_t i = 0; i < n; ++i) {
                    Out a, b;
                    std::memcpy(&a, reinterpret_cast<unsigned char*>(inPlace.data()) + i * stride,
                                sizeof a);
                    std::memcpy(&b, reinterpret_cast<unsigned char*>(separate.data()) + i * stride,
                                sizeof b);
                    EXPECT_TRUE(SameBits(a, b)) << "element " << i;
                }
            }
        }
    }

    // The AVX forms give the bytes of the SSE2 and SSE forms they replace:
    // whole output buffers are compared, the bytes between records and a
    // guard area behind the last record included, over inputs where a wrong
    // lane, a lost sign or another rounding would show (zeros of both signs,
    // infinities, NaNs with payloads, denormals, the extremes of the range).
    void SameBytesAsTheFormsItReplaces() {
        Samples samples{static_cast<uint32_t>(A) * 7919u + 1};
        auto next = [&](bool specials) {
            if (specials && samples.Uniform(0, 1) < 0.25f) {
                const auto i = size_t(samples.Uniform(0, 1) * std::size(test::kEdgeFloats));
                return test::kEdgeFloats[std::min(i, std::size(test::kEdgeFloats) - 1)];
            }
            return samples.Uniform(-100, 100);
        };
        // Vec2 leftovers go through the public entry: the selected forms.
        DispatchInitialize(1);
        std::vector<uint32_t> counts;
        for (uint32_t n = 0; n <= 20; ++n) counts.push_back(n);
        for (uint32_t n : {27u, 32u, 45u, 100u}) counts.push_back(n);
        constexpr uint32_t kGuard = 64;
        for (const char* peerName : {"sse2", "sse"}) {
            const auto peer = reinterpret_cast<runtime::SlotFunction<A>>(
                runtime::FormFor(test::FamilyNamed(peerName)->forms(), uint32_t(A)));
            ASSERT_NE(peer, nullptr) << peerName;
            for (bool specials : {false, true}) {
                for (uint32_t n : counts) {
                    Matrix m;
                    for (auto& row : m.m)
                        for (float& e : row) e = specials ? next(true) : samples.Uniform(-4, 4);
                    for (uint32_t is : {uint32_t(sizeof(In)), uint32_t(sizeof(In) + 4), 40u}) {
                        // Input records with their gaps filled too: a form
                        // must not let those bytes into a result.
                        std::vector<unsigned char> input(size_t(n) * is + kGuard);
                        for (size_t i = 0; i + 4 <= input.size(); i += 4) {
                            const float f = next(specials);
                            std::memcpy(&input[i], &f, 4);
                        }
                        auto run = [&](runtime::SlotFunction<A> f, std::vector<unsigned char>& out,
                                       uint32_t os, bool inPlace) {
                            const In* in =
                                reinterpret_cast<const In*>(inPlace ? out.data() : input.data());
                            Out* records = reinterpret_cast<Out*>(out.data());
                            return f(records, os, in, is, &m, n) == records;
                        };
                        std::vector<uint32_t> outStrides = {sizeof(Out), sizeof(Out) + 8, 36};
                        for (uint32_t os : outStrides) {
                            SCOPED_TRACE(::testing::Message()
                                         << peerName << ", n " << n << ", strides " << is << "/"
                                         << os << (specials ? ", special values" : ""));
                            std::vector<unsigned char> a(size_t(n) * os + kGuard, kFill), b = a;
                            ASSERT_TRUE(run(this->form(), a, os, false));
                            ASSERT_TRUE(run(peer, b, os, false));
                            ASSERT_TRUE(test::SameFloats(a, b, os));
                        }
                        if constexpr (sizeof(In) == sizeof(Out)) {
                            SCOPED_TRACE(::testing::Message()
                                         << peerName << ", in place, n " << n << ", stride " << is);
                            std::vector<unsigned char> a = input, b = input;
                            ASSERT_TRUE(run(this->form(), a, is, true));
                            ASSERT_TRUE(run(peer, b, is, true));
                            ASSERT_TRUE(test::SameFloats(a, b, is));
                        }
                    }
                }
            }
        }
    }
};

// Array##Forms, for every family; Array##OnAvx, the promise of the AVX forms.
#define V3ID_ARRAY_FORMS(Array, Single, Kind)                                                      \
    using Array##Forms = ArrayForms<SlotId::Array, SlotId::Single, TransformKind::Kind>;           \
    TEST_P(Array##Forms, EveryElementIsTheSingleTransform) { EveryElementIsTheSingleTransform(); } \
    TEST_P(Array##Forms, InPlaceMatchesSeparateArrays) { InPlaceMatchesSeparateArrays(); }         \
    V3ID_FOR_EVERY_FORM(Array##Forms);                                                             \
    using Array##OnAvx = Array##Forms;                                                             \
    TEST_P(Array##OnAvx, SameBytesAsTheFormsItReplaces) { SameBytesAsTheFormsItReplaces(); }       \
    V3ID_FOR_FAMILIES(Array##OnAvx, "avx")

V3ID_ARRAY_FORMS(Vec2TransformArray, Vec2Transform, Point);
V3ID_ARRAY_FORMS(Vec2TransformCoordArray, Vec2TransformCoord, Coordinate);
V3ID_ARRAY_FORMS(Vec2TransformNormalArray, Vec2TransformNormal, Direction);
V3ID_ARRAY_FORMS(Vec3TransformArray, Vec3Transform, Point);
V3ID_ARRAY_FORMS(Vec3TransformCoordArray, Vec3TransformCoord, Coordinate);
V3ID_ARRAY_FORMS(Vec3TransformNormalArray, Vec3TransformNormal, Direction);
V3ID_ARRAY_FORMS(Vec4TransformArray, Vec4Transform, Point);
V3ID_ARRAY_FORMS(PlaneTransformArray, PlaneTransform, Point);

// Each element's own w decides whether the portable form divides it.
using Vec3TransformCoordArrayOnPortable = Vec3TransformCoordArrayForms;
TEST_P(Vec3TransformCoordArrayOnPortable, TestsEachElementsW) {
    const Matrix m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0x1p-22f}, {0, 0, 0, 1}}};
    const Vector3 in[3] = {{3, 5, 0}, {3, 5, 1}, {3, 5, 0.5f}};  // w' = 1, 1 + 2^-22, 1 + 2^-23
    Vector3 out[3];
    form()(out, sizeof(Vector3), in, sizeof(Vector3), &m, 3);
    EXPECT_TRUE(SameBits(out[0], in[0]));
    EXPECT_FALSE(SameBits(out[1], in[1]));
    EXPECT_TRUE(SameBits(out[2], in[2]));
}
V3ID_FOR_FAMILIES(Vec3TransformCoordArrayOnPortable, "portable");

}  // namespace
}  // namespace v3id
