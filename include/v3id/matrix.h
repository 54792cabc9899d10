/// \file
/// \brief 4 x 4 matrices: products, inverse, elementary and composite
/// transforms, view and projection matrices.
///
/// Points are row vectors transformed as v * M, so the translation lies in
/// row 4 (m[3][0..2]) and A * B applies A first. Angles are in radians;
/// rotations are left-handed (a positive angle about Z turns X towards Y).
/// Every builder writes all 16 elements and returns out. Unless a comment
/// says otherwise, out may be the same record as an input; partially
/// overlapping records are not supported. No operation checks its pointers:
/// only those documented as optional may be null.
#pragma once

#include "export.h"
#include "types.h"

namespace v3id {

/// out = identity. Not dispatched.
V3ID_API Matrix* MatrixIdentity(Matrix* out);

/// out = a * b (a applied first). out may be a, b or both.
V3ID_API Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);

/// out = transpose(a * b). out may be a, b or both.
V3ID_API Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b);

/// out = transpose(m); works in place.
V3ID_API Matrix* MatrixTranspose(Matrix* out, const Matrix* m);

/// The determinant of m, expanded along the first row. It may differ in the
/// last bits from the one that MatrixInverse reports (another expansion).
V3ID_API float MatrixDeterminant(const Matrix* m);

/// out = the inverse of m, by the adjugate divided by the determinant.
///
/// \param determinant Optional (may be null): receives the determinant of m
///   rounded to float (so +-inf when it lies beyond the float range), also
///   when the inversion fails.
/// \return out; null when the determinant is 0 or NaN, its float reciprocal
///   is infinite (|det| below about 3e-39), or an element of the inverse lies
///   beyond the float range. On null, out is left untouched. A determinant
///   beyond the float range, or one whose reciprocal is denormal, still gives
///   the true inverse: every family takes a double-precision path there. out
///   may be m.
///
/// Families: the SSE class refines an estimate of 1/det (about 22 bits); the
/// failure cases are the same in every family.
V3ID_API Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m);

/// out = diag(sx, sy, sz, 1).
V3ID_API Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz);

/// out = identity with (x, y, z) in row 4.
V3ID_API Matrix* MatrixTranslation(Matrix* out, float x, float y, float z);

/// Rotation by angle (radians) about the X axis: a positive angle turns Y
/// towards Z. Families: 3DNow! takes sine and cosine from an approximation
/// kernel.
V3ID_API Matrix* MatrixRotationX(Matrix* out, float angle);

/// Rotation by angle (radians) about the Y axis: a positive angle turns Z
/// towards X. Families: as MatrixRotationX.
V3ID_API Matrix* MatrixRotationY(Matrix* out, float angle);

/// Rotation by angle (radians) about the Z axis: a positive angle turns X
/// towards Y. Families: as MatrixRotationX.
V3ID_API Matrix* MatrixRotationZ(Matrix* out, float angle);

/// Rotation by angle (radians) about axis, which need not be of unit length
/// (a normalised copy is used; the caller's axis is unchanged). A zero axis
/// gives diag(cos, cos, cos, 1). Families: as MatrixRotationX.
V3ID_API Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle);

/// The rotation matrix of q. q is not normalised first: a non-unit q gives a
/// matrix that also scales and shears.
V3ID_API Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q);

/// Rotation by roll about Z, then pitch about X, then yaw about Y (radians);
/// equals MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw).
/// Families: the SSE class and 3DNow! take sines and cosines from
/// approximation kernels.
V3ID_API Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll);

/// The transformation Tsc^-1 * Rsr^-1 * S * Rsr * Tsc * Trc^-1 * R * Trc * T:
/// scaling by `scaling` along the axes rotated by scalingRotation about
/// scalingCenter, then rotation about rotationCenter, then translation.
///
/// Every pointer is optional; a null one drops its part (scalingCenter and
/// scalingRotation are ignored without scaling; all null gives the identity).
/// The quaternions are not normalised; the scaling rotation's inverse is
/// taken as its transpose.
V3ID_API Matrix* MatrixTransformation(Matrix* out, const Vector3* scalingCenter,
                                      const Quaternion* scalingRotation, const Vector3* scaling,
                                      const Vector3* rotationCenter, const Quaternion* rotation,
                                      const Vector3* translation);

/// MatrixTransformation in the xy plane; the rotations are angles about Z
/// (radians). The vector pointers are optional; an angle of exactly 0 drops
/// its rotation (a NaN angle does not).
V3ID_API Matrix* MatrixTransformation2D(Matrix* out, const Vector2* scalingCenter,
                                        float scalingRotation, const Vector2* scaling,
                                        const Vector2* rotationCenter, float rotation,
                                        const Vector2* translation);

