// Normalisation, the four-dimensional cross product and the spline and
// barycentric interpolations of 2-, 3- and 4-component vectors.
//
// Every record is copied into local floats before anything is written, so the
// output may be any of the inputs. Sums, products and coefficients are
// carried in double and each output component is rounded once, at its store.
#include <cstddef>
#include <cstring>

#include "math/runtime/dispatch.h"
#include "math/vector/thresholds.h"

namespace v3id::portable {
namespace {

// Counts whole floats in V, so a 12-byte V gives 3. V must be a plain record of float components
// with no padding, or the byte copies below would be misaligned.
template <typename V>
inline constexpr std::size_t kComponents = sizeof(V) / sizeof(float);

// Wrapping the array in a struct lets Load return it by value and lets the loops walk the
// components by index.
template <typename V>
struct Components {
    float c[kComponents<V>];
};

// Copies raw bytes, so negative zero and NaN payloads arrive bit for bit. The copy happens before
// the caller writes anything to out.
template <typename V>
Components<V> Load(const V* v) {
    Components<V> r;
    std::memcpy(r.c, v, sizeof r.c);
    return r;
}

// Returns out, so every operation can end with return Store(out, r).
template <typename V>
V* Store(V* out, const Components<V>& r) {
    std::memcpy(out, r.c, sizeof r.c);
    return out;
}

// Squares and sums in double, then rounds the sum to float once before classifying it. For
// example, (3, 4) gives s = 25, which is kScale with k = 0.2, so the result is (0.6, 0.8). (1, 0)
// gives s = 1, which is kUnit, so it is copied.
template <typename V>
V* Normalize(V* out, const V* v) {
    Components<V> r = Load(v);
    double sum = 0.0;
    for (float x : r.c) sum += static_cast<double>(x) * x;
    // The classifier sees this rounded value, so a double sum such as 1 + 2^-30 becomes exactly
    // 1.0f and counts as unit length.
    const float s = static_cast<float>(sum);
    switch (detail::ClassifySquaredLength(s)) {
        case detail::LengthClass::kUnit:
            // Already unit length: the input stands as it is, bit for bit.
            if (out != v) Store(out, r);
            return out;
        // Also taken for tiny vectors. For example, (1e-20, 0) sums to about 1e-40, which is below
        // 2^-126, so it becomes all zeros. A NaN component also lands here.
        case detail::LengthClass::kZero:
            for (float& x : r.c) x = 0.0f;
            return Store(out, r);
        // k stays in double, so each component is multiplied in double and rounded only at its
        // store.
        case detail::LengthClass::kScale: {
            const double k = detail::InverseLength(s);
            for (float& x : r.c) x = static_cast<float>(x * k);
            return Store(out, r);
        }
    }
    // Reached only if the classifier returned something other than its three enumerators; out is
    // then returned without being written.
    return out;
}

// Hermite basis at s: h1 weights p1, h2 t1, h3 p2, h4 t2.
template <typename V>
V* Hermite(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
    // At s = 0.5, s2 = 0.25 and s3 = 0.125, giving h1 = 0.5, h2 = 0.125, h3 = 0.5 and h4 = -0.125.
    // At s = 0 only h1 is 1, so the result is p1. At s = 1 only h3 is 1, so the result is p2.
    const double s1 = s;
    const double s2 = s1 * s1;
    const double s3 = s1 * s2;
    const double h1 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h2 = s3 - 2.0 * s2 + s1;
    const double h3 = 3.0 * s2 - 2.0 * s3;
    const double h4 = s3 - s2;
    const Components<V> a = Load(p1), b = Load(t1), c = Load(p2), d = Load(t2);
    Components<V> r;
    for (std::size_t i = 0; i < kComponents<V>; ++i)
        r.c[i] = static_cast<float>(h1 * a.c[i] + h2 * b.c[i] + h3 * c.c[i] + h4 * d.c[i]);
    return Store(out, r);
}

// The 0.5 is applied to the sum, not folded into the weights.
template <typename V>
V* CatmullRom(V* out, const V* p0, const V* p1, const V* p2, const V* p3, float s) {
    // At s = 0, c1 = 2 and the rest are 0, so 0.5 * 2 * p1 gives p1. At s = 1, c2 = 2 and the rest
    // are 0, so the result is p2.
    const double s1 = s;
    const double s2 = s1 * s1;
    const double s3 = s1 * s2;
    const double c0 = 2.0 * s2 - s3 - s1;
    const double c1 = 3.0 * s3 - 5.0 * s2 + 2.0;
    const double c2 = 4.0 * s2 - 3.0 * s3 + s1;
    const double c3 = s3 - s2;
    const Components<V> a = Load(p0), b = Load(p1), c = Load(p2), d = Load(p3);
    Components<V> r;
    for (std::size_t i = 0; i < kComponents<V>; ++i)
        r.c[i] = static_cast<float>(0.5 * (c0 * a.c[i] + c1 * b.c[i] + c2 * c.c[i] + c3 * d.c[i]));
    return Store(out, r);
}

// p1 + f(p2 - p1) + g(p3 - p1). With f = g = 0 the result is p1, and with f = 1, g = 0 it moves to
// p2.
template <typename V>
V* BaryCentric(V* out, const V* p1, const V* p2, const V* p3, float f, float g) {
    const Components<V> a = Load(p1), b = Load(p2), c = Load(p3);
    Components<V> r;
    for (std::size_t i = 0; i < kComponents<V>; ++i) {
        const double base = a.c[i];
        // base is double, so each difference and each product with f or g is carried in double.
        r.c[i] = static_cast<float>(base + ((b.c[i] - base) * f + (c.c[i] - base) * g));
    }
    return Store(out, r);
}

}  // namespace

// These give slots 46, 7 and 8 of the slot list their signatures.
Vector2* Vec2Normalize(Vector2* out, const Vector2* v) { return Normalize(out, v); }
Vector3* Vec3Normalize(Vector3* out, const Vector3* v) { return Normalize(out, v); }
Vector4* Vec4Normalize(Vector4* out, const Vector4* v) { return Normalize(out, v); }

// All twelve inputs are read into doubles before out is assigned, so out may be u, v or w.
Vector4* Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w) {
    const double ux = u->x, uy = u->y, uz = u->z, uw = u->w;
    const double vx = v->x, vy = v->y, vz = v->z, vw = v->w;
    const double wx = w->x, wy = w->y, wz = w->z, ww = w->w;
    // The six 2x2 minors of v and w.
    const double a = vx * wy - vy * wx;
    const double b = vx * wz - vz * wx;
    const double c = vx * ww - vw * wx;
    const double d = vy * wz - vz * wy;
    const double e = vy * ww - vw * wy;
    const double f = vz * ww - vw * wz;
    // For example, u = (1,0,0,0), v = (0,1,0,0) and w = (0,0,1,0) leave only d = 1 nonzero, so the
    // result is (0, 0, 0, -1).
    const Vector4 r = {
        static_cast<float>(f * uy - e * uz + d * uw),
        static_cast<float>(-f * ux + c * uz - b * uw),
        static_cast<float>(e * ux - c * uy + a * uw),
        static_cast<float>(-d * ux + b * uy - a * uz),
    };
    *out = r;
    return out;
}

