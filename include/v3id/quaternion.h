/// \file
/// \brief Rotation quaternions: products, normalisation, logarithm and
/// exponential, conversions, slerp and squad.
///
/// A Quaternion is (x, y, z, w) with the scalar part w last; the unit
/// quaternion (n sin(a/2), cos(a/2)) is the rotation by a radians about the
/// unit axis n, and q and -q are the same rotation. Products follow the
/// row-vector convention of the matrices: QuaternionMultiply(out, q1, q2) is
/// q1 followed by q2 (the Hamilton product q2 q1), and its matrix is
/// MatrixRotationQuaternion(q1) * MatrixRotationQuaternion(q2). Every output
/// may be the same record as an input; no operation checks its pointers
/// (only those documented as optional may be null).
#pragma once

#include "export.h"
#include "types.h"

namespace v3id {

/// out = the rotation q1 followed by q2. out may be q1, q2 or both.
V3ID_API Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1,
                                        const Quaternion* q2);

/// q scaled to unit length. A squared length within 2^-23 of 1 copies q; one
/// of at most 1.17549435e-38 (zero, tiny or NaN) gives (0, 0, 0, 0).
///
/// Families: the SSE class has no zero test (a zero, tiny or NaN q gives NaN
/// components) and no near-unit copy; 3DNow! has no near-unit copy.
V3ID_API Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q);

/// The inverse: the conjugate (-x, -y, -z, w) divided by the squared length
/// (not divided when that is within 2^-23 of 1). A squared length of at most
/// 2^-63 gives (0, 0, 0, 0).
///
/// Families: the SSE family (kStateSse) has no zero test, so a zero q gives
/// NaN components, and multiplies by a refined estimate; on
/// kStateSse2 the portable form answers. 3DNow! gives zero only at a squared
/// length of at most 1.17549435e-38.
V3ID_API Quaternion* QuaternionInverse(Quaternion* out, const Quaternion* q);

/// The natural logarithm of a unit quaternion (n sin a, cos a): the pure
/// quaternion (n a, 0). When w >= 1, w is NaN, or sin a is within 2^-23 of 0,
/// the vector part is copied unscaled; w < -1 (outside the domain) gives NaN.
///
/// Families: 3DNow! takes the arc cosine from a kernel that answers 0 outside
/// [-1, 1], so w < -1 keeps its vector part where the portable form gives NaN.
V3ID_API Quaternion* QuaternionLn(Quaternion* out, const Quaternion* q);

/// The exponential of the pure quaternion (v, 0): (v/|v| sin|v|, cos|v|).
/// q.w is ignored. When sin|v| is within 2^-23 of 0 (|v| = 0, or near a
/// multiple of pi) the vector part is copied unscaled.
///
/// Families: 3DNow! takes sine and cosine from an approximation kernel, which
/// gives finite values for a NaN or huge |v|.
V3ID_API Quaternion* QuaternionExp(Quaternion* out, const Quaternion* q);

/// The rotation by angle (radians) about axis, which need not be of unit
/// length (a normalised copy is used). A zero axis gives (0, 0, 0, cos(a/2)).
/// Families: 3DNow! takes sine and cosine from an approximation kernel.
V3ID_API Quaternion* QuaternionRotationAxis(Quaternion* out, const Vector3* axis, float angle);

/// The rotation by roll about Z, then pitch about X, then yaw about Y
/// (radians): the rotation of MatrixRotationYawPitchRoll.
/// Families: the SSE class and 3DNow! take sines and cosines from
/// approximation kernels.
V3ID_API Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch,
                                                    float roll);

/// The rotation of the upper 3 x 3 block of m, which is taken as a pure
/// rotation (not orthonormalised; a scaled or sheared block gives a non-unit
/// or meaningless result). The result has w >= 0 when the trace is positive.
V3ID_API Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m);

/// Splits q into axis and angle: *axis = (x, y, z), not normalised, and
/// *angle = 2 acos(w) in radians. Either output is optional (null skips it).
/// |w| > 1 gives a NaN angle.
///
/// Families: 3DNow! takes the arc cosine from a kernel that answers 0 (angle
/// 0) outside [-1, 1] and for NaN.
V3ID_API void QuaternionToAxisAngle(const Quaternion* q, Vector3* axis, float* angle);

/// Spherical linear interpolation along the shorter arc: q1 at t = 0, q2 (or
/// -q2 when q1 . q2 < 0) at t = 1. t is not clamped (outside [0, 1] it
/// extrapolates along the arc). Within 2^-23 of the same rotation, or for NaN
/// input, the weights are linear (1 - t, t). The result is not normalised.
/// out may be q1 or q2.
///
/// Families: 3DNow! blends linearly when |q1 . q2| exceeds 0.99999 and takes
/// sines and the arc tangent from approximation kernels.
V3ID_API Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* q1, const Quaternion* q2,
                                     float t);

/// Spherical quadrangle interpolation from q1 (t = 0) to c (t = 1), shaped by
/// the inner control points a and b: slerp(slerp(q1, c, t), slerp(a, b, t),
/// 2t(1 - t)). a, b and c come from QuaternionSquadSetup. Families: as
/// QuaternionSlerp.
V3ID_API Quaternion* QuaternionSquad(Quaternion* out, const Quaternion* q1, const Quaternion* a,
                                     const Quaternion* b, const Quaternion* c, float t);

/// The control points of the squad segment from q1 to q2 of the key sequence
/// q0, q1, q2, q3, so that QuaternionSquad(out, q1, aOut, bOut, cOut, t) runs
/// from q1 to q2 smoothly across keys. The keys should be unit quaternions.
/// q0, q2 and q3 are first negated where needed to lie in the hemisphere of
/// their predecessor; cOut is q2 as aligned (possibly -q2). The outputs may
/// alias the inputs. Families: 3DNow! takes arc cosine, sine and cosine from
/// approximation kernels.
V3ID_API void QuaternionSquadSetup(Quaternion* aOut, Quaternion* bOut, Quaternion* cOut,
                                   const Quaternion* q0, const Quaternion* q1, const Quaternion* q2,
                                   const Quaternion* q3);

/// Barycentric interpolation of rotations: slerp(slerp(q1, q2, f + g),
/// slerp(q1, q3, f + g), g / (f + g)); q1 at (0, 0), q2 at (1, 0), q3 at (0, 1)
/// up to sign. When f + g is within 2^-23 of 0, out = q1. Families: as
/// QuaternionSlerp.
V3ID_API Quaternion* QuaternionBaryCentric(Quaternion* out, const Quaternion* q1,
                                           const Quaternion* q2, const Quaternion* q3, float f,
                                           float g);

/// a * b by value: the rotation a followed by b, through QuaternionMultiply.
inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    Quaternion product;
    QuaternionMultiply(&product, &a, &b);
    return product;
}

}  // namespace v3id

#include "quaternion_inline.h"
