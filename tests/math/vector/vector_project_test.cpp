// Projection to the screen and back, single and arrays, and how they are
// composed from the public matrix and transform entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/form_test.h"
#include "tests/support/scoped_slot.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::SameBits;

// ---- Reference matrix arithmetic, in double ---------------------------------

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(sum);
        }
    return r;
}

// Gauss-Jordan with partial pivoting; nothing when a pivot is exactly zero.
std::optional<Matrix> Inverse(const Matrix& m) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m.m[i][j];
            a[i][j + 4] = i == j ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (a[pivot][c] == 0) return std::nullopt;
        std::swap(a[c], a[pivot]);
        const double p = a[c][c];
        for (double& e : a[c]) e /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = float(a[i][j + 4]);
    return r;
}

Vector3 TransformCoord(const Vector3& v, const Matrix& m) {
    double r[4];
    for (int j = 0; j < 4; ++j)
        r[j] =
            v.x * double(m.m[0][j]) + v.y * double(m.m[1][j]) + v.z * double(m.m[2][j]) + m.m[3][j];
    return {float(r[0] / r[3]), float(r[1] / r[3]), float(r[2] / r[3])};
}

// ---- Probes in the dispatch table -----------------------------------------

struct MultiplyCall {
    Matrix* out;
    const Matrix* a;
    const Matrix* b;
};
struct InverseCall {
    Matrix* out;
    const float* determinant;
    const Matrix* m;
};
struct TransformCall {
    const Vector3* v;
    const Matrix* m;
    Matrix mValue;
};
struct ArrayCall {
    Vector3* out;
    uint32_t outStride;
    const Vector3* in;
    uint32_t inStride;
    Matrix mValue;
    uint32_t n;
};

std::vector<MultiplyCall> multiplyCalls;
std::vector<InverseCall> inverseCalls;
std::vector<TransformCall> transformCalls;
std::vector<ArrayCall> arrayCalls;

Matrix* ProbeMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    multiplyCalls.push_back({out, a, b});
    *out = Multiply(*a, *b);
    return out;
}

// Fails, as the real inversion does, by returning null and leaving the
// output as it was.
Matrix* ProbeInverse(Matrix* out, float* determinant, const Matrix* m) {
    inverseCalls.push_back({out, determinant, m});
    const std::optional<Matrix> inverse = Inverse(*m);
    if (!inverse) return nullptr;
    *out = *inverse;
    return out;
}

Vector3* ProbeTransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    transformCalls.push_back({v, m, *m});
    return portable::Vec3TransformCoord(out, v, m);
}

Vector3* ProbeTransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    arrayCalls.push_back({out, outStride, in, inStride, *m, n});
    return portable::Vec3TransformCoordArray(out, outStride, in, inStride, m, n);
}

// The table as initialised, then the matrix product, the inversion and the
// coordinate transforms replaced by recording probes: the projections must
// reach them through the public entries.
class TableProbes {
  public:
    TableProbes() {
        multiplyCalls.clear();
        inverseCalls.clear();
        transformCalls.clear();
        arrayCalls.clear();
    }

  private:
    test::ScopedSlot<SlotId::MatrixMultiply> multiply_{&ProbeMultiply};
    test::ScopedSlot<SlotId::MatrixInverse> inverse_{&ProbeInverse};
    test::ScopedSlot<SlotId::Vec3TransformCoord> transform_{&ProbeTransformCoord};
    test::ScopedSlot<SlotId::Vec3TransformCoordArray> array_{&ProbeTransformCoordArray};
};

class Projection : public ::testing::Test {
  protected:
    TableProbes probes_;
};

// A family's form of a projection slot, with the probes in the table.
template <SlotId S>
class ProbedForms : public test::FormTest<S> {
  protected:
    void SetUp() override {
        test::FormTest<S>::SetUp();
        if (!this->IsSkipped()) probes_.emplace();
    }

    std::optional<TableProbes> probes_;
};

// A world, a view and a left-handed perspective projection (near 1, far
// 100), chosen so that no two of them commute.
constexpr Matrix kWorld = {{{0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1, 0}, {1, -2, 3, 1}}};
constexpr Matrix kView = {
    {{1, 0, 0, 0}, {0, 0.6f, -0.8f, 0}, {0, 0.8f, 0.6f, 0}, {-0.5f, 0.25f, 12, 1}}};
constexpr Matrix kProjection = {
    {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 100.0f / 99, 1}, {0, 0, -100.0f / 99, 0}}};