// The Hermite, CatmullRom and BaryCentric wrappers only pick the template instance for each vector
// size.
Vector2* Vec2Hermite(Vector2* out, const Vector2* p1, const Vector2* t1, const Vector2* p2,
                     const Vector2* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}
Vector3* Vec3Hermite(Vector3* out, const Vector3* p1, const Vector3* t1, const Vector3* p2,
                     const Vector3* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}
Vector4* Vec4Hermite(Vector4* out, const Vector4* p1, const Vector4* t1, const Vector4* p2,
                     const Vector4* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}

Vector2* Vec2CatmullRom(Vector2* out, const Vector2* p0, const Vector2* p1, const Vector2* p2,
                        const Vector2* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}
Vector3* Vec3CatmullRom(Vector3* out, const Vector3* p0, const Vector3* p1, const Vector3* p2,
                        const Vector3* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}
Vector4* Vec4CatmullRom(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2,
                        const Vector4* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}

Vector2* Vec2BaryCentric(Vector2* out, const Vector2* p1, const Vector2* p2, const Vector2* p3,
                         float f, float g) {
    return BaryCentric(out, p1, p2, p3, f, g);
}
Vector3* Vec3BaryCentric(Vector3* out, const Vector3* p1, const Vector3* p2, const Vector3* p3,
                         float f, float g) {
    return BaryCentric(out, p1, p2, p3, f, g);
}
Vector4* Vec4BaryCentric(Vector4* out, const Vector4* p1, const Vector4* p2, const Vector4* p3,
                         float f, float g) {
    return BaryCentric(out, p1, p2, p3, f, g);
}

}  // namespace v3id::portable
