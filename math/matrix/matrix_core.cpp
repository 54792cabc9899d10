// The portable matrix core: identity, products, transpose, determinant,
// inverse and the elementary transforms.
//
// Every element is formed in double from the float inputs and rounded to
// float once, when it is stored. A product of two floats is exact in double,
// so an element differs from the exact value by little more than that final
// rounding. Sines and cosines are rounded to float before they are used, so
// the rotation builders see the same values whatever the caller's libm.
#include <cmath>
#include <cstring>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

// Element (r, c) of m with rows and columns counted from 1, widened to double.
inline double At(const Matrix& m, int r, int c) { return m.m[r - 1][c - 1]; }

// The product a * b (or its transpose) rounded element by element into
// `product`, which must not be a or b.
template <bool kTransposed>
void MultiplyInto(Matrix& product, const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double sum = double(a.m[i][0]) * b.m[0][j] + double(a.m[i][1]) * b.m[1][j] +
                               double(a.m[i][2]) * b.m[2][j] + double(a.m[i][3]) * b.m[3][j];
            (kTransposed ? product.m[j][i] : product.m[i][j]) = static_cast<float>(sum);
        }
    }
}

template <bool kTransposed>
Matrix* Multiply(Matrix* out, const Matrix* a, const Matrix* b) {
    if (out == a || out == b) {
        Matrix product;
        MultiplyInto<kTransposed>(product, *a, *b);
        *out = product;
    } else {
        MultiplyInto<kTransposed>(*out, *a, *b);
    }
    return out;
}

struct SinCos {
    float s, c;
};

SinCos SinCosOf(float angle) {
    return {static_cast<float>(std::sin(double(angle))),
            static_cast<float>(std::cos(double(angle)))};
}

void WriteRows(Matrix* out, float r0c0, float r0c1, float r0c2, float r1c0, float r1c1, float r1c2,
               float r2c0, float r2c1, float r2c2) {
    *out = Matrix{{{r0c0, r0c1, r0c2, 0.0f},
                   {r1c0, r1c1, r1c2, 0.0f},
                   {r2c0, r2c1, r2c2, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f}}};
}

}  // namespace

Matrix* MatrixIdentity(Matrix* out) {
    *out = Matrix{{{1.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, 1.0f, 0.0f, 0.0f},
                   {0.0f, 0.0f, 1.0f, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f}}};
    return out;
}

namespace portable {

// out = a * b. When out is a or b the product goes through a stack temporary,
// so MatrixMultiply(m, m, x), (m, x, m) and (m, m, m) are all valid.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    return Multiply<false>(out, a, b);
}

// out = transpose(a * b), with the same aliasing rule as MatrixMultiply.
Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
    return Multiply<true>(out, a, b);
}

// Works in place: both elements of each off-diagonal pair are read before
// either is written; the diagonal is copied only when out is not m.
Matrix* MatrixTranspose(Matrix* out, const Matrix* m) {
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const float upper = m->m[i][j];
            const float lower = m->m[j][i];
            out->m[i][j] = lower;
            out->m[j][i] = upper;
        }
    }
    if (out != m)
        for (int i = 0; i < 4; ++i) out->m[i][i] = m->m[i][i];
    return out;
}

// Expansion along the first row. MatrixInverse expands along the first column
// instead, so the two determinants may differ in the last bits.
float MatrixDeterminant(const Matrix* m) {
    const Matrix& e = *m;
    // d(p, q): 2 x 2 minors of rows 3 and 4.
    auto d = [&e](int p, int q) { return At(e, 3, p) * At(e, 4, q) - At(e, 3, q) * At(e, 4, p); };
    const double d12 = d(1, 2), d13 = d(1, 3), d14 = d(1, 4);
    const double d23 = d(2, 3), d24 = d(2, 4), d34 = d(3, 4);

    const double m1 = At(e, 2, 2) * d34 - At(e, 2, 3) * d24 + At(e, 2, 4) * d23;
    const double m2 = At(e, 2, 1) * d34 - At(e, 2, 3) * d14 + At(e, 2, 4) * d13;
    const double m3 = At(e, 2, 1) * d24 - At(e, 2, 2) * d14 + At(e, 2, 4) * d12;
    const double m4 = At(e, 2, 1) * d23 - At(e, 2, 2) * d13 + At(e, 2, 3) * d12;

    const double det = At(e, 1, 1) * m1 - At(e, 1, 2) * m2 + At(e, 1, 3) * m3 - At(e, 1, 4) * m4;
    return static_cast<float>(det);
}

