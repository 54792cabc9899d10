// Transforms of 2-, 3- and 4-component vectors by a matrix, single and as
// strided arrays. Vectors are rows: v * M, the translation in row 4.
//
// Each kernel takes its input by value and its result is stored only after
// every input component was read, so a single form may write over its input
// and an array form may run in place with equal strides (as long as the
// output element is not larger than the stride). Sums of products are carried
// in double and rounded once per component.
#include <cstddef>
#include <cstring>

#include "math/runtime/dispatch.h"
#include "math/vector/thresholds.h"

namespace v3id::portable {
namespace {

// Element [row][column] of m, widened.
inline double At(const Matrix& m, int row, int column) { return m.m[row][column]; }

Vector4 Transform2(Vector2 v, const Matrix& m) {
    // (x, y, 0, 1) * M: row 3 is skipped, not multiplied by zero, so that
    // an infinite element there does not turn the result into NaN.
    const double x = v.x, y = v.y;
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = static_cast<float>(x * At(m, 0, c) + y * At(m, 1, c) + At(m, 3, c));
    return {r[0], r[1], r[2], r[3]};
}

Vector4 Transform3(Vector3 v, const Matrix& m) {
    const double x = v.x, y = v.y, z = v.z;
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] =
            static_cast<float>(x * At(m, 0, c) + y * At(m, 1, c) + z * At(m, 2, c) + At(m, 3, c));
    return {r[0], r[1], r[2], r[3]};
}

Vector4 Transform4(Vector4 v, const Matrix& m) {
    const double x = v.x, y = v.y, z = v.z, w = v.w;
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = static_cast<float>(x * At(m, 0, c) + y * At(m, 1, c) + z * At(m, 2, c) +
                                  w * At(m, 3, c));
    return {r[0], r[1], r[2], r[3]};
}

Vector2 TransformNormal2(Vector2 v, const Matrix& m) {
    const double x = v.x, y = v.y;
    return {static_cast<float>(x * At(m, 0, 0) + y * At(m, 1, 0)),
            static_cast<float>(x * At(m, 0, 1) + y * At(m, 1, 1))};
}

Vector3 TransformNormal3(Vector3 v, const Matrix& m) {
    const double x = v.x, y = v.y, z = v.z;
    float r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = static_cast<float>(x * At(m, 0, c) + y * At(m, 1, c) + z * At(m, 2, c));
    return {r[0], r[1], r[2]};
}

// The stored components divided by w, unless w (rounded to single precision)
// is nearly 1. w = 0 is not guarded: IEEE arithmetic gives infinities, or NaN
// where a component is 0.
template <std::size_t N>
void DivideByW(float (&r)[N], float w) {
    if (detail::FloatNearlyEqual(w, 1.0f)) return;
    const double k = 1.0 / static_cast<double>(w);
    for (float& c : r) c = static_cast<float>(c * k);
}

Vector2 TransformCoord2(Vector2 v, const Matrix& m) {
    const double x = v.x, y = v.y;
    float r[2];
    for (int c = 0; c < 2; ++c)
        r[c] = static_cast<float>(x * At(m, 0, c) + y * At(m, 1, c) + At(m, 3, c));
    const float w = static_cast<float>(x * At(m, 0, 3) + y * At(m, 1, 3) + At(m, 3, 3));
    DivideByW(r, w);
    return {r[0], r[1]};
}

Vector3 TransformCoord3(Vector3 v, const Matrix& m) {
    const double x = v.x, y = v.y, z = v.z;
    float r[3];
    for (int c = 0; c < 3; ++c)
        r[c] =
            static_cast<float>(x * At(m, 0, c) + y * At(m, 1, c) + z * At(m, 2, c) + At(m, 3, c));
    const float w =
        static_cast<float>(x * At(m, 0, 3) + y * At(m, 1, 3) + z * At(m, 2, 3) + At(m, 3, 3));
    DivideByW(r, w);
    return {r[0], r[1], r[2]};
}

// Element i of the input starts i * inStride bytes after `in`, element i of
// the output i * outStride bytes after `out`. Elements are copied in and out
// with memcpy because a stride need not keep them aligned. Input element i is
// read whole before output element i is written, and the matrix is read
// afresh for every element.
template <auto Kernel, typename Out, typename In>
Out* TransformArray(Out* out, uint32_t outStride, const In* in, uint32_t inStride, const Matrix* m,
                    uint32_t n) {
    auto* target = reinterpret_cast<unsigned char*>(out);
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    for (uint32_t i = 0; i < n; ++i) {
        In v;
        std::memcpy(&v, source + std::size_t{i} * inStride, sizeof v);
        const Out r = Kernel(v, *m);
        std::memcpy(target + std::size_t{i} * outStride, &r, sizeof r);
    }
    return out;
}

}  // namespace

Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
    *out = Transform2(*v, *m);
    return out;
}
Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
    *out = Transform3(*v, *m);
    return out;
}
Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
    *out = Transform4(*v, *m);
    return out;
}
Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
    *out = TransformNormal2(*v, *m);
    return out;
}
Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    *out = TransformNormal3(*v, *m);
    return out;
}
Vector2* Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m) {
    *out = TransformCoord2(*v, *m);
    return out;
}
Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    *out = TransformCoord3(*v, *m);
    return out;
}

Vector4* Vec2TransformArray(Vector4* out, uint32_t outStride, const Vector2* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return TransformArray<Transform2>(out, outStride, in, inStride, m, n);
}
Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n) {
    return TransformArray<TransformCoord2>(out, outStride, in, inStride, m, n);
}
Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    return TransformArray<TransformNormal2>(out, outStride, in, inStride, m, n);
}
Vector4* Vec3TransformArray(Vector4* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return TransformArray<Transform3>(out, outStride, in, inStride, m, n);
}
Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n) {
    return TransformArray<TransformCoord3>(out, outStride, in, inStride, m, n);
}
Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    return TransformArray<TransformNormal3>(out, outStride, in, inStride, m, n);
}
Vector4* Vec4TransformArray(Vector4* out, uint32_t outStride, const Vector4* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return TransformArray<Transform4>(out, outStride, in, inStride, m, n);
}

}  // namespace v3id::portable