constexpr D3DVIEWPORT9 kViewport = {16, 8, 640, 480, 0.25f, 0.75f};

constexpr Matrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The eight ways to pass the three matrices: bit 0 world, 1 view, 2 projection.
struct Given {
    const Matrix* world;
    const Matrix* view;
    const Matrix* projection;
    Matrix combined;  // world * view * projection of the given ones
    int count;
};
Given Pick(int mask) {
    Given g{mask & 1 ? &kWorld : nullptr, mask & 2 ? &kView : nullptr,
            mask & 4 ? &kProjection : nullptr, kIdentity, 0};
    for (const Matrix* m : {g.world, g.view, g.projection})
        if (m) g.combined = g.count++ ? Multiply(g.combined, *m) : *m;
    return g;
}

Vector3 ToScreen(const Vector3& ndc, const D3DVIEWPORT9& vp) {
    return {float(((ndc.x + 1.0) * vp.Width) * 0.5 + vp.X),
            float(((1.0 - ndc.y) * vp.Height) * 0.5 + vp.Y),
            float((double(vp.MaxZ) - vp.MinZ) * ndc.z + vp.MinZ)};
}

// None of them lies in the plane w = 0 of any combination of the matrices.
// Depth after a perspective projection keeps few significant bits in single
// precision, so a round trip is good to about 3e-5 at these magnitudes.
const Vector3 kPoints[] = {{0.5f, -1, 2}, {-3, 2.5f, 1}, {2, 1, -4}, {0.25f, 0.5f, 3}, {1, 1, 4}};

// ---- Project -------------------------------------------------------------------

