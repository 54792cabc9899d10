// Composite matrices: scaling, rotation and translation combined about
// centres, in 3D and in the xy plane, and the planar shadow and reflection.
//
// They are built from other operations of the library, always through the
// public entries, so whatever forms the dispatch table holds are the ones
// used. Every product is MatrixMultiply(out, out, x), which takes its
// aliasing path.
#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

Matrix Diagonal(float x, float y, float z) {
    return Matrix{{{x, 0.0f, 0.0f, 0.0f},
                   {0.0f, y, 0.0f, 0.0f},
                   {0.0f, 0.0f, z, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// A centre or translation: 3 components, or 2 for the planar forms, which
// leave the z translation (m[3][2]) alone.
struct Offset {
    float x, y, z;
    int components;
};

Offset Of(const Vector3* v) {
    return v != nullptr ? Offset{v->x, v->y, v->z, 3} : Offset{0.0f, 0.0f, 0.0f, 3};
}

Offset Of(const Vector2* v) {
    return v != nullptr ? Offset{v->x, v->y, 0.0f, 2} : Offset{0.0f, 0.0f, 0.0f, 2};
}

// Every intermediate matrix here is affine, so adding c to the translation
// row is the same as multiplying by a translation by c on the right.
void AddToRow4(Matrix* out, const Offset& c, float sign) {
    out->m[3][0] += sign * c.x;
    out->m[3][1] += sign * c.y;
    if (c.components == 3) out->m[3][2] += sign * c.z;
}

// (1 - s) * c: the translation that keeps the centre c fixed under scaling by s.
float FixedPointOffset(float s, float c) {
    return static_cast<float>((1.0 - double(s)) * double(c));
}

// out = out * R about the centre c.
void RotateAbout(Matrix* out, const Matrix& rotation, bool hasCentre, const Offset& c) {
    if (hasCentre) AddToRow4(out, c, -1.0f);
    v3id::MatrixMultiply(out, out, &rotation);
    if (hasCentre) AddToRow4(out, c, 1.0f);
}

// The scaling part: scaling along the axes rotated by `scalingRotation`
// (inverse taken as the transpose), about the centre c.
void ScaleAbout(Matrix* out, const Matrix& scaling, const Matrix* scalingRotation, bool hasCentre,
                const Offset& c) {
    if (scalingRotation != nullptr) {
        if (hasCentre) {
            *out = Diagonal(1.0f, 1.0f, 1.0f);
            AddToRow4(out, c, -1.0f);
            Matrix inverseRotation;
            v3id::MatrixTranspose(&inverseRotation, scalingRotation);
            v3id::MatrixMultiply(out, out, &inverseRotation);
        } else {
            v3id::MatrixTranspose(out, scalingRotation);
        }
        v3id::MatrixMultiply(out, out, &scaling);
        v3id::MatrixMultiply(out, out, scalingRotation);
        if (hasCentre) AddToRow4(out, c, 1.0f);
    } else {
        *out = scaling;
        if (hasCentre) {
            out->m[3][0] = FixedPointOffset(scaling.m[0][0], c.x);
            out->m[3][1] = FixedPointOffset(scaling.m[1][1], c.y);
            if (c.components == 3) out->m[3][2] = FixedPointOffset(scaling.m[2][2], c.z);
        }
    }
}

}  // namespace

namespace portable {

// Scaling about scalingCenter along the axes of scalingRotation, then rotation
// about rotationCenter, then translation. Every pointer is optional; a null
// one drops its part (without scaling, scalingCenter and scalingRotation are
// ignored). The quaternions are used as given, not normalised.
Matrix* MatrixTransformation(Matrix* out, const Vector3* scalingCenter,
                             const Quaternion* scalingRotation, const Vector3* scaling,
                             const Vector3* rotationCenter, const Quaternion* rotation,
                             const Vector3* translation) {
    if (scaling == nullptr) {
        v3id::MatrixIdentity(out);
    } else {
        const Matrix s = Diagonal(scaling->x, scaling->y, scaling->z);
        if (scalingRotation != nullptr) {
            Matrix r;
            v3id::MatrixRotationQuaternion(&r, scalingRotation);
            ScaleAbout(out, s, &r, scalingCenter != nullptr, Of(scalingCenter));
        } else {
            ScaleAbout(out, s, nullptr, scalingCenter != nullptr, Of(scalingCenter));
        }
    }

    if (rotation != nullptr) {
        Matrix r;
        v3id::MatrixRotationQuaternion(&r, rotation);
        RotateAbout(out, r, rotationCenter != nullptr, Of(rotationCenter));
    }

    if (translation != nullptr) AddToRow4(out, Of(translation), 1.0f);
    return out;
}

// The same construction in the xy plane. An angle of exactly 0 counts as no
// rotation (a NaN angle does not).
Matrix* MatrixTransformation2D(Matrix* out, const Vector2* scalingCenter, float scalingRotation,
                               const Vector2* scaling, const Vector2* rotationCenter,
                               float rotation, const Vector2* translation) {
    if (scaling == nullptr) {
        v3id::MatrixIdentity(out);
    } else {
        const Matrix s = Diagonal(scaling->x, scaling->y, 1.0f);
        if (scalingRotation != 0.0f) {
            Matrix r;
            v3id::MatrixRotationZ(&r, scalingRotation);
            ScaleAbout(out, s, &r, scalingCenter != nullptr, Of(scalingCenter));
        } else {
            ScaleAbout(out, s, nullptr, scalingCenter != nullptr, Of(scalingCenter));
        }
    }

    if (rotation != 0.0f) {
        Matrix r;
        v3id::MatrixRotationZ(&r, rotation);
        RotateAbout(out, r, rotationCenter != nullptr, Of(rotationCenter));
    }

    if (translation != nullptr) AddToRow4(out, Of(translation), 1.0f);
    return out;
}

// Uniform scaling, then rotation about rotationCenter (ignored without a
// rotation), then translation.
Matrix* MatrixAffineTransformation(Matrix* out, float scaling, const Vector3* rotationCenter,
                                   const Quaternion* rotation, const Vector3* translation) {
    *out = Diagonal(scaling, scaling, scaling);
    if (rotation != nullptr) {
        Matrix r;
        v3id::MatrixRotationQuaternion(&r, rotation);
        RotateAbout(out, r, rotationCenter != nullptr, Of(rotationCenter));
    }
    if (translation != nullptr) AddToRow4(out, Of(translation), 1.0f);
    return out;
}

// The xy-plane form; a rotation of exactly 0 ignores rotationCenter.
Matrix* MatrixAffineTransformation2D(Matrix* out, float scaling, const Vector2* rotationCenter,
                                     float rotation, const Vector2* translation) {
    *out = Diagonal(scaling, scaling, 1.0f);
    if (rotation != 0.0f) {
        Matrix r;
        v3id::MatrixRotationZ(&r, rotation);
        RotateAbout(out, r, rotationCenter != nullptr, Of(rotationCenter));
    }
    if (translation != nullptr) AddToRow4(out, Of(translation), 1.0f);
    return out;
}

// Flattens geometry onto the plane as seen from the light: w = 0 is a light
// from the direction (x, y, z), w = 1 a point light at (x, y, z). The plane is
// normalised first (public PlaneNormalize); a zero normal gives the zero
// matrix.
Matrix* MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane) {
    Plane p;
    v3id::PlaneNormalize(&p, plane);
    const double pc[4] = {p.a, p.b, p.c, p.d};
    const double lc[4] = {light->x, light->y, light->z, light->w};
    const double dot = pc[0] * lc[0] + pc[1] * lc[1] + pc[2] * lc[2] + pc[3] * lc[3];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = static_cast<float>((i == j ? dot : 0.0) - pc[i] * lc[j]);
    return out;
}

// Reflection in the plane, normalised first (public PlaneNormalize); a zero
// normal gives the identity.
Matrix* MatrixReflect(Matrix* out, const Plane* plane) {
    Plane p;
    v3id::PlaneNormalize(&p, plane);
    const double n[3] = {p.a, p.b, p.c};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = static_cast<float>((i == j ? 1.0 : 0.0) - 2.0 * n[j] * n[i]);
        out->m[i][3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j) out->m[3][j] = static_cast<float>(-2.0 * n[j] * double(p.d));
    out->m[3][3] = 1.0f;
    return out;
}

}  // namespace portable
}  // namespace v3id
