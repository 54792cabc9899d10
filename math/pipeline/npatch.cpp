// Portable N-patch tessellation: a cubic Bezier triangle over the corners and
// their normals, evaluated at barycentric samples; the attributes after the
// position are interpolated linearly.
#include <cstring>

#include "math/runtime/dispatch.h"

namespace v3id::portable {
namespace {

constexpr uint32_t kLocalVertexFloats = 68;

// The edge vector from b to a, projected onto the tangent plane at b (normal
// n) and scaled by s, added to b.
Vector3 TangentPlaneControlPoint(const Vector3& a, const Vector3& b, const Vector3& n, float s) {
    const Vector3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    const float g = d.z * n.z + n.x * d.x + d.y * n.y;
    const float gx = g * n.x;
    const float gy = g * n.y;
    const float gz = g * n.z;
    return {b.x + s * (d.x - gx), b.y + s * (d.y - gy), b.z + s * (d.z - gz)};
}

}  // namespace

// Each output vertex is built in a local vertex of 68 floats and then
// copied. A larger vertex is written straight to the output instead: every
// output float depends only on the control points and on the corner floats
// at its own offset, so the values are the same and nothing overflows.
void NPatchTessellate(const Vector3* cornerNormals, const Vector2* samples, uint32_t sampleCount,
                      float* out, const float* corner1, const float* corner2, const float* corner3,
                      uint32_t vertexSize) {
    const float kThird = 0.333333343f;  // 1/3 in single precision
    // The centre factor is 0.166666 (0x3E2AAA7E), not 1/6; results depend on
    // it (a flat triangle's centre comes out 4.4e-7 relative off the centroid).
    const float kCentreFactor = 0.166666f;

    const Vector3 p1{corner1[0], corner1[1], corner1[2]};
    const Vector3 p2{corner2[0], corner2[1], corner2[2]};
    const Vector3 p3{corner3[0], corner3[1], corner3[2]};
    const Vector3 n1 = cornerNormals[0];
    const Vector3 n2 = cornerNormals[1];
    const Vector3 n3 = cornerNormals[2];

    // Control points in the order of their weights below.
    Vector3 cp[10];
    cp[0] = p1;
    cp[6] = p2;
    cp[9] = p3;
    cp[1] = TangentPlaneControlPoint(p2, p1, n1, kThird);  // b210
    cp[2] = TangentPlaneControlPoint(p3, p1, n1, kThird);  // b201
    cp[3] = TangentPlaneControlPoint(p1, p2, n2, kThird);  // b120
    cp[5] = TangentPlaneControlPoint(p1, p3, n3, kThird);  // b102
    cp[7] = TangentPlaneControlPoint(p3, p2, n2, kThird);  // b021
    cp[8] = TangentPlaneControlPoint(p2, p3, n3, kThird);  // b012
    const Vector3 edges{(cp[1].x + cp[2].x + cp[3].x + cp[5].x + cp[7].x + cp[8].x) * 0.25f,
                        (cp[1].y + cp[2].y + cp[3].y + cp[5].y + cp[7].y + cp[8].y) * 0.25f,
                        (cp[1].z + cp[2].z + cp[3].z + cp[5].z + cp[7].z + cp[8].z) * 0.25f};
    const Vector3 corners{(p1.x + p2.x + p3.x) * kCentreFactor,
                          (p1.y + p2.y + p3.y) * kCentreFactor,
                          (p1.z + p2.z + p3.z) * kCentreFactor};
    cp[4] = {edges.x - corners.x, edges.y - corners.y, edges.z - corners.z};  // b111

    float local[kLocalVertexFloats];
    float* const vertex = vertexSize <= kLocalVertexFloats ? local : nullptr;
    for (uint32_t s = 0; s < sampleCount; ++s) {
        float* const target = vertex ? vertex : out;
        const float u = samples[s].x;
        const float v = samples[s].y;
        const float w = 1.0f - u - v;

        const float uu = u * u;
        const float vv = v * v;
        const float ww = w * w;
        const float vw = v * w;
        const float weight[10] = {
            vv * v,        3.0f * vv * w, 3.0f * vv * u, 3.0f * v * ww, vw * u * 6.0f,
            3.0f * uu * v, ww * w,        3.0f * u * ww, 3.0f * uu * w, uu * u,
        };
        float x = weight[0] * cp[0].x;
        float y = weight[0] * cp[0].y;
        float z = weight[0] * cp[0].z;
        for (int i = 1; i < 10; ++i) {
            x += weight[i] * cp[i].x;
            y += weight[i] * cp[i].y;
            z += weight[i] * cp[i].z;
        }
        target[0] = x;
        target[1] = y;
        target[2] = z;
        for (uint32_t k = 3; k < vertexSize; ++k)
            target[k] = u * corner3[k] + v * corner1[k] + w * corner2[k];

        if (vertex) std::memcpy(out, vertex, size_t{vertexSize} * sizeof(float));
        out += vertexSize;
    }
}

}  // namespace v3id::portable