using Vec3ProjectWithoutMatricesForms = test::FormTest<SlotId::Vec3Project>;
TEST_P(Vec3ProjectWithoutMatricesForms, MapsNormalisedDeviceCoordinatesToTheViewport) {
    // The transforms it is built from are the portable ones here: a family's
    // coordinate transform divides by a refined reciprocal even when w is 1.
    DispatchInitialize(0);
    const D3DVIEWPORT9 viewport = {0, 0, 640, 480, 0, 1};
    const Vector3 centre = {0, 0, 0.5f}, corner = {-1, 1, 0};
    Vector3 out;
    EXPECT_EQ(form()(&out, &centre, &viewport, nullptr, nullptr, nullptr), &out);
    EXPECT_TRUE(test::RecordNearUlps(out, Vector3{320, 240, 0.5f}, 2));
    form()(&out, &corner, &viewport, nullptr, nullptr, nullptr);
    EXPECT_TRUE(test::RecordNearUlps(out, Vector3{0, 0, 0}, 2, 1e-5f));
    // Without a viewport the point stays in normalised device coordinates.
    form()(&out, &centre, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(test::RecordNearUlps(out, centre, 2));
}
V3ID_FOR_EVERY_FORM(Vec3ProjectWithoutMatricesForms);

TEST(Vec3Project, ViewportFieldsAreUnsigned) {
    const D3DVIEWPORT9 viewport = {0x80000000u, 0xC0000000u, 0x80000000u, 0x40000000u, 0, 1};
    const Vector3 origin = {0, 0, 0};
    Vector3 out;
    portable::Vec3Project(&out, &origin, &viewport, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.x, 0x3p30f);  // 2^31 + 2^31 / 2
    EXPECT_EQ(out.y, 0x7p29f);  // 3 * 2^30 + 2^30 / 2
    Vector3 back;
    portable::Vec3Unproject(&back, &out, &viewport, nullptr, nullptr, nullptr);
    EXPECT_TRUE(test::RecordNearUlps(back, origin, 0, 1e-6f));
}

TEST_F(Projection, ProjectCombinesWorldViewProjectionThroughThePublicEntries) {
    for (int mask = 0; mask < 8; ++mask) {
        const Given g = Pick(mask);
        for (const D3DVIEWPORT9* viewport :
             {static_cast<const D3DVIEWPORT9*>(nullptr), &kViewport}) {
            multiplyCalls.clear();
            transformCalls.clear();
            const Vector3 p = kPoints[0];
            Vector3 out;
            EXPECT_EQ(portable::Vec3Project(&out, &p, viewport, g.projection, g.view, g.world),
                      &out);

            Vector3 expected = TransformCoord(p, g.combined);
            if (viewport) expected = ToScreen(expected, *viewport);
            EXPECT_TRUE(test::RecordNearUlps(out, expected, 4, 1e-5f)) << "mask " << mask;

            // One product per extra matrix: the first of the given two, then in
            // place with the projection.
            ASSERT_EQ(multiplyCalls.size(), size_t(std::max(0, g.count - 1))) << "mask " << mask;
            if (g.count >= 2) {
                EXPECT_EQ(multiplyCalls[0].a, g.world ? g.world : g.view);
                EXPECT_EQ(multiplyCalls[0].b, g.view && g.world ? g.view : g.projection);
            }
            if (g.count == 3) {
                EXPECT_EQ(multiplyCalls[1].out, multiplyCalls[0].out);
                EXPECT_EQ(multiplyCalls[1].a, multiplyCalls[0].out);
                EXPECT_EQ(multiplyCalls[1].b, g.projection);
            }
            // Then the coordinate transform through the table, by the
            // caller's own matrix when only one is given.
            ASSERT_EQ(transformCalls.size(), 1u);
            EXPECT_EQ(transformCalls[0].v, &p);
            EXPECT_TRUE(SameBits(transformCalls[0].mValue, g.count == 0 ? kIdentity : g.combined))
                << "mask " << mask;
            if (g.count == 1) {
                EXPECT_EQ(transformCalls[0].m, g.world ? g.world : g.view ? g.view : g.projection);
            }
        }
    }
}

// Whatever the table holds for the transform is what the projection uses.
Vector3* MarkerTransform(Vector3* out, const Vector3*, const Matrix*) {
    *out = {0.5f, -0.5f, 0.25f};
    return out;
}

TEST_F(Projection, ProjectUsesTheTransformInTheTable) {
    test::ScopedSlot<SlotId::Vec3TransformCoord> marker(&MarkerTransform);
    const Vector3 p = {9, 9, 9};
    Vector3 out;
    portable::Vec3Project(&out, &p, &kViewport, &kProjection, &kView, &kWorld);
    EXPECT_TRUE(test::RecordNearUlps(out, ToScreen({0.5f, -0.5f, 0.25f}, kViewport), 1));
}

// ---- Unproject ----------------------------------------------------------------

TEST_F(Projection, UnprojectInvertsProjectForEveryCombination) {
    for (int mask = 0; mask < 8; ++mask) {
        const Given g = Pick(mask);
        for (const D3DVIEWPORT9* viewport :
             {static_cast<const D3DVIEWPORT9*>(nullptr), &kViewport}) {
            for (const Vector3& p : kPoints) {
                inverseCalls.clear();
                Vector3 screen, back;
                portable::Vec3Project(&screen, &p, viewport, g.projection, g.view, g.world);
                EXPECT_EQ(portable::Vec3Unproject(&back, &screen, viewport, g.projection, g.view,
                                                  g.world),
                          &back);
                EXPECT_TRUE(test::RecordNearUlps(back, p, 256, 1e-4f)) << "mask " << mask;
                // The inversion goes through the table, of the caller's matrix
                // when it is the only one, and is skipped when none is given.
                ASSERT_EQ(inverseCalls.size(), g.count ? 1u : 0u) << "mask " << mask;
                if (g.count == 1) {
                    EXPECT_EQ(inverseCalls[0].m, g.world  ? g.world
                                                 : g.view ? g.view
                                                          : g.projection);
                }
                if (g.count) {
                    EXPECT_EQ(inverseCalls[0].determinant, nullptr);
                }
            }
        }
    }
}

TEST_F(Projection, UnprojectMayWriteOverItsInput) {
    Vector3 screen;
    portable::Vec3Project(&screen, &kPoints[1], &kViewport, &kProjection, &kView, &kWorld);
    Vector3 separate, inPlace = screen;
    portable::Vec3Unproject(&separate, &screen, &kViewport, &kProjection, &kView, &kWorld);
    portable::Vec3Unproject(&inPlace, &inPlace, &kViewport, &kProjection, &kView, &kWorld);
    EXPECT_TRUE(SameBits(inPlace, separate));
}

// A combined matrix without an inverse gives NaN in every component, in
// every form: from a single singular matrix, from a product with a singular
// factor, and whether or not the viewport is given. The flat matrix has a
// zero row and a zero column, which survive multiplication exactly (on the
// left and on the right respectively), so the products are singular in any
// rounding.
struct SingularCase {
    const Matrix *projection, *view, *world;
    const char* what;
};
constexpr Matrix kFlat = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0.5f, 2, 0, 1}}};
constexpr SingularCase kSingularCases[] = {
    {nullptr, nullptr, &kFlat, "a singular world alone"},
    {&kFlat, &kView, nullptr, "a singular projection after a view"},
    {&kProjection, &kView, &kFlat, "a singular world before view and projection"},
};
constexpr Vector3 kUnprojected[3] = {{100, 200, 0.5f}, {1, 2, 3}, {-4, 5, 0.1f}};

