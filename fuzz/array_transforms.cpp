// The strided array transforms and the projection arrays, over random
// counts, strides at and above the element size, equal and different
// strides, and in-place calls. Every form of the slot runs with the portable
// table and with each family's forms installed in the table (the Vec2 array
// forms and the projections reach other operations through it). Every result
// is compared with the exact transform; every byte outside the output
// elements, the input and the matrices must be left as they were. The AVX
// forms must also give the SSE2 forms' results bit for bit, under the same
// table.
#include <algorithm>
#include <array>
#include <map>

#include "fuzz/fuzz_support.h"

namespace v3id::fuzz {
namespace {

using runtime::SlotId;

// What one array operation reads and writes per element.
struct Shape {
    uint32_t inFloats;   // floats read from each input element
    uint32_t outFloats;  // floats written to each output element
    float fourth;        // the implied fourth input component when inFloats < 4 (1 or 0)
    bool coord;          // divided by w
};

template <SlotId S>
struct ArrayRecords;
#define V3ID_ARRAY_RECORDS(Slot, In, Out) \
    template <>                           \
    struct ArrayRecords<SlotId::Slot> {   \
        using Input = In;                 \
        using Output = Out;               \
    };
V3ID_ARRAY_RECORDS(Vec2TransformArray, Vector2, Vector4)
V3ID_ARRAY_RECORDS(Vec2TransformCoordArray, Vector2, Vector2)
V3ID_ARRAY_RECORDS(Vec2TransformNormalArray, Vector2, Vector2)
V3ID_ARRAY_RECORDS(Vec3TransformArray, Vector3, Vector4)
V3ID_ARRAY_RECORDS(Vec3TransformCoordArray, Vector3, Vector3)
V3ID_ARRAY_RECORDS(Vec3TransformNormalArray, Vector3, Vector3)
V3ID_ARRAY_RECORDS(Vec4TransformArray, Vector4, Vector4)
V3ID_ARRAY_RECORDS(PlaneTransformArray, Plane, Plane)
V3ID_ARRAY_RECORDS(Vec3ProjectArray, Vector3, Vector3)
V3ID_ARRAY_RECORDS(Vec3UnprojectArray, Vector3, Vector3)
#undef V3ID_ARRAY_RECORDS

// The layout of one call: count, strides, in place or not.
struct Layout {
    uint32_t n;
    uint32_t inStride;
    uint32_t outStride;
    bool inPlace;
    size_t inBytes;   // size of the input buffer (in place: the one buffer)
    size_t outBytes;  // size of the output buffer
};

Layout ChooseLayout(Input& input, uint32_t inSize, uint32_t outSize) {
    Layout l{};
    l.n = input.Byte() % 72;  // past every batching threshold and remainder
    const uint8_t how = input.Byte();
    l.inPlace = how % 4 == 0;
    if (l.inPlace) {
        // Output and input at one address with equal strides: defined when
        // the stride holds the output element.
        l.inStride = l.outStride = std::max(inSize, outSize) + 4 * (input.Byte() % 6);
    } else {
        l.inStride = inSize + 4 * (input.Byte() % 6);
        l.outStride =
            (how % 4 == 1 && l.inStride >= outSize) ? l.inStride : outSize + 4 * (input.Byte() % 6);
    }
    auto span = [&](uint32_t stride, uint32_t size) -> size_t {
        return l.n == 0 ? 0 : size_t(l.n - 1) * stride + size;
    };
    if (l.inPlace) {
        l.inBytes = l.outBytes = span(l.inStride, std::max(inSize, outSize));
    } else {
        l.inBytes = span(l.inStride, inSize);
        l.outBytes = span(l.outStride, outSize);
    }
    return l;
}

// A matrix in a heap block of exactly its size, now and then off a 16-byte
// boundary (the SSE forms take another path for aligned matrices).
struct MatrixBlock {
    std::vector<unsigned char> bytes;
    size_t offset;
    Matrix value;

