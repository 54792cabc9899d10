#include "math/cpu/x87/x87_family.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/cpu/families.h"
#include "math/cpu/x87/x87_inv_sqrt.h"

// long double is the x87's extended format on x86 (GCC and Clang compile its
// arithmetic to x87 instructions): every intermediate below keeps a 64-bit
// mantissa, and the only rounding to single precision is the conversion at
// each output store.
static_assert(sizeof(long double) >= 10, "the x87 family needs the extended format");

namespace v3id::cpu::x87 {
namespace {

using Extended = long double;

// Rounds to single precision for certain: a volatile store, because on i386
// a compiler may keep a float expression in an x87 register unrounded.
float ToSingle(Extended value) {
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

// One element of a product, in the family's order of summation.
Extended Dot(const Extended a[4], Extended b0, Extended b1, Extended b2, Extended b3) {
    return (a[0] * b0 + a[2] * b2) + (a[1] * b1 + a[3] * b3);
}

}  // namespace

Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
    const Extended x = v->x, y = v->y;
    const auto& r = m->m;
    Extended result[4];
    for (int j = 0; j < 4; ++j) result[j] = (x * r[0][j] + y * r[1][j]) + r[3][j];
    *out = {static_cast<float>(result[0]), static_cast<float>(result[1]),
            static_cast<float>(result[2]), static_cast<float>(result[3])};
    return out;
}

Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
    const Extended x = v->x, y = v->y, z = v->z;
    const auto& r = m->m;
    Extended result[4];
    for (int j = 0; j < 4; ++j) result[j] = ((x * r[0][j] + y * r[1][j]) + z * r[2][j]) + r[3][j];
    *out = {static_cast<float>(result[0]), static_cast<float>(result[1]),
            static_cast<float>(result[2]), static_cast<float>(result[3])};
    return out;
}

Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
    const Extended x = v->x, y = v->y, z = v->z, w = v->w;
    const auto& r = m->m;
    Extended result[4];
    for (int j = 0; j < 4; ++j)
        result[j] = ((x * r[0][j] + y * r[1][j]) + z * r[2][j]) + w * r[3][j];
    *out = {static_cast<float>(result[0]), static_cast<float>(result[1]),
            static_cast<float>(result[2]), static_cast<float>(result[3])};
    return out;
}

Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
    // A plane transforms as the four-vector of its coefficients, with the
    // very arithmetic of Vec4Transform.
    Vector4 in, result;
    static_assert(sizeof in == sizeof *p);
    __builtin_memcpy(&in, p, sizeof in);
    Vec4Transform(&result, &in, m);
    __builtin_memcpy(out, &result, sizeof result);
    return out;
}

Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    if (b != out) {
        // Row by row: row i of a is read before row i of the output is
        // written, so a may be the output.
        for (int i = 0; i < 4; ++i) {
            const Extended row[4] = {a->m[i][0], a->m[i][1], a->m[i][2], a->m[i][3]};
            Extended result[4];
            for (int j = 0; j < 4; ++j)
                result[j] = Dot(row, b->m[0][j], b->m[1][j], b->m[2][j], b->m[3][j]);
            for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(result[j]);
        }
    } else if (a != out) {
        // Column by column: column j of b is read before column j of the
        // output is written, so b may be the output.
        for (int j = 0; j < 4; ++j) {
            const Extended c0 = b->m[0][j], c1 = b->m[1][j], c2 = b->m[2][j], c3 = b->m[3][j];
            Extended result[4];
            for (int i = 0; i < 4; ++i) {
                const Extended row[4] = {a->m[i][0], a->m[i][1], a->m[i][2], a->m[i][3]};
                result[i] = Dot(row, c0, c1, c2, c3);
            }
            for (int i = 0; i < 4; ++i) out->m[i][j] = static_cast<float>(result[i]);
        }
    } else {
        // Both inputs are the output: b is copied first, then rows as above.
        const Matrix copy = *b;
        return MatrixMultiply(out, a, &copy);
    }
    return out;
}

Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
    // Product row i becomes output column i: built in a local matrix, so the
    // output may be a or b.
    Matrix result;
    for (int i = 0; i < 4; ++i) {
        const Extended row[4] = {a->m[i][0], a->m[i][1], a->m[i][2], a->m[i][3]};
        for (int j = 0; j < 4; ++j)
            result.m[j][i] =
                static_cast<float>(Dot(row, b->m[0][j], b->m[1][j], b->m[2][j], b->m[3][j]));
    }
    *out = result;
    return out;
}

Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
    const Extended x = v->x, y = v->y;
    const Extended rx = x * Extended{m->m[0][0]} + y * Extended{m->m[1][0]};
    const Extended ry = x * Extended{m->m[0][1]} + y * Extended{m->m[1][1]};
    *out = {static_cast<float>(rx), static_cast<float>(ry)};
    return out;
}

Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    const Extended x = v->x, y = v->y, z = v->z;
    const auto& r = m->m;
    Extended result[3];
    for (int j = 0; j < 3; ++j) result[j] = (x * r[0][j] + y * r[1][j]) + z * r[2][j];
    *out = {static_cast<float>(result[0]), static_cast<float>(result[1]),
            static_cast<float>(result[2])};
    return out;
}

Vector3* Vec3Normalize(Vector3* out, const Vector3* v) {
    const Extended x = v->x, y = v->y, z = v->z;
    const float s = ToSingle(x * x + y * y + z * z);
    // 9.99999975e-6, bits 0x3727C5AC: wider than the portable form's 2^-23.
    constexpr float kNearUnit = 9.99999975e-6f;
    if (std::fabs(s - 1.0f) <= kNearUnit) {
        if (out != v) *out = *v;
        return out;
    }
    Extended scale;
    if (s >= 1.17549435e-38f && s <= 3.40282347e+38f) {
        scale = InvSqrtLookupExtended(s);  // positive normal: the lookup's domain
    } else if (s > 0.0f) {
        scale = 0.0L;  // infinite: 1/sqrt(s) is 0, as in ordinary arithmetic
    } else {
        // +0, a squared length below the smallest normal float, or NaN.
        *out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    *out = {static_cast<float>(x * scale), static_cast<float>(y * scale),
            static_cast<float>(z * scale)};
    return out;
}

// The (slot, form) pairs of the family, in slot order.
std::span<const runtime::FormEntry> FamilyForms() {
    V3ID_LIST_FORMS(V3ID_X87_SLOTS);
    return forms;
}

}  // namespace v3id::cpu::x87

namespace v3id::cpu {

std::span<const runtime::FormEntry> X87Forms() { return x87::FamilyForms(); }

}  // namespace v3id::cpu