using Vec3UnprojectProbedForms = ProbedForms<SlotId::Vec3Unproject>;
TEST_P(Vec3UnprojectProbedForms, SingularMatrixUnprojectsToNaN) {
    for (const auto& c : kSingularCases) {
        for (const D3DVIEWPORT9* viewport :
             {static_cast<const D3DVIEWPORT9*>(nullptr), &kViewport}) {
            Vector3 out = {1, 2, 3};
            EXPECT_EQ(form()(&out, &kUnprojected[0], viewport, c.projection, c.view, c.world),
                      &out);
            EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z)) << c.what;
        }
    }
}

using Vec3UnprojectArrayProbedForms = ProbedForms<SlotId::Vec3UnprojectArray>;
TEST_P(Vec3UnprojectArrayProbedForms, SingularMatrixUnprojectsToNaN) {
    for (const auto& c : kSingularCases) {
        for (const D3DVIEWPORT9* viewport :
             {static_cast<const D3DVIEWPORT9*>(nullptr), &kViewport}) {
            Vector3 out[3] = {};
            EXPECT_EQ(form()(out, sizeof(Vector3), kUnprojected, sizeof(Vector3), viewport,
                             c.projection, c.view, c.world, 3),
                      out);
            for (const Vector3& o : out)
                EXPECT_TRUE(std::isnan(o.x) && std::isnan(o.y) && std::isnan(o.z)) << c.what;
        }
    }
}
V3ID_FOR_EVERY_FORM(Vec3UnprojectArrayProbedForms);

// ---- Arrays --------------------------------------------------------------------

TEST_F(Projection, ArraysMatchTheSingleFormsThroughTheTable) {
    constexpr uint32_t n = 5, inStride = 20, outStride = 16;
    for (int mask = 0; mask < 8; ++mask) {
        const Given g = Pick(mask);
        for (const D3DVIEWPORT9* viewport :
             {static_cast<const D3DVIEWPORT9*>(nullptr), &kViewport}) {
            float inBuffer[n * inStride / 4] = {};
            for (uint32_t i = 0; i < n; ++i) {
                const Vector3 p = kPoints[i];
                std::memcpy(reinterpret_cast<unsigned char*>(inBuffer) + i * inStride, &p,
                            sizeof p);
            }
            const auto* in = reinterpret_cast<const Vector3*>(inBuffer);
            float projected[n * outStride / 4], back[n * outStride / 4];
            auto* out = reinterpret_cast<Vector3*>(projected);
            auto* backOut = reinterpret_cast<Vector3*>(back);

            arrayCalls.clear();
            EXPECT_EQ(portable::Vec3ProjectArray(out, outStride, in, inStride, viewport,
                                                 g.projection, g.view, g.world, n),
                      out);
            ASSERT_EQ(arrayCalls.size(), 1u);
            EXPECT_EQ(arrayCalls[0].out, out);
            EXPECT_EQ(arrayCalls[0].in, in);
            EXPECT_EQ(arrayCalls[0].outStride, outStride);
            EXPECT_EQ(arrayCalls[0].inStride, inStride);
            EXPECT_EQ(arrayCalls[0].n, n);
            // Column 4 of the folded viewport matrix is (0, 0, 0, 1).
            EXPECT_TRUE(
                SameBits(Vector4{arrayCalls[0].mValue.m[0][3], arrayCalls[0].mValue.m[1][3],
                                 arrayCalls[0].mValue.m[2][3], arrayCalls[0].mValue.m[3][3]},
                         Vector4{g.combined.m[0][3], g.combined.m[1][3], g.combined.m[2][3],
                                 g.combined.m[3][3]}));

            EXPECT_EQ(portable::Vec3UnprojectArray(backOut, outStride, out, outStride, viewport,
                                                   g.projection, g.view, g.world, n),
                      backOut);
            ASSERT_EQ(arrayCalls.size(), 2u);
            for (uint32_t i = 0; i < n; ++i) {
                Vector3 p, single, arrayResult, singleBack, arrayBack;
                std::memcpy(&p, reinterpret_cast<const unsigned char*>(inBuffer) + i * inStride,
                            sizeof p);
                std::memcpy(&arrayResult,
                            reinterpret_cast<unsigned char*>(projected) + i * outStride, sizeof p);
                std::memcpy(&arrayBack, reinterpret_cast<unsigned char*>(back) + i * outStride,
                            sizeof p);
                portable::Vec3Project(&single, &p, viewport, g.projection, g.view, g.world);
                portable::Vec3Unproject(&singleBack, &single, viewport, g.projection, g.view,
                                        g.world);
                EXPECT_TRUE(test::RecordNearUlps(arrayResult, single, 8, 1e-4f))
                    << "mask " << mask << ", element " << i;
                EXPECT_TRUE(test::RecordNearUlps(arrayBack, singleBack, 256, 1e-4f))
                    << "mask " << mask << ", element " << i;
                EXPECT_TRUE(test::RecordNearUlps(arrayBack, p, 256, 1e-4f))
                    << "mask " << mask << ", element " << i;
            }
        }
    }
}