    MatrixBlock(Input& input, bool present = true) {
        offset = present ? 4 * (input.Byte() % 4) : 0;
        for (auto& row : value.m)
            for (float& f : row) f = present ? input.Float() : 0.0f;
        bytes.assign(offset + sizeof(Matrix), 0x5A);
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
    const Matrix* get() const { return reinterpret_cast<const Matrix*>(bytes.data() + offset); }
    void CheckUnchanged(const std::string& who) const {
        if (std::memcmp(bytes.data() + offset, &value, sizeof value) != 0)
            Fail(who + ": wrote into a matrix argument");
    }
};

// The elements of the input, as floats, one record per element.
std::vector<std::array<float, 4>> ReadElements(Input& input, uint32_t n, uint32_t floats) {
    std::vector<std::array<float, 4>> elements(n, std::array<float, 4>{});
    for (auto& e : elements)
        for (uint32_t k = 0; k < floats; ++k) e[k] = input.Float();
    return elements;
}

// Fills an input buffer: element i's floats at i * stride, the rest a pattern.
Buffer MakeInput(const Layout& l, uint32_t stride, size_t bytes,
                 const std::vector<std::array<float, 4>>& elements, uint32_t floats) {
    Buffer b(bytes, 0xC3);
    for (uint32_t i = 0; i < l.n; ++i)
        for (uint32_t k = 0; k < floats; ++k)
            StoreFloat(b.data() + size_t(i) * stride + 4 * k, elements[i][k]);
    return b;
}

// Runs `call(out, in)` for one form and checks memory and return value;
// returns the output floats of every element.
template <typename Call>
std::vector<std::array<float, 4>> RunOne(const Layout& l, const Shape& shape,
                                         const std::vector<std::array<float, 4>>& elements,
                                         const std::string& who, Call call) {
    Buffer in = MakeInput(l, l.inStride, l.inBytes, elements, shape.inFloats);
    const std::vector<unsigned char> inBefore = in.bytes();
    Buffer separate(l.inPlace ? 0 : l.outBytes, 0x3C);
    Buffer& out = l.inPlace ? in : separate;
    const std::vector<unsigned char> outBefore = out.bytes();
    for (uint32_t i = 0; i < l.n; ++i) out.Mark(size_t(i) * l.outStride, 4 * shape.outFloats);

    // Empty buffers still get distinct, non-null addresses.
    unsigned char emptyIn[16], emptyOut[16];
    unsigned char* inPtr = l.inBytes ? in.data() : emptyIn;
    unsigned char* outPtr = l.inPlace ? inPtr : (l.outBytes ? out.data() : emptyOut);

    const void* returned = call(outPtr, inPtr);
    if (returned != outPtr) Fail(who + ": did not return its output pointer");

    out.CheckUntouched(outBefore, who);
    if (!l.inPlace && in.bytes() != inBefore) Fail(who + ": wrote into its input array");

    std::vector<std::array<float, 4>> results(l.n, std::array<float, 4>{});
    for (uint32_t i = 0; i < l.n; ++i)
        for (uint32_t k = 0; k < shape.outFloats; ++k)
            results[i][k] = LoadFloat(out.data() + size_t(i) * l.outStride + 4 * k);
    return results;
}

// `flushed`: the forms flush denormals and the matrices hold one, so no
// element is compared; otherwise elements with a denormal component are
// skipped when the forms flush denormals.
void CheckResults(const std::vector<std::array<float, 4>>& results,
                  const std::vector<std::array<float, 4>>& elements, const Shape& shape,
                  const Tracked& m, const std::string& who, bool flushes, bool matrixDenormal) {
    if (flushes && matrixDenormal) return;
    for (size_t i = 0; i < results.size(); ++i) {
        if (flushes && AnyDenormal(elements[i].data(), shape.inFloats)) continue;
        double v[4] = {0, 0, 0, shape.fourth};
        for (uint32_t k = 0; k < shape.inFloats; ++k) v[k] = elements[i][k];
        const Transformed t = Transform(v, m);
        const std::string element = who + " element " + std::to_string(i);
        if (shape.coord)
            CheckCoord(results[i].data(), int(shape.outFloats), t, element);
        else
            CheckPlain(results[i].data(), int(shape.outFloats), t, element);
    }
}

// Every output float of the AVX form has the SSE2 form's bits; only a NaN
// may be another NaN (which of two NaN operands survives an addition is the
// compiler's choice of operand order, in the SSE2 build as in this one).
void CheckSameBits(const std::vector<std::array<float, 4>>& avx,
                   const std::vector<std::array<float, 4>>& sse2, const Shape& shape,
                   const std::string& who) {
    for (size_t i = 0; i < avx.size(); ++i) {
        for (uint32_t k = 0; k < shape.outFloats; ++k) {
            const float a = avx[i][k], b = sse2[i][k];
            if (std::isnan(a) && std::isnan(b)) continue;
            if (std::memcmp(&a, &b, sizeof a) != 0)
                Fail(who + ": element " + std::to_string(i) + " component " + std::to_string(k) +
                     " differs from the SSE2 form's: " + std::to_string(a) + " against " +
                     std::to_string(b));
        }
    }
}

template <SlotId S>
void FuzzTransformArray(Input& input, const Shape& shape) {
    using In = typename ArrayRecords<S>::Input;
    using Out = typename ArrayRecords<S>::Output;
    static_assert(sizeof(In) == 4 * (sizeof(In) / 4));
    const Layout l = ChooseLayout(input, sizeof(In), sizeof(Out));
    const uint8_t table = input.Byte();
    const MatrixBlock matrix(input);
    const auto elements = ReadElements(input, l.n, shape.inFloats);
    const Tracked tracked = Track(ToExact(matrix.value));

    // Table name -> results of the SSE2 and of the AVX form under it.
    std::map<std::string, std::vector<std::array<float, 4>>> sse2, avx;
    for (const auto& form : test::FormsOf<S>()) {
        ForEachTable(table, [&](const std::string& tableName) {
            const std::string who = std::string(runtime::SlotName(uint32_t(S))) + " (" +
                                    form.family + " form, " + tableName + ")";
            const auto results =
                RunOne(l, shape, elements, who, [&](unsigned char* out, unsigned char* in) {
                    return static_cast<const void*>(form.function(
                        reinterpret_cast<Out*>(out), l.outStride, reinterpret_cast<const In*>(in),
                        l.inStride, matrix.get(), l.n));
                });
            matrix.CheckUnchanged(who);
            CheckResults(results, elements, shape, tracked, who,
                         FlushesDenormals(form.family) || FlushesDenormals(tableName),
                         AnyDenormal(&matrix.value.m[0][0], 16));
            if (form.family == "sse2") sse2[tableName] = results;
            if (form.family == "avx") avx[tableName] = results;
        });
    }
    for (const auto& [tableName, results] : avx) {
        if (!sse2.count(tableName)) Fail("an AVX form without an SSE2 form to compare with");
        CheckSameBits(
            results, sse2[tableName], shape,
            std::string(runtime::SlotName(uint32_t(S))) + " (avx form, " + tableName + ")");
    }
}

// ---- Projection arrays ----------------------------------------------------

struct Viewport {
    D3DVIEWPORT9 value;
    bool present;
};

Viewport ReadViewport(Input& input) {
    Viewport v{};
    v.present = input.Byte() % 4 != 0;
    const bool wide = input.Byte() % 8 == 0;  // fields of 2^31 and more now and then
    auto field = [&]() { return wide ? input.U32() : input.U16() % 2048; };
    v.value.X = field();
    v.value.Y = field();
    v.value.Width = field();
    v.value.Height = field();
    v.value.MinZ = input.Float();
    v.value.MaxZ = input.Float();
    return v;
}

// The viewport mapping as a matrix, and its inverse, from the float values
// of the fields (unsigned, as the library converts them). As the forms
// build them in single precision, each entry a few roundings, their peaks
// also take in MaxZ - MinZ (and its reciprocal, for the inverse).
Exact ViewportMatrix(const D3DVIEWPORT9& vp) {
    const double x = float(vp.X), y = float(vp.Y), w = float(vp.Width), h = float(vp.Height);
    Exact m{};
    m.m[0][0] = w * 0.5;
    m.m[1][1] = -0.5 * h;
    m.m[2][2] = double(vp.MaxZ) - double(vp.MinZ);
    m.m[3][0] = x + w * 0.5;
    m.m[3][1] = y + h * 0.5;
    m.m[3][2] = vp.MinZ;
    m.m[3][3] = 1.0;
    return m;
}

Exact InverseViewportMatrix(const D3DVIEWPORT9& vp) {
    const double x = float(vp.X), y = float(vp.Y), w = float(vp.Width), h = float(vp.Height);
    const double p = 2.0 / w, q = 2.0 / h, r = 1.0 / (double(vp.MaxZ) - double(vp.MinZ));
    Exact m{};
    m.m[0][0] = p;
    m.m[1][1] = -q;
    m.m[2][2] = r;
    m.m[3][0] = -(x * p) - 1.0;
    m.m[3][1] = y * q + 1.0;
    m.m[3][2] = -(double(vp.MinZ) * r);
    m.m[3][3] = 1.0;
    return m;
}

// Magnitudes of an inverse viewport matrix: its entries are each a few
// roundings of terms no larger than these.
Exact InverseViewportMagnitudes(const D3DVIEWPORT9& vp) {
    const double x = float(vp.X), y = float(vp.Y), w = float(vp.Width), h = float(vp.Height);
    const double p = std::fabs(2.0 / w), q = std::fabs(2.0 / h);
    const double r = std::fabs(1.0 / (double(vp.MaxZ) - double(vp.MinZ)));
    Exact m{};
    m.m[0][0] = p;
    m.m[1][1] = q;
    m.m[2][2] = r;
    m.m[3][0] = x * p + 1.0;
    m.m[3][1] = y * q + 1.0;
    m.m[3][2] = std::fabs(double(vp.MinZ)) * r;
    m.m[3][3] = 1.0;
    return m;
}

double DepthRangeMagnitude(const D3DVIEWPORT9& vp) {
    return std::fabs(double(vp.MaxZ)) + std::fabs(double(vp.MinZ));
}

Tracked TrackedViewport(const D3DVIEWPORT9& vp) {
    Tracked t = Track(ViewportMatrix(vp));
    t.floor = Filled(2.0 * kUnderflow);
    t.peak = std::max(t.peak, DepthRangeMagnitude(vp));
    return t;
}

Tracked TrackedInverseViewport(const D3DVIEWPORT9& vp) {
    Tracked t;
    t.value = InverseViewportMatrix(vp);
    t.magnitude = InverseViewportMagnitudes(vp);
    t.floor = Filled(2.0 * kUnderflow);
    t.peak = std::max(MaxEntry(t.magnitude), DepthRangeMagnitude(vp));
    return t;
}

template <SlotId S>
void FuzzProjection(Input& input) {
    constexpr bool unproject = S == SlotId::Vec3UnprojectArray;
    const Shape shape{3, 3, 1.0f, true};
    const Layout l = ChooseLayout(input, sizeof(Vector3), sizeof(Vector3));
    const uint8_t table = input.Byte();
    const uint8_t which = input.Byte();
    const bool hasProjection = which & 1, hasView = which & 2, hasWorld = which & 4;
    const MatrixBlock projection(input, hasProjection), view(input, hasView),
        world(input, hasWorld);
    const Viewport viewport = ReadViewport(input);
    const auto elements = ReadElements(input, l.n, 3);

    // The combined matrix, world first, as the forms form it in single
    // precision: rounded product by product, its peak taking in the product
    // of the first two (which can overflow where the final one would not).
    Tracked combined = TrackedIdentity();
    bool any = false;
    for (const MatrixBlock* block : {&world, &view, &projection}) {
        if (block == &world && !hasWorld) continue;
        if (block == &view && !hasView) continue;
        if (block == &projection && !hasProjection) continue;
        const Tracked e = Track(ToExact(block->value));
        combined = any ? Multiply(combined, e) : e;
        any = true;
    }
    Tracked final = combined;
    bool comparable = true;
    for (const MatrixBlock* block : {&world, &view, &projection})
        comparable = comparable && AllFinite(&block->value.m[0][0], 16);
    if (unproject) {
        // The inverse of the rounded product, in single precision by
        // cofactors: its error is bounded normwise, by the condition number
        // times the size of the inverse, not entry by entry.
        Exact inverse;
        comparable = comparable && (any ? Invert(combined.value, inverse) : true);
        if (!any) inverse = Identity();
        if (comparable) {
            // The forms invert in single precision: a determinant outside the
            // range of their reciprocal, or a matrix of entries below it, is
            // not something they are expected to agree on.
            double determinant = 1.0;
            Exact lu = combined.value;
            for (int c = 0; c < 4 && comparable; ++c) {
                int pivot = c;
                for (int r = c + 1; r < 4; ++r)
                    if (std::fabs(lu.m[r][c]) > std::fabs(lu.m[pivot][c])) pivot = r;
                if (pivot != c) {
                    std::swap(lu.m[c], lu.m[pivot]);
                    determinant = -determinant;
                }
                determinant *= lu.m[c][c];
                for (int r = c + 1; r < 4; ++r) {
                    const double f = lu.m[r][c] / lu.m[c][c];
                    for (int k = c; k < 4; ++k) lu.m[r][k] -= f * lu.m[c][k];
                }
            }
            const double ad = std::fabs(determinant);
            comparable = ad > kSmallestDivisor && ad < kLargestDivisor;
            const double size = NormInf(Absolute(inverse));
            const double condition = NormInf(combined.magnitude) * size;
            comparable = comparable && condition < 1e6;
            const Exact absInverse = Absolute(inverse);
            Exact spread;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    spread.m[r][c] = 16.0 * condition * size + absInverse.m[r][c];
            // The cofactors are sums of products of two, three and four
            // entries (2 x 2 minors, 3 x 3 cofactors, the determinant), each
            // below these powers of the largest entry a.
            const double a = MaxEntry(combined.magnitude);
            const double inversionPeak =
                std::max({2.0 * a * a, 6.0 * a * a * a, 24.0 * a * a * a * a});
            // Floors: an underflow in a minor (3 operations) is scaled by an
            // entry in its cofactor (5 more), a cofactor's by an entry in the
            // determinant (7 more); the quotient by the determinant, one more.
            // The floor of the combined matrix itself reaches the inverse
            // scaled by its size squared (first order, doubled).
            const double cofactorFloor = (9.0 * a + 5.0) * kUnderflow;
            const double determinantFloor = (4.0 * a * (9.0 * a + 5.0) + 7.0) * kUnderflow;
            const double inversionFloor = (cofactorFloor + size * determinantFloor) / ad +
                                          kUnderflow + 2.0 * size * size * NormInf(combined.floor);
            final.value = inverse;
            final.magnitude = spread;
            final.floor = Filled(inversionFloor);
            final.peak = std::max({combined.peak, inversionPeak, MaxEntry(spread)});
        }
        if (viewport.present) final = Multiply(TrackedInverseViewport(viewport.value), final);
    } else if (viewport.present) {
        final = Multiply(combined, TrackedViewport(viewport.value));
    }

    // An entry of the folded matrix beyond the float range (a reciprocal of
    // a denormal viewport depth, say) is infinite in every form: the
    // elements then hold infinities or NaNs that no exact value describes.
    // So is an intermediate of one: the folded matrix's peak.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            comparable =
                comparable && Finite(final.value.m[r][c]) && Finite(final.magnitude.m[r][c]);
    comparable = comparable && InFloatRange(final.peak);

    for (const auto& form : test::FormsOf<S>()) {
        ForEachTable(table, [&](const std::string& tableName) {
            const std::string who = std::string(runtime::SlotName(uint32_t(S))) + " (" +
                                    form.family + " form, " + tableName + ")";
            const auto results =
                RunOne(l, shape, elements, who, [&](unsigned char* out, unsigned char* in) {
                    return static_cast<const void*>(form.function(
                        reinterpret_cast<Vector3*>(out), l.outStride,
                        reinterpret_cast<const Vector3*>(in), l.inStride,
                        viewport.present ? &viewport.value : nullptr,
                        hasProjection ? projection.get() : nullptr, hasView ? view.get() : nullptr,
                        hasWorld ? world.get() : nullptr, l.n));
                });
            projection.CheckUnchanged(who);
            view.CheckUnchanged(who);
            world.CheckUnchanged(who);
            bool denormal =
                AnyDenormal(&viewport.value.MinZ, 1) || AnyDenormal(&viewport.value.MaxZ, 1);
            for (const MatrixBlock* block : {&world, &view, &projection})
                denormal = denormal || AnyDenormal(&block->value.m[0][0], 16);
            if (comparable)
                CheckResults(results, elements, shape, final, who,
                             FlushesDenormals(form.family) || FlushesDenormals(tableName),
                             denormal);
        });
    }
}

}  // namespace
}  // namespace v3id::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace v3id::fuzz;
    using v3id::runtime::SlotId;
    Input input(data, size);
    switch (input.Byte() % 10) {
        case 0:
            FuzzTransformArray<SlotId::Vec2TransformArray>(input, {2, 4, 1.0f, false});
            break;
        case 1:
            FuzzTransformArray<SlotId::Vec2TransformCoordArray>(input, {2, 2, 1.0f, true});
            break;
        case 2:
            FuzzTransformArray<SlotId::Vec2TransformNormalArray>(input, {2, 2, 0.0f, false});
            break;
        case 3:
            FuzzTransformArray<SlotId::Vec3TransformArray>(input, {3, 4, 1.0f, false});
            break;
        case 4:
            FuzzTransformArray<SlotId::Vec3TransformCoordArray>(input, {3, 3, 1.0f, true});
            break;
        case 5:
            FuzzTransformArray<SlotId::Vec3TransformNormalArray>(input, {3, 3, 0.0f, false});
            break;
        case 6:
            FuzzTransformArray<SlotId::Vec4TransformArray>(input, {4, 4, 0.0f, false});
            break;
        case 7:
            FuzzTransformArray<SlotId::PlaneTransformArray>(input, {4, 4, 0.0f, false});
            break;
        case 8:
            FuzzProjection<SlotId::Vec3ProjectArray>(input);
            break;
        case 9:
            FuzzProjection<SlotId::Vec3UnprojectArray>(input);
            break;
    }
    return 0;
}
