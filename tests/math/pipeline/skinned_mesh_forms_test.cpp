/*
 * Checks the skinned-mesh update kernel's forms against hand-worked bone tables, a reference
 * model, and the portable form. Each test builds a Mesh of raw vertex bytes and an influence list,
 * in which each entry is 2 * bone + weight and a negative value ends a vertex's list. It then runs
 * the Mesh through Skin, which wraps the kernel call and keeps the direction pointer arrays that
 * the kernel advances. ScopedTransforms first puts the exact single-vector transforms in the
 * table, so the portable form's results do not depend on the processor selection. Results are
 * compared bit for bit, in ulps, or within a family's skinning tolerance.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_pipeline.h"
#include "tests/support/tolerance.h"
#include "tests/support/ulp.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::OperationKind;

// The form under test, as the helpers below take it.
struct SkinForm {
    std::string name;
    runtime::SlotFunction<SlotId::SkinnedMeshUpdate> function;
    // True for the portable form, which Near then holds to exact results instead of a family
    // tolerance.
    bool portable;
};

class SkinnedMeshUpdateForms : public test::FormTest<SlotId::SkinnedMeshUpdate> {
  protected:
    // Bundles the fixture's family name, kernel pointer and portable flag, so that the file's free
    // helpers need not know the fixture.
    SkinForm kernel() const { return {family(), form(), portable()}; }
};

// Against exact expectations: the portable form with the exact single
// transforms is exact on the small dyadic data of the tables below; a
// family's form within its skinning tolerance.
::testing::AssertionResult Near(const SkinForm& form, const Vector3& actual,
                                const Vector3& expected) {
    // The portable form, with the reference transforms and small dyadic inputs, rounds nothing, so
    // zero ulps are allowed.
    if (form.portable) return test::RecordNearUlps(actual, expected, 0);
    return test::RecordWithinTolerance(actual, expected,
                                       test::ToleranceOf(form.name, OperationKind::Skinning), 1.0f);
}

Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Row-vector layout, as the reference transforms read it: rows 0 to 2 scale and row 3 carries the
// translation, so (1, 2, 3) with s 2 and translation (1, -2, 0.5) maps to (3, 2, 6.5).
Matrix ScaleTranslate(float s, float tx, float ty, float tz) {
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    m.m[3][3] = 1.0f;
    return m;
}

// x -> y, y -> z, z -> x, then a translation.
Matrix PermuteTranslate(float tx, float ty, float tz) {
    Matrix m{};
    // x feeds column 1, y column 2 and z column 0; for example, (1, 2, 3) with translation (-4, 0,
    // 8) becomes (-1, 1, 10).
    m.m[0][1] = m.m[1][2] = m.m[2][0] = 1.0f;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    m.m[3][3] = 1.0f;
    return m;
}

Vector3 Get(const std::vector<unsigned char>& bytes, size_t offset) {
    Vector3 v;
    // memcpy rather than a cast, because RandomMesh's odd strides put vectors at addresses with no
    // float alignment.
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

void Put(std::vector<unsigned char>& bytes, size_t offset, const Vector3& v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// A vertex buffer pair and everything else one call needs.
struct Mesh {
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    // Bytes from copyOffset to the end of each stride form the tail, which the kernel copies
    // unchanged from the source.
    uint32_t copyOffset = 0;
    // Byte offsets of the direction vectors within a vertex; Skin turns each one into a source
    // pointer and a destination pointer.
    std::vector<uint32_t> directionOffsets;
    std::vector<unsigned char> source;
    std::vector<unsigned char> destination;  // what the destination holds before the call
    // Entries encoded as 2 * bone + weight, with each vertex's list ended by a negative value.
    std::vector<float> influences;
    std::vector<Matrix> positionMatrices;
    std::vector<Matrix> directionMatrices;  // empty: pass null
};

// The kernel advances the pointers in sourceDirections and destinationDirections past the vertices
// it handled, so they are kept here for tests to inspect after the call.
struct Result {
    std::vector<unsigned char> destination;
    std::vector<const Vector3*> sourceDirections;
    std::vector<Vector3*> destinationDirections;
    const unsigned char* sourceBase = nullptr;
};

// Runs one form. In place, the destination buffer is also the source.
Result Skin(const SkinForm& form, const Mesh& mesh, int32_t copyTailFirst, bool inPlace = false,
            const Matrix* positionMatrices = nullptr, const Matrix* directionMatrices = nullptr) {
    Result r;
    // In place, the source bytes are copied into the result buffer, and the kernel reads and
    // writes that one buffer.
    r.destination = inPlace ? mesh.source : mesh.destination;
    r.sourceBase = inPlace ? r.destination.data() : mesh.source.data();
    for (uint32_t offset : mesh.directionOffsets) {
        r.sourceDirections.push_back(reinterpret_cast<const Vector3*>(r.sourceBase + offset));
        r.destinationDirections.push_back(
            reinterpret_cast<Vector3*>(r.destination.data() + offset));
    }
    // Explicit matrix pointers override the mesh's, so the alignment test can pass copies at
    // chosen addresses; an empty direction list leaves null, and the kernel then uses the position
    // matrices for directions too.
    if (!positionMatrices) positionMatrices = mesh.positionMatrices.data();
    if (!directionMatrices && !mesh.directionMatrices.empty())
        directionMatrices = mesh.directionMatrices.data();
    // copyTailFirst is passed unchanged; TailCopyOrderDecidesWhichValueSurvives shows that any
    // nonzero value copies the tail before the vectors are written.
    form.function(positionMatrices, directionMatrices, r.sourceBase, r.destination.data(),
                  mesh.vertexCount, mesh.stride, r.sourceDirections.data(),
                  r.destinationDirections.data(),
                  static_cast<uint32_t>(mesh.directionOffsets.size()), mesh.copyOffset,
                  mesh.influences.data(), copyTailFirst);
    return r;
}

using Expected = test::SkinnedVertex;
// Gives the expected position and directions for one influence list; the exact-case tests compare
// every form against it.
constexpr auto Model = &test::ReferenceSkinnedVertex;

// ---- Exact cases ----------------------------------------------------------

// Layout: position at 0, normal at 12, tangent at 24, 12 other bytes at 36.
constexpr uint32_t kStride = 48;
constexpr uint32_t kNormal = 12;
constexpr uint32_t kTangent = 24;
// No vector lies in the last 12 bytes, so any difference from the source there is a copy error.
constexpr uint32_t kTail = 36;
const Vector3 kPosition{1.0f, 2.0f, 3.0f};
const Vector3 kNormalValue{0.5f, -1.0f, 2.0f};
const Vector3 kTangentValue{1.0f, 0.0f, -0.25f};

// One row of the exact table: the influence list of vertex 0, the value that ends it, and whether
// direction matrices are passed.
struct BoneCase {
    const char* name;
    std::vector<float> list;  // influences of vertex 0, without the terminator
    // The rows below expect any negative value, NaN included, to end the list, and negative zero
    // not to.
    float terminator;
    bool directionMatrices;  // false: pass null
};

// Two vertices with the same data: vertex 0 gets the row's list, vertex 1 the
// list {1.0} (bone 0 with weight 1), so a terminator read wrongly shows up
// in vertex 1.
Mesh BoneMesh(const BoneCase& row) {
    Mesh mesh;
    mesh.vertexCount = 2;
    mesh.stride = kStride;
    mesh.copyOffset = kTail;
    mesh.directionOffsets = {kNormal, kTangent};
    mesh.source.assign(2 * kStride, 0);
    // The 0xEE fill marks bytes the kernel never wrote; every checked byte must have been
    // overwritten.
    mesh.destination.assign(2 * kStride, 0xEE);
    for (uint32_t v = 0; v < 2; ++v) {
        Put(mesh.source, v * kStride, kPosition);
        Put(mesh.source, v * kStride + kNormal, kNormalValue);
        Put(mesh.source, v * kStride + kTangent, kTangentValue);
        // Tail bytes follow b * 7 + v, so the two vertices' tails differ, and a tail copied from
        // the wrong vertex shows.
        for (uint32_t b = kTail; b < kStride; ++b)
            mesh.source[v * kStride + b] = uint8_t(b * 7 + v);
    }
    // Flat influence array: vertex 0's list and its terminator, then vertex 1's bone 0 at weight
    // 1, ended by -1.
    mesh.influences = row.list;
    mesh.influences.push_back(row.terminator);
    mesh.influences.push_back(1.0f);
    mesh.influences.push_back(-1.0f);
    // For the two-bone row, bone 1 maps kPosition to (3, 2, 6.5) and bone 2 maps it to (-1, 1,
    // 10), so weights 0.25 and 0.75 give (0, 1.25, 9.125).
    mesh.positionMatrices = {Identity(), ScaleTranslate(2.0f, 1.0f, -2.0f, 0.5f),
                             PermuteTranslate(-4.0f, 0.0f, 8.0f)};
    // Direction matrices scale by 3 and -1 and carry translation 9, which would show in a
    // direction if translation were applied; the reference normal transform reads rows 0 to 2
    // only.
    if (row.directionMatrices)
        mesh.directionMatrices = {Identity(), ScaleTranslate(3.0f, 9.0f, 9.0f, 9.0f),
                                  ScaleTranslate(-1.0f, 9.0f, 9.0f, 9.0f)};
    return mesh;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Entries read as 2 * bone + weight: 2 * 1 + 0.25 is bone 1 at weight 0.25, and 3.99999976 is bone
// 1 at a weight just under 2.
const BoneCase kBoneCases[] = {
    {"empty list gives zeros", {}, -1.0f, true},
    {"bone 0 weight 1 reproduces the source", {1.0f}, -1.0f, true},
    {"weights 0.25 and 0.75 blend two bones", {2 * 1 + 0.25f, 2 * 2 + 0.75f}, -1.0f, true},
    {"three influences", {1.0f, 2 * 1 + 0.5f, 2 * 2 + 0.5f}, -1.0f, true},
    {"absent direction matrices use the position matrices",
     {2 * 1 + 0.25f, 2 * 2 + 0.75f},
     -1.0f,
     false},
    {"weights are not normalised", {2 * 2 + 1.5f, 2 * 1 + 1.0f}, -1.0f, true},
    {"weight 0 contributes nothing", {2 * 2 + 0.0f}, -1.0f, true},
    {"weight just below 2", {3.99999976f}, -1.0f, true},
    {"negative zero is bone 0, not a terminator", {-0.0f, 2 * 1 + 1.0f}, -1.0f, true},
    {"NaN ends the list", {2 * 1 + 1.0f}, kNaN, true},
    {"negative infinity ends the list", {2 * 1 + 1.0f}, -kInf, true},
    {"smallest negative denormal ends the list", {2 * 1 + 1.0f}, -1e-45f, true},
};

TEST_P(SkinnedMeshUpdateForms, BoneTableCases) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        for (const BoneCase& row : kBoneCases) {
            SCOPED_TRACE(form.name + ": " + row.name);
            const Mesh mesh = BoneMesh(row);
            // Vertex 1 always expects bone 0 at weight 1 through the identity, so it checks that
            // vertex 0's terminator was found in the right place.
            const Expected first = Model(row.list, kPosition, {kNormalValue, kTangentValue},
                                         mesh.positionMatrices, mesh.directionMatrices);
            const Expected second = Model({1.0f}, kPosition, {kNormalValue, kTangentValue},
                                          mesh.positionMatrices, mesh.directionMatrices);
            // Both tail orders are tried; no vector overlaps the tail in this layout, so both must
            // give the same bytes.
            for (int32_t flag : {0, 1}) {
                const Result r = Skin(form, mesh, flag);
                for (uint32_t v = 0; v < 2; ++v) {
                    const Expected& e = v == 0 ? first : second;
                    const size_t base = v * kStride;
                    EXPECT_TRUE(Near(form, Get(r.destination, base), e.position)) << "vertex " << v;
                    EXPECT_TRUE(Near(form, Get(r.destination, base + kNormal), e.directions[0]));
                    EXPECT_TRUE(Near(form, Get(r.destination, base + kTangent), e.directions[1]));
                    // The tail is compared raw against the source, because it is copied and never
                    // transformed.
                    EXPECT_EQ(0, std::memcmp(r.destination.data() + base + kTail,
                                             mesh.source.data() + base + kTail, kStride - kTail))
                        << "tail of vertex " << v;
                }
            }
        }
    }
}

using SkinnedMeshUpdateOnPortable = SkinnedMeshUpdateForms;
TEST_P(SkinnedMeshUpdateOnPortable, IdentityWithWeightOneReproducesTheSourceBitForBit) {
    test::ScopedTransforms transforms;
    // Row 1 gives both vertices bone 0 at weight 1 through the identity matrices.
    Mesh mesh = BoneMesh(kBoneCases[1]);
    // Values with full mantissas: any rounding would show.
    Put(mesh.source, 0, {0.1f, -3.3333333f, 1e-20f});
    Put(mesh.source, kNormal, {0.7f, 1e30f, -2.5e-3f});
    const Result r = Skin(kernel(), mesh, 0);
    // The whole of vertex 0, tail included, must equal the source bytes; identity times weight 1
    // with w equal to 1 needs no rounding in the reference transforms.
    EXPECT_EQ(0, std::memcmp(r.destination.data(), mesh.source.data(), kStride));
}

// ---- Random meshes ---------------------------------------------------------

// Random vertices with `directions` direction vectors packed after the
// position, 1 to 4 influences per vertex over 6 bones whose matrices have a
// w column near (0, 0, 0, 1), so positions are really divided.
Mesh RandomMesh(uint32_t vertexCount, uint32_t directions, uint32_t seed, uint32_t extraBytes = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Mesh mesh;
    mesh.vertexCount = vertexCount;
    // For two directions, copyOffset is 36 and the stride is 43.
    mesh.copyOffset = 12 + 12 * directions;
    mesh.stride = mesh.copyOffset + extraBytes;  // odd strides put records at odd addresses
    for (uint32_t j = 0; j < directions; ++j) mesh.directionOffsets.push_back(12 + 12 * j);
    // At least one vertex of storage, so that pointers into it exist for n = 0.
    mesh.source.resize(size_t{vertexCount == 0 ? 1 : vertexCount} * mesh.stride);
    // Random bytes come first, so the tail holds arbitrary data; positions and directions are then
    // written over them.
    for (auto& b : mesh.source) b = uint8_t(rng());
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t j = 0; j <= directions; ++j)  // the position, then each direction
            Put(mesh.source, size_t{v} * mesh.stride + 12 * j,
                {2 * unit(rng), 2 * unit(rng), 2 * unit(rng)});
    // The 0xA5 fill lets tests detect bytes the kernel did not write.
    mesh.destination.assign(mesh.source.size(), 0xA5);
    for (int b = 0; b < 6; ++b) {
        Matrix m, n;
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c) {
                m.m[i][c] = unit(rng);
                n.m[i][c] = unit(rng);
            }
        // The w column stays small and m[3][3] stays within 0.1 of 1, so w = x m03 + y m13 + z m23
        // + m33 lies in [0.6, 1.4] for coordinates up to 2, and the division stays well away from
        // zero.
        m.m[0][3] = 0.05f * unit(rng);
        m.m[1][3] = 0.05f * unit(rng);
        m.m[2][3] = 0.05f * unit(rng);
        m.m[3][3] = 1.0f + 0.1f * unit(rng);
        mesh.positionMatrices.push_back(m);
        mesh.directionMatrices.push_back(n);
    }
    std::uniform_int_distribution<int> bone(0, 5), count(1, 4);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const int k = count(rng);
        std::vector<float> w(k);
        float sum = 0;
        for (float& x : w) sum += (x = weight(rng));
        // Dividing the weights by their sum makes them total about 1 and keeps each in [0, 1], so
        // each entry decodes cleanly; a bone may repeat within a vertex.
        for (float x : w) mesh.influences.push_back(2.0f * bone(rng) + x / sum);
        mesh.influences.push_back(-1.0f);
    }
    return mesh;
}

TEST_P(SkinnedMeshUpdateForms, OneDirectionLoopMatchesTheGeneralLoop) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        const Mesh two = RandomMesh(40, 2, 11);
        Mesh one = two;
        one.directionOffsets.resize(1);  // the same first vector, alone
        for (int32_t flag : {0, 1}) {
            // Position and first vector (24 bytes) must match bit for bit between the
            // two-direction and one-direction runs.
            const Result general = Skin(form, two, flag);
            const Result fused = Skin(form, one, flag);
            for (uint32_t v = 0; v < two.vertexCount; ++v) {
                const size_t base = size_t{v} * two.stride;
                EXPECT_EQ(0, std::memcmp(general.destination.data() + base,
                                         fused.destination.data() + base, 24))
                    << "vertex " << v;
            }
        }
    }
}

TEST_P(SkinnedMeshUpdateForms, TailCopyOrderDecidesWhichValueSurvives) {
    test::ScopedTransforms transforms;
    // The normal at 16 lies inside the tail, which starts at 12.
    Mesh mesh;
    mesh.vertexCount = 2;
    mesh.stride = 32;
    mesh.copyOffset = 12;
    mesh.directionOffsets = {16};
    // The 0x3C filler makes source tail bytes distinct from the 0xEE destination fill.
    mesh.source.assign(64, 0x3C);
    mesh.destination.assign(64, 0xEE);
    for (uint32_t v = 0; v < 2; ++v) {
        Put(mesh.source, v * 32, {1.0f, 2.0f, 3.0f});
        Put(mesh.source, v * 32 + 16, {0.0f, 1.0f, 0.0f});
    }
    // Both vertices use bone 1 at weight 1.
    mesh.influences = {2 * 1 + 1.0f, -1.0f, 2 * 1 + 1.0f, -1.0f};
    mesh.positionMatrices = {Identity(), ScaleTranslate(2.0f, 10.0f, 20.0f, 30.0f)};
    // (1, 2, 3) * 2 + (10, 20, 30); the normal (0, 1, 0) goes through the position matrix, because
    // no direction matrices are given, and becomes (0, 2, 0) without translation.
    const Vector3 computedPosition{12.0f, 24.0f, 36.0f};
    const Vector3 computedNormal{0.0f, 2.0f, 0.0f};

    struct Row {
        int32_t copyTailFirst;
        bool computedNormalStands;
    };
    const SkinForm form = kernel();
    {
        // Nonzero flags, here 1 and -7, copy the tail first, so the computed normal overwrites it;
        // 0 copies the tail last and restores the source normal.
        for (const Row row : {Row{1, true}, Row{-7, true}, Row{0, false}}) {
            SCOPED_TRACE(form.name + " flag " + std::to_string(row.copyTailFirst));
            const Result r = Skin(form, mesh, row.copyTailFirst);
            for (uint32_t v = 0; v < 2; ++v) {
                const size_t base = v * 32;
                EXPECT_TRUE(Near(form, Get(r.destination, base), computedPosition));
                if (row.computedNormalStands)
                    EXPECT_TRUE(Near(form, Get(r.destination, base + 16), computedNormal));
                else
                    EXPECT_EQ(0, std::memcmp(r.destination.data() + base + 16,
                                             mesh.source.data() + base + 16, 12));
                // The rest of the tail is the source's in both orders.
                EXPECT_EQ(0, std::memcmp(r.destination.data() + base + 12,
                                         mesh.source.data() + base + 12, 4));
                EXPECT_EQ(0, std::memcmp(r.destination.data() + base + 28,
                                         mesh.source.data() + base + 28, 4));
            }
        }
    }
}

// A copy offset beyond the stride breaks the caller's side of the contract;
// the kernels then copy no tail at all instead of a wrapped-around length.
TEST_P(SkinnedMeshUpdateForms, CopyOffsetBeyondTheStrideCopiesNoTail) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        Mesh mesh = RandomMesh(4, 1, 21);
        const Result withTail = Skin(form, mesh, 0);
        // RandomMesh(4, 1, 21) has stride 31 and copyOffset 24; offset 35 lies past the stride, so
        // stride - copyOffset would wrap as an unsigned length.
        mesh.copyOffset = mesh.stride + 4;
        const Result r = Skin(form, mesh, 0);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const size_t base = size_t{v} * mesh.stride;
            EXPECT_EQ(0, std::memcmp(r.destination.data() + base,
                                     withTail.destination.data() + base, 24));
            // Bytes 24 to 30 held the tail and must still hold the 0xA5 fill; ASSERT stops at the
            // first miss.
            for (size_t b = 24; b < mesh.stride; ++b) ASSERT_EQ(r.destination[base + b], 0xA5);
        }
    }
}

TEST_P(SkinnedMeshUpdateForms, InPlaceGivesTheSameBytesAsSeparateBuffers) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        for (uint32_t directions : {0u, 1u, 3u}) {
            SCOPED_TRACE(form.name + ", directions " + std::to_string(directions));
            const Mesh mesh = RandomMesh(25, directions, 5 + directions);
            for (int32_t flag : {0, 1}) {
                const Result separate = Skin(form, mesh, flag);
                // Source and destination coincide here, and the bytes must match the
                // separate-buffer run, so no write may change a value the kernel still reads.
                const Result inPlace = Skin(form, mesh, flag, true);
                EXPECT_EQ(separate.destination, inPlace.destination);
            }
        }
    }
}

TEST_P(SkinnedMeshUpdateForms, PointerArraysMoveByCountTimesStride) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        for (uint32_t n : {0u, 1u, 7u}) {
            SCOPED_TRACE(form.name + ", n " + std::to_string(n));
            Mesh mesh = RandomMesh(n, 3, 3);
            const Result r = Skin(form, mesh, 0);
            for (size_t j = 0; j < 3; ++j) {
                // For n 7 with three directions the stride is 55, so each pointer moves by 385
                // bytes; for n 0 it must not move at all.
                const uintptr_t moved = uintptr_t{n} * mesh.stride;
                EXPECT_EQ(
                    reinterpret_cast<uintptr_t>(r.sourceDirections[j]),
                    reinterpret_cast<uintptr_t>(r.sourceBase) + mesh.directionOffsets[j] + moved);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(r.destinationDirections[j]),
                          reinterpret_cast<uintptr_t>(r.destination.data()) +
                              mesh.directionOffsets[j] + moved);
            }
            if (n == 0) {
                // With no vertices nothing is written, tail included.
                EXPECT_EQ(r.destination, mesh.destination);
            }
        }
    }
}

TEST_P(SkinnedMeshUpdateForms, NoDirectionsSkinsPositionsAndLeavesThePointerArraysAlone) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        const Mesh withNormal = RandomMesh(6, 1, 9);
        Mesh positionsOnly = withNormal;
        positionsOnly.directionOffsets.clear();
        const Result reference = Skin(form, withNormal, 0);
        // Pointer arrays that must be neither read nor written.
        const Vector3* sources[1] = {reinterpret_cast<const Vector3*>(uintptr_t{0x1000})};
        Vector3* destinations[1] = {reinterpret_cast<Vector3*>(uintptr_t{0x2000})};
        std::vector<unsigned char> out = positionsOnly.destination;
        // Direct call with direction count 0: the sentinel pointers must be neither dereferenced
        // nor advanced.
        form.function(positionsOnly.positionMatrices.data(), positionsOnly.directionMatrices.data(),
                      positionsOnly.source.data(), out.data(), positionsOnly.vertexCount,
                      positionsOnly.stride, sources, destinations, 0, positionsOnly.copyOffset,
                      positionsOnly.influences.data(), 0);
        EXPECT_EQ(sources[0], reinterpret_cast<const Vector3*>(uintptr_t{0x1000}));
        EXPECT_EQ(destinations[0], reinterpret_cast<Vector3*>(uintptr_t{0x2000}));
        for (uint32_t v = 0; v < positionsOnly.vertexCount; ++v) {
            const size_t base = size_t{v} * positionsOnly.stride;
            // Only the 12 position bytes are compared; positions must not depend on how many
            // directions are skinned.
            EXPECT_EQ(0, std::memcmp(out.data() + base, reference.destination.data() + base, 12));
        }
    }
}

// Above 65 direction vectors the kernels skin in runs of 65: every vector
// must come out exactly as if it had been skinned alone, and nothing may be
// written outside the buffers (the sanitizer build watches the kernels'
// own accumulators).
TEST_P(SkinnedMeshUpdateForms, MoreThan65DirectionVectorsAreEachSkinnedAsIfAlone) {
    test::ScopedTransforms transforms;
    const SkinForm form = kernel();
    {
        // Counts around the run length of 65: one full run, one run plus one, two runs, two runs
        // plus one, and several runs.
        for (uint32_t directions : {65u, 66u, 130u, 131u, 200u}) {
            SCOPED_TRACE(form.name + ", directions " + std::to_string(directions));
            const Mesh mesh = RandomMesh(3, directions, directions);
            for (int32_t flag : {0, 1}) {
                const Result all = Skin(form, mesh, flag);
                for (uint32_t j = 0; j < directions; ++j) {
                    Mesh alone = mesh;
                    alone.directionOffsets = {mesh.directionOffsets[j]};
                    const Result single = Skin(form, alone, flag);
                    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
                        // Each vector is compared with a run of the same mesh that carries that
                        // vector alone.
                        const size_t at = size_t{v} * mesh.stride + mesh.directionOffsets[j];
                        ASSERT_EQ(0, std::memcmp(all.destination.data() + at,
                                                 single.destination.data() + at, 12))
                            << "vector " << j << " of vertex " << v;
                        const size_t position = size_t{v} * mesh.stride;
                        // The position is the same for every j, so it is checked only once.
                        if (j == 0) {
                            ASSERT_EQ(0, std::memcmp(all.destination.data() + position,
                                                     single.destination.data() + position, 12))
                                << "position of vertex " << v;
                        }
                    }
                    // After three vertices, each destination pointer has moved by 3 * stride,
                    // including vectors past the first run.
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(all.destinationDirections[j]),
                              reinterpret_cast<uintptr_t>(all.destination.data()) +
                                  mesh.directionOffsets[j] + 3 * mesh.stride);
                }
                // The tail, after the last vector, is the source's.
                for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
                    // copyOffset is 12 + 12 * directions, just after the last vector.
                    const size_t tail = size_t{v} * mesh.stride + mesh.copyOffset;
                    EXPECT_EQ(0,
                              std::memcmp(all.destination.data() + tail, mesh.source.data() + tail,
                                          mesh.stride - mesh.copyOffset));
                }
            }
        }
    }
}

// ---- Composition through the table -------------------------------------------

int coordCalls = 0;
// Call counters for the probes; nothing resets them, so the expected totals count only the one
// skin call in TransformsThroughThePublicEntries.
int normalCalls = 0;

Vector3* CoordProbe(Vector3* out, const Vector3*, const Matrix* m) {
    // Ignores the input vector and returns (1, 2, translation x), so the result shows which
    // matrices and weights were used.
    ++coordCalls;
    *out = {1.0f, 2.0f, m->m[3][0]};
    return out;
}

Vector3* NormalProbe(Vector3* out, const Vector3*, const Matrix* m) {
    // Returns (4, translation y, 6), a pattern distinct from the coordinate probe's, so directions
    // show that they went through the normal entry.
    ++normalCalls;
    *out = {4.0f, m->m[3][1], 6.0f};
    return out;
}

TEST_P(SkinnedMeshUpdateOnPortable, TransformsThroughThePublicEntries) {
    // The probes replace both transforms, and ScopedTransforms restores the previous ones when the
    // test ends.
    test::ScopedTransforms probes(&CoordProbe, &NormalProbe);
    Mesh mesh;
    mesh.vertexCount = 2;
    mesh.stride = 36;
    mesh.copyOffset = 36;
    mesh.directionOffsets = {12, 24};
    mesh.source.assign(72, 0);
    mesh.destination.assign(72, 0);
    mesh.positionMatrices = {ScaleTranslate(1.0f, 8.0f, 16.0f, 0.0f),
                             ScaleTranslate(1.0f, 32.0f, 64.0f, 0.0f)};
    // Vertex 0: bone 0 with 0.5 and bone 1 with 0.25; vertex 1: bone 1 with 1.
    mesh.influences = {0.5f, 2 * 1 + 0.25f, -1.0f, 2 * 1 + 1.0f, -1.0f};
    const Result r = Skin(kernel(), mesh, 0);
    // Three influences in all give three coordinate calls; with two directions each, they give six
    // normal calls.
    EXPECT_EQ(coordCalls, 3);
    EXPECT_EQ(normalCalls, 6);
    // 0.5 * (1, 2, 8) + 0.25 * (1, 2, 32) = (0.75, 1.5, 12).
    EXPECT_TRUE(test::RecordNearUlps(Get(r.destination, 0), Vector3{0.75f, 1.5f, 12.0f}, 0));
    // With no direction matrices the normal probe sees the position matrices: 0.5 * (4, 16, 6) +
    // 0.25 * (4, 64, 6) = (3, 24, 4.5).
    EXPECT_TRUE(test::RecordNearUlps(Get(r.destination, 12), Vector3{3.0f, 24.0f, 4.5f}, 0));
    EXPECT_TRUE(test::RecordNearUlps(Get(r.destination, 24), Vector3{3.0f, 24.0f, 4.5f}, 0));
    // Vertex 1 starts at byte 36: bone 1 at weight 1 gives position (1, 2, 32) and direction (4,
    // 64, 6).
    EXPECT_TRUE(test::RecordNearUlps(Get(r.destination, 36), Vector3{1.0f, 2.0f, 32.0f}, 0));
    EXPECT_TRUE(test::RecordNearUlps(Get(r.destination, 48), Vector3{4.0f, 64.0f, 6.0f}, 0));
}
V3ID_FOR_FAMILIES(SkinnedMeshUpdateOnPortable, "portable");

// ---- Each family's form against the portable one ------------------------------

// Random meshes with coordinates up to 2, matrix entries up to 1 and w in
// [0.6, 1.4]: a transformed component is at most about 12 in magnitude and
// the weights of a vertex sum to 1. A family's form may sum in another order,
// divide through a refined reciprocal estimate, and divide where the portable
// form skips w within 2^-23 of 1.
using SkinnedMeshUpdateAgainstPortable = SkinnedMeshUpdateForms;
TEST_P(SkinnedMeshUpdateAgainstPortable, AgreesWithThePortableForm) {
    test::ScopedTransforms transforms;
    // The portable form serves as the reference, and the form under test is held to its family's
    // skinning tolerance.
    const SkinForm reference{"portable", portableForm(), true};
    for (uint32_t directions : {0u, 1u, 2u, 5u}) {
        for (bool directionMatrices : {true, false}) {
            SCOPED_TRACE("directions " + std::to_string(directions) +
                         (directionMatrices ? "" : ", no direction matrices"));
            Mesh mesh = RandomMesh(64, directions, 100 + directions);
            if (!directionMatrices) mesh.directionMatrices.clear();
            // Flag 1 for both runs; RandomMesh tails never overlap vectors, so the order does not
            // change the compared records.
            const Result expected = Skin(reference, mesh, 1);
            const Result actual = Skin(kernel(), mesh, 1);
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                for (uint32_t j = 0; j <= directions; ++j) {
                    const size_t at = size_t{v} * mesh.stride + 12 * j;
                    EXPECT_TRUE(test::RecordWithinTolerance(
                        Get(actual.destination, at), Get(expected.destination, at),
                        tolerance(OperationKind::Skinning), 1.0f))
                        << "vertex " << v << ", record " << j;
                }
        }
    }
}
V3ID_FOR_EVERY_FAMILY_BESIDES_PORTABLE(SkinnedMeshUpdateAgainstPortable);

// Forms that look at the matrices' alignment load them with aligned loads or
// in halves; either way the bytes of the result are the same.
TEST_P(SkinnedMeshUpdateForms, AlignedAndUnalignedMatrixPathsGiveIdenticalBytes) {
    test::ScopedTransforms transforms;
    const Mesh mesh = RandomMesh(30, 2, 77);
    // Copies of the matrices at a 16-byte boundary and 4 bytes past one.
    const size_t bytes = mesh.positionMatrices.size() * sizeof(Matrix);
    // Each row holds 6 matrices plus 16 bytes; with 64-byte matrices a row is 400 bytes, a
    // multiple of 16, so offset 0 of every row stays 16-byte aligned.
    alignas(16) unsigned char storage[4][6 * sizeof(Matrix) + 16];
    // RandomMesh always makes 6 bones, so the copies fit in a row.
    ASSERT_LE(bytes, 6 * sizeof(Matrix));
    auto place = [&](int slot, size_t offset, const std::vector<Matrix>& matrices) {
        std::memcpy(storage[slot] + offset, matrices.data(), bytes);
        return reinterpret_cast<const Matrix*>(storage[slot] + offset);
    };
    const Matrix* alignedPosition = place(0, 0, mesh.positionMatrices);
    const Matrix* alignedDirection = place(1, 0, mesh.directionMatrices);
    // Offset 4 keeps float alignment but breaks 16-byte alignment.
    const Matrix* offPosition = place(2, 4, mesh.positionMatrices);
    const Matrix* offDirection = place(3, 4, mesh.directionMatrices);

    struct Row {
        const char* name;
        const Matrix* position;
        const Matrix* direction;
    };
    const Row rows[] = {
        {"position off", offPosition, alignedDirection},
        {"direction off", alignedPosition, offDirection},
        {"both off", offPosition, offDirection},
    };
    // Each misaligned combination must reproduce the aligned run's bytes, for both tail orders.
    for (int32_t flag : {0, 1}) {
        const Result aligned = Skin(kernel(), mesh, flag, false, alignedPosition, alignedDirection);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(Skin(kernel(), mesh, flag, false, row.position, row.direction).destination,
                      aligned.destination);
        }
    }
    // Without direction matrices the position matrices decide alone.
    Mesh shared = mesh;
    shared.directionMatrices.clear();
    // With an empty direction list Skin passes null for directions, so only the position matrices'
    // alignment varies.
    EXPECT_EQ(Skin(kernel(), shared, 0, false, offPosition).destination,
              Skin(kernel(), shared, 0, false, alignedPosition).destination);
}

// Runs the general fixture's tests once for each form.
V3ID_FOR_EVERY_FORM(SkinnedMeshUpdateForms);

}  // namespace
}  // namespace v3id