TEST_F(Projection, ArraysWithZeroCountWriteNothing) {
    const Vector3 in = {1, 2, 3};
    Vector3 out = {7, 8, 9};
    EXPECT_EQ(
        portable::Vec3ProjectArray(&out, 12, &in, 12, &kViewport, &kProjection, &kView, &kWorld, 0),
        &out);
    EXPECT_EQ(portable::Vec3UnprojectArray(&out, 12, &in, 12, &kViewport, &kProjection, &kView,
                                           &kWorld, 0),
              &out);
    EXPECT_TRUE(SameBits(out, Vector3{7, 8, 9}));
}

// Every family's projection forms agree with the portable ones.
using Vec3ProjectProbedForms = ProbedForms<SlotId::Vec3Project>;
TEST_P(Vec3ProjectProbedForms, AgreesWithThePortableForm) {
    const test::FormTolerance t = tolerance(test::OperationKind::Projection);
    for (const Vector3& p : kPoints) {
        Vector3 projected, out;
        portable::Vec3Project(&projected, &p, &kViewport, &kProjection, &kView, &kWorld);
        form()(&out, &p, &kViewport, &kProjection, &kView, &kWorld);
        EXPECT_TRUE(test::RecordWithinTolerance(out, projected, t, 1.0f));
    }
}
V3ID_FOR_EVERY_FORM(Vec3ProjectProbedForms);

TEST_P(Vec3UnprojectProbedForms, AgreesWithThePortableForm) {
    const test::FormTolerance t = tolerance(test::OperationKind::Projection);
    for (const Vector3& p : kPoints) {
        Vector3 projected, back, out;
        portable::Vec3Project(&projected, &p, &kViewport, &kProjection, &kView, &kWorld);
        portable::Vec3Unproject(&back, &projected, &kViewport, &kProjection, &kView, &kWorld);
        form()(&out, &projected, &kViewport, &kProjection, &kView, &kWorld);
        EXPECT_TRUE(test::RecordWithinTolerance(out, back, t, 1.0f));
    }
}
V3ID_FOR_EVERY_FORM(Vec3UnprojectProbedForms);

// With the table exactly as initialised -- the real matrix product and
// inversion -- a point survives the trip to the screen and back.
TEST(Vec3Projection, RoundTripThroughTheInitialisedTable) {
    DispatchInitialize(1);
    for (const Vector3& p : kPoints) {
        Vector3 screen, back;
        v3id::Vec3Project(&screen, &p, &kViewport, &kProjection, &kView, &kWorld);
        v3id::Vec3Unproject(&back, &screen, &kViewport, &kProjection, &kView, &kWorld);
        EXPECT_TRUE(test::RecordNearUlps(back, p, 256, 1e-4f));
        Vector3 arrayScreen[1], arrayBack[1];
        v3id::Vec3ProjectArray(arrayScreen, 12, &p, 12, &kViewport, &kProjection, &kView, &kWorld,
                               1);
        v3id::Vec3UnprojectArray(arrayBack, 12, arrayScreen, 12, &kViewport, &kProjection, &kView,
                                 &kWorld, 1);
        EXPECT_TRUE(test::RecordNearUlps(arrayScreen[0], screen, 64, 1e-3f));
        EXPECT_TRUE(test::RecordNearUlps(arrayBack[0], p, 256, 1e-4f));
    }
}

}  // namespace
}  // namespace v3id