/// Uniform scaling, then rotation about rotationCenter, then translation.
/// rotationCenter, rotation and translation are optional; rotationCenter is
/// ignored without rotation. rotation is not normalised.
V3ID_API Matrix* MatrixAffineTransformation(Matrix* out, float scaling,
                                            const Vector3* rotationCenter,
                                            const Quaternion* rotation, const Vector3* translation);

/// MatrixAffineTransformation in the xy plane; rotation is an angle about Z
/// (radians), dropped when exactly 0. rotationCenter and translation are
/// optional.
V3ID_API Matrix* MatrixAffineTransformation2D(Matrix* out, float scaling,
                                              const Vector2* rotationCenter, float rotation,
                                              const Vector2* translation);

/// The matrix that flattens geometry onto plane as seen from light:
/// light.w = 0 is a directional light that lies in the direction (x, y, z),
/// light.w = 1 a point light at (x, y, z). The plane is normalised first; a
/// plane with a zero or NaN normal gives the zero matrix.
///
/// Families: the SSE class normalises only a non-zero normal, so a zero
/// normal with d != 0 does not give the zero matrix, and a NaN normal gives
/// NaN elements.
V3ID_API Matrix* MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane);

/// The reflection in plane, which is normalised first; a plane with a zero
/// normal gives the identity, a NaN normal the identity too.
///
/// Families: the SSE class gives NaN elements for a NaN normal.
V3ID_API Matrix* MatrixReflect(Matrix* out, const Plane* plane);

/// \name View and projection matrices
/// Not dispatched (the look-at builders call Vec3Normalize, so their first
/// call fills the dispatch table). The projections map view-space depth zn to
/// 0 and zf to 1 after division by w, with w' = z (LH, looking along +z) or
/// w' = -z (RH, looking along -z); the orthographic ones have w' = 1. No
/// argument is checked: a degenerate volume (w or h = 0, zn = zf, l = r,
/// b = t, fovy = 0) gives infinite or NaN elements.
/// \{

/// Left-handed view matrix of a camera at eye looking at at, with up as the
/// rough up direction. eye = at, or up parallel to the line of sight, gives
/// zero for the affected axes (columns) of the result; nothing is reported.
V3ID_API Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at,
                                const Vector3* up);
/// Right-handed view matrix: as MatrixLookAtLH, looking along -z.
V3ID_API Matrix* MatrixLookAtRH(Matrix* out, const Vector3* eye, const Vector3* at,
                                const Vector3* up);
/// Left-handed perspective projection; w and h are the size of the view
/// volume at the near plane zn.
V3ID_API Matrix* MatrixPerspectiveLH(Matrix* out, float w, float h, float zn, float zf);
/// Right-handed perspective projection; w and h at the near plane zn.
V3ID_API Matrix* MatrixPerspectiveRH(Matrix* out, float w, float h, float zn, float zf);
/// Left-handed perspective projection from the vertical field of view fovy
/// (radians, in (0, pi)) and aspect = width / height.
V3ID_API Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovy, float aspect, float zn, float zf);
/// Right-handed perspective projection from fovy (radians) and aspect.
V3ID_API Matrix* MatrixPerspectiveFovRH(Matrix* out, float fovy, float aspect, float zn, float zf);
/// Left-handed perspective projection of the near-plane extent [l, r] x [b, t].
V3ID_API Matrix* MatrixPerspectiveOffCenterLH(Matrix* out, float l, float r, float b, float t,
                                              float zn, float zf);
/// Right-handed perspective projection of the near-plane extent [l, r] x [b, t].
V3ID_API Matrix* MatrixPerspectiveOffCenterRH(Matrix* out, float l, float r, float b, float t,
                                              float zn, float zf);
/// Left-handed orthographic projection of a w x h volume centred on the z axis.
V3ID_API Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf);
/// Right-handed orthographic projection of a w x h volume centred on the z axis.
V3ID_API Matrix* MatrixOrthoRH(Matrix* out, float w, float h, float zn, float zf);
/// Left-handed orthographic projection of the extent [l, r] x [b, t].
V3ID_API Matrix* MatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn,
                                        float zf);
/// Right-handed orthographic projection of the extent [l, r] x [b, t].
V3ID_API Matrix* MatrixOrthoOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn,
                                        float zf);
/// \}

/// a * b by value, through MatrixMultiply (a applied first).
inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix product;
    MatrixMultiply(&product, &a, &b);
    return product;
}

}  // namespace v3id

#include "matrix_inline.h"
