// Double-precision references for the pipeline kernels -- the skinned vertex
// and the N-patch position -- and the exact single transforms the portable
// skinning composes with.
#pragma once

#include <array>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/support/scoped_slot.h"
#include "v3id/types.h"

namespace v3id::test {

// The single-vector transforms with each sum rounded once to single
// precision (w within 2^-23 of 1 is not divided). The portable skinning
// reaches them through the table; tests put these there so that the kernel's
// results do not depend on which transform forms the processor selection
// chose.
inline Vector3* ReferenceTransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    const float x = v->x, y = v->y, z = v->z;
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = x * m->m[0][c] + y * m->m[1][c] + z * m->m[2][c] + m->m[3][c];
    const double d = double(r[3]) - 1.0;
    if (!(d >= -0x1p-23 && d <= 0x1p-23)) {
        const float reciprocal = 1.0f / r[3];
        for (int c = 0; c < 3; ++c) r[c] *= reciprocal;
    }
    *out = {r[0], r[1], r[2]};
    return out;
}

inline Vector3* ReferenceTransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = {x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0],
            x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1],
            x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2]};
    return out;
}

// Holds the given transforms in the two slots the skinning uses for a scope.
class ScopedTransforms {
  public:
    explicit ScopedTransforms(
        runtime::SlotFunction<runtime::SlotId::Vec3TransformCoord> coord = &ReferenceTransformCoord,
        runtime::SlotFunction<runtime::SlotId::Vec3TransformNormal> normal =
            &ReferenceTransformNormal)
        : coord_(coord), normal_(normal) {}

  private:
    ScopedSlot<runtime::SlotId::Vec3TransformCoord> coord_;
    ScopedSlot<runtime::SlotId::Vec3TransformNormal> normal_;
};

// One skinned vertex: decode the influence list (2 * bone + weight each),
// transform in double, blend. Directions use the direction matrices, or the
// position matrices when there are none.
struct SkinnedVertex {
    Vector3 position;
    std::vector<Vector3> directions;
};

inline SkinnedVertex ReferenceSkinnedVertex(const std::vector<float>& list, const Vector3& position,
                                            const std::vector<Vector3>& directions,
                                            const std::vector<Matrix>& pm,
                                            const std::vector<Matrix>& dm) {
    double p[3] = {0, 0, 0};
    std::vector<std::array<double, 3>> d(directions.size(), {0, 0, 0});
    for (float e : list) {
        const int index = static_cast<int>(e) / 2;
        const double t = double(e) - 2.0 * index;
        const Matrix& m = pm[index];
        const Matrix& n = dm.empty() ? pm[index] : dm[index];
        double r[4];
        for (int c = 0; c < 4; ++c)
            r[c] = double(position.x) * m.m[0][c] + double(position.y) * m.m[1][c] +
                   double(position.z) * m.m[2][c] + m.m[3][c];
        for (int c = 0; c < 3; ++c) p[c] += t * r[c] / r[3];
        for (size_t j = 0; j < directions.size(); ++j) {
            const Vector3& v = directions[j];
            for (int c = 0; c < 3; ++c)
                d[j][c] += t * (double(v.x) * n.m[0][c] + double(v.y) * n.m[1][c] +
                                double(v.z) * n.m[2][c]);
        }
    }
    SkinnedVertex e{{float(p[0]), float(p[1]), float(p[2])}, {}};
    for (const auto& v : d) e.directions.push_back({float(v[0]), float(v[1]), float(v[2])});
    return e;
}

// The position on the cubic N-patch over a triangle at barycentric (u, v):
// v weights corner 1, w = 1 - u - v corner 2, u corner 3. `centreFactor` is
// the factor of the corners in the centre control point (1/6 exactly, or the
// portable form's 0.166666).
inline std::array<double, 3> ReferencePatchPosition(const Vector3 (&corners)[3],
                                                    const Vector3 (&normals)[3], double u, double v,
                                                    double centreFactor) {
    using V = std::array<double, 3>;
    auto load = [](const Vector3& p) { return V{p.x, p.y, p.z}; };
    const V p[3] = {load(corners[0]), load(corners[1]), load(corners[2])};
    const V n[3] = {load(normals[0]), load(normals[1]), load(normals[2])};
    auto control = [&](int a, int b) {  // one third from corner b towards a, in b's tangent plane
        V d, r;
        for (int c = 0; c < 3; ++c) d[c] = p[a][c] - p[b][c];
        const double g = d[0] * n[b][0] + d[1] * n[b][1] + d[2] * n[b][2];
        for (int c = 0; c < 3; ++c) r[c] = p[b][c] + (d[c] - g * n[b][c]) / 3.0;
        return r;
    };
    const V b210 = control(1, 0), b201 = control(2, 0), b120 = control(0, 1);
    const V b102 = control(0, 2), b021 = control(2, 1), b012 = control(1, 2);
    const double w = 1.0 - u - v;
    V out;
    for (int c = 0; c < 3; ++c) {
        const double edges = b210[c] + b201[c] + b120[c] + b102[c] + b021[c] + b012[c];
        const double b111 = edges * 0.25 - (p[0][c] + p[1][c] + p[2][c]) * centreFactor;
        out[c] = v * v * v * p[0][c] + 3 * v * v * w * b210[c] + 3 * v * v * u * b201[c] +
                 3 * v * w * w * b120[c] + 6 * u * v * w * b111 + 3 * u * u * v * b102[c] +
                 w * w * w * p[1][c] + 3 * u * w * w * b021[c] + 3 * u * u * w * b012[c] +
                 u * u * u * p[2][c];
    }
    return out;
}

}  // namespace v3id::test
