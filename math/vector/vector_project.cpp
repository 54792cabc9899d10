// Projection of points between object space and the screen, single and as
// strided arrays.
//
// The matrix products, the inversion and the coordinate transform are made
// through the public entries, so a projection always uses the forms the
// dispatch table currently holds. The caller's matrices are never written.
#include <cstddef>
#include <cstring>
#include <limits>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::portable {
namespace {

constexpr Matrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// world * view * projection, skipping the absent ones. A single given matrix
// is used where it lies; products are formed in `local` (the second one in
// place); with none given, `local` becomes the identity.
const Matrix* Combine(const Matrix* projection, const Matrix* view, const Matrix* world,
                      Matrix* local) {
    const Matrix* combined = nullptr;
    for (const Matrix* next : {world, view, projection}) {
        if (next == nullptr) continue;
        if (combined == nullptr) {
            combined = next;
        } else {
            v3id::MatrixMultiply(local, combined, next);
            combined = local;
        }
    }
    if (combined == nullptr) {
        *local = kIdentity;
        combined = local;
    }
    return combined;
}

// The inverse of the combined matrix, in `local`; the identity when no matrix
// is given. Null when the combined matrix cannot be inverted: the inversion
// then leaves `local` as it was, which is nothing anyone should read.
const Matrix* CombinedInverse(const Matrix* projection, const Matrix* view, const Matrix* world,
                              Matrix* local) {
    const Matrix* combined = Combine(projection, view, world, local);
    if (projection == nullptr && view == nullptr && world == nullptr) return combined;
    if (v3id::MatrixInverse(local, nullptr, combined) == nullptr) return nullptr;
    return local;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Vector3 kNaNPoint = {kNaN, kNaN, kNaN};

// The viewport's integer fields as unsigned values, so that 2^31 and above
// stay positive.
struct ViewportFloats {
    float x, y, width, height;
};

ViewportFloats ToFloats(const D3DVIEWPORT9& viewport) {
    return {static_cast<float>(viewport.X), static_cast<float>(viewport.Y),
            static_cast<float>(viewport.Width), static_cast<float>(viewport.Height)};
}

}  // namespace

Vector3* Vec3Project(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                     const Matrix* projection, const Matrix* view, const Matrix* world) {
    Matrix local;
    const Matrix* combined = Combine(projection, view, world, &local);
    v3id::Vec3TransformCoord(out, v, combined);
    if (viewport != nullptr) {
        const ViewportFloats f = ToFloats(*viewport);
        const double minZ = viewport->MinZ, maxZ = viewport->MaxZ;
        const Vector3 ndc = *out;
        out->x = static_cast<float>(((ndc.x + 1.0) * f.width) * 0.5 + f.x);
        out->y = static_cast<float>(((1.0 - ndc.y) * f.height) * 0.5 + f.y);
        out->z = static_cast<float>((maxZ - minZ) * ndc.z + minZ);
    }
    return out;
}

// A combined matrix that cannot be inverted gives NaN in every component:
// no point maps back.
Vector3* Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                       const Matrix* projection, const Matrix* view, const Matrix* world) {
    Matrix local;
    const Matrix* inverse = CombinedInverse(projection, view, world, &local);
    if (inverse == nullptr) {
        *out = kNaNPoint;
        return out;
    }
    if (viewport == nullptr) return v3id::Vec3TransformCoord(out, v, inverse);

    // Screen to normalised device coordinates first.
    const ViewportFloats f = ToFloats(*viewport);
    const double minZ = viewport->MinZ, maxZ = viewport->MaxZ;
    const Vector3 screen = *v;
    *out = {static_cast<float>(((screen.x - f.x) / f.width) * 2.0 - 1.0),
            static_cast<float>(-(((screen.y - f.y) / f.height) * 2.0 - 1.0)),
            static_cast<float>((screen.z - minZ) / (maxZ - minZ))};
    return v3id::Vec3TransformCoord(out, out, inverse);
}

// The viewport mapping is folded into the matrix, so that each element costs
// one coordinate transform. Its column 4 is (0, 0, 0, 1): w is unchanged and
// the division by w acts as in the single form.
Vector3* Vec3ProjectArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                          const D3DVIEWPORT9* viewport, const Matrix* projection,
                          const Matrix* view, const Matrix* world, uint32_t n) {
    if (n == 0) return out;
    Matrix local;
    const Matrix* combined = Combine(projection, view, world, &local);
    if (viewport != nullptr) {
        const ViewportFloats f = ToFloats(*viewport);
        const float halfWidth = f.width * 0.5f;
        const float halfHeight = f.height * 0.5f;
        const Matrix screen = {{{halfWidth, 0, 0, 0},
                                {0, -0.5f * f.height, 0, 0},
                                {0, 0, viewport->MaxZ - viewport->MinZ, 0},
                                {f.x + halfWidth, f.y + halfHeight, viewport->MinZ, 1}}};
        v3id::MatrixMultiply(&local, combined, &screen);
        combined = &local;
    }
    return v3id::Vec3TransformCoordArray(out, outStride, in, inStride, combined, n);
}

// As Vec3Unproject, every output element is NaN when the combined matrix
// cannot be inverted.
Vector3* Vec3UnprojectArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                            const D3DVIEWPORT9* viewport, const Matrix* projection,
                            const Matrix* view, const Matrix* world, uint32_t n) {
    if (n == 0) return out;
    Matrix local;
    const Matrix* inverse = CombinedInverse(projection, view, world, &local);
    if (inverse == nullptr) {
        auto* target = reinterpret_cast<unsigned char*>(out);
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(target + std::size_t{i} * outStride, &kNaNPoint, sizeof kNaNPoint);
        return out;
    }
    if (viewport != nullptr) {
        // The inverse of the viewport mapping, applied before the inverse.
        const ViewportFloats f = ToFloats(*viewport);
        const float p = 2.0f / f.width;
        const float q = 2.0f / f.height;
        const float r = 1.0f / (viewport->MaxZ - viewport->MinZ);
        const Matrix screen = {{{p, 0, 0, 0},
                                {0, -q, 0, 0},
                                {0, 0, r, 0},
                                {-(f.x * p) - 1.0f, f.y * q + 1.0f, -(viewport->MinZ * r), 1}}};
        v3id::MatrixMultiply(&local, &screen, inverse);
        inverse = &local;
    }
    return v3id::Vec3TransformCoordArray(out, outStride, in, inStride, inverse, n);
}

}  // namespace v3id::portable