// Adjugate over determinant. The determinant (rounded to float) is stored
// through a non-null `determinant` even when the inversion fails. Returns null
// and leaves out untouched when the determinant is exactly 0, not finite (an
// input that is not), or its float reciprocal is not finite; also when the
// inverse has an element beyond the float range. All cofactors are formed
// before out is written, so out may be m.
//
// The processor families hand every matrix whose determinant or reciprocal
// leaves the normal float range to this form: it works in double precision
// throughout, so it gives the true inverse there too.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
    const Matrix& e = *m;

    // minorA[r][s]: columns 3 and 4 of rows r < s; minorB[r][s]: columns 1 and 2.
    double minorA[5][5] = {};
    double minorB[5][5] = {};
    for (int r = 1; r <= 4; ++r) {
        for (int s = r + 1; s <= 4; ++s) {
            minorA[r][s] = At(e, r, 3) * At(e, s, 4) - At(e, r, 4) * At(e, s, 3);
            minorB[r][s] = At(e, r, 1) * At(e, s, 2) - At(e, r, 2) * At(e, s, 1);
        }
    }

    // cofactor[i][j] = (-1)^(i+j) * det(m without row i and column j). The
    // 3 x 3 determinant is expanded along its one column outside the pair
    // whose minors it uses: column 2 or 1 with minorA, column 4 or 3 with
    // minorB.
    double cofactor[5][5] = {};
    for (int j = 1; j <= 4; ++j) {
        const int column = j == 1 ? 2 : j == 2 ? 1 : j == 3 ? 4 : 3;
        const double(&minor)[5][5] = j <= 2 ? minorA : minorB;
        for (int i = 1; i <= 4; ++i) {
            int rows[3];
            for (int r = 1, n = 0; r <= 4; ++r)
                if (r != i) rows[n++] = r;
            const int p = rows[0], q = rows[1], s = rows[2];
            const double det3 = At(e, p, column) * minor[q][s] - At(e, q, column) * minor[p][s] +
                                At(e, s, column) * minor[p][q];
            cofactor[i][j] = (i + j) % 2 == 0 ? det3 : -det3;
        }
    }

    const double det = At(e, 1, 1) * cofactor[1][1] + At(e, 2, 1) * cofactor[2][1] +
                       At(e, 3, 1) * cofactor[3][1] + At(e, 4, 1) * cofactor[4][1];
    if (determinant != nullptr) *determinant = static_cast<float>(det);
    if (det == 0.0 || !std::isfinite(det)) return nullptr;

    const double wide = 1.0 / det;
    const float inverse = static_cast<float>(wide);
    if (!std::isfinite(inverse)) return nullptr;

    if (std::isnormal(inverse)) [[likely]] {
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                out->m[i - 1][j - 1] = static_cast<float>(double(inverse) * cofactor[j][i]);
        return out;
    }

    // A determinant above 2^126 (above the float range, even): its float
    // reciprocal is denormal or 0, and would give a zero or imprecise matrix.
    // The double reciprocal keeps every digit; the inverse itself must fit.
    float result[4][4];
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            result[i - 1][j - 1] = static_cast<float>(wide * cofactor[j][i]);
            if (!std::isfinite(result[i - 1][j - 1])) return nullptr;
        }
    std::memcpy(out->m, result, sizeof result);
    return out;
}

Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz) {
    WriteRows(out, sx, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, sz);
    return out;
}

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z) {
    *out = Matrix{{{1.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, 1.0f, 0.0f, 0.0f},
                   {0.0f, 0.0f, 1.0f, 0.0f},
                   {x, y, z, 1.0f}}};
    return out;
}

// Left-handed: a positive angle turns Y towards Z.
Matrix* MatrixRotationX(Matrix* out, float angle) {
    const SinCos a = SinCosOf(angle);
    WriteRows(out, 1.0f, 0.0f, 0.0f, 0.0f, a.c, a.s, 0.0f, -a.s, a.c);
    return out;
}

// Left-handed: a positive angle turns Z towards X.
Matrix* MatrixRotationY(Matrix* out, float angle) {
    const SinCos a = SinCosOf(angle);
    WriteRows(out, a.c, 0.0f, -a.s, 0.0f, 1.0f, 0.0f, a.s, 0.0f, a.c);
    return out;
}

// Left-handed: a positive angle turns X towards Y.
Matrix* MatrixRotationZ(Matrix* out, float angle) {
    const SinCos a = SinCosOf(angle);
    WriteRows(out, a.c, a.s, 0.0f, -a.s, a.c, 0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// The axis is normalised (a copy of it, through the public Vec3Normalize);
// a zero axis therefore gives diag(cos a, cos a, cos a, 1).
Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle) {
    const SinCos a = SinCosOf(angle);
    const float t = 1.0f - a.c;

    Vector3 n = *axis;
    v3id::Vec3Normalize(&n, &n);

    const double x = n.x, y = n.y, z = n.z, s = a.s, c = a.c;
    const double tx = double(t) * x, ty = double(t) * y, tz = double(t) * z;
    WriteRows(out, static_cast<float>(tx * x + c), static_cast<float>(tx * y + z * s),
              static_cast<float>(tx * z - y * s), static_cast<float>(tx * y - z * s),
              static_cast<float>(ty * y + c), static_cast<float>(ty * z + x * s),
              static_cast<float>(tx * z + y * s), static_cast<float>(ty * z - x * s),
              static_cast<float>(tz * z + c));
    return out;
}

// The quaternion is used as given, not normalised.
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q) {
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    WriteRows(out, static_cast<float>(1.0 - 2.0 * y * y - 2.0 * z * z),
              static_cast<float>(2.0 * x * y + 2.0 * z * w),
              static_cast<float>(2.0 * x * z - 2.0 * y * w),
              static_cast<float>(2.0 * x * y - 2.0 * z * w),
              static_cast<float>(1.0 - 2.0 * x * x - 2.0 * z * z),
              static_cast<float>(2.0 * y * z + 2.0 * x * w),
              static_cast<float>(2.0 * x * z + 2.0 * y * w),
              static_cast<float>(2.0 * y * z - 2.0 * x * w),
              static_cast<float>(1.0 - 2.0 * x * x - 2.0 * y * y));
    return out;
}

// Roll about Z, then pitch about X, then yaw about Y, built from the
// quaternion of the three angles through the public entries.
Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll) {
    Quaternion q;
    v3id::QuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
    v3id::MatrixRotationQuaternion(out, &q);
    return out;
}

}  // namespace portable
}  // namespace v3id
