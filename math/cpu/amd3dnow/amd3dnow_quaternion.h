// The 3DNow! quaternion forms.
#pragma once

#include <cmath>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"
#include "math/cpu/amd3dnow/amd3dnow_trig.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"

namespace v3id::cpu::amd3dnow {

// The rotation q1 followed by q2 (the Hamilton product q2 * q1):
// w2*q1 + x2*(w1, -z1, y1, -x1) + y2*(z1, w1, -x1, -y1) + z2*(-y1, x1, w1, -z1).
template <class Isa>
inline void QuatMultiply(typename Isa::M64* rlo, typename Isa::M64* rhi, typename Isa::M64 a_xy,
                         typename Isa::M64 a_zw, typename Isa::M64 b_xy, typename Isa::M64 b_zw) {
    using M64 = typename Isa::M64;
    // Each splat copies one component of q2 into both lanes, so one pfmul scales a whole lane pair
    // of q1 by that component.
    const M64 x2 = SplatLow<Isa>(b_xy), y2 = SplatHigh<Isa>(b_xy), z2 = SplatLow<Isa>(b_zw),
              w2 = SplatHigh<Isa>(b_zw);
    // The q1 splats are repacked in pairs with punpckldq below to build the permuted, sign-flipped
    // columns of the product formula.
    const M64 x1 = SplatLow<Isa>(a_xy), y1 = SplatHigh<Isa>(a_xy), z1 = SplatLow<Isa>(a_zw),
              w1 = SplatHigh<Isa>(a_zw);
    // Lanes x, y of the product: w2*(x1, y1) + x2*(w1, -z1) + y2*(z1, w1) + z2*(-y1, x1), summed
    // as two pairwise adds. For example, q1 = (1, 0, 0, 0) and q2 = (0, 1, 0, 0) leave only the y2
    // term, which gives (0, 0, -1, 0) over both halves.
    const M64 lo = Isa::pfadd(
        Isa::pfadd(Isa::pfmul(w2, a_xy), Isa::pfmul(x2, NegateHigh<Isa>(Isa::punpckldq(w1, z1)))),
        Isa::pfadd(Isa::pfmul(y2, Isa::punpckldq(z1, w1)),
                   Isa::pfmul(z2, Isa::punpckldq(Neg<Isa>(y1), x1))));
    // Lanes z, w: w2*(z1, w1) + x2*(y1, -x1) + y2*(-x1, -y1) + z2*(w1, -z1).
    const M64 hi = Isa::pfadd(
        Isa::pfadd(Isa::pfmul(w2, a_zw), Isa::pfmul(x2, NegateHigh<Isa>(Isa::punpckldq(y1, x1)))),
        Isa::pfadd(Isa::pfmul(y2, Neg<Isa>(Isa::punpckldq(x1, y1))),
                   Isa::pfmul(z2, NegateHigh<Isa>(Isa::punpckldq(w1, z1)))));
    *rlo = lo;
    *rhi = hi;
}

// All four input halves are loaded before anything is stored, so out may be the same object as q1
// or q2.
template <class Isa>
Quaternion* Forms<Isa>::QuaternionMultiply(Quaternion* out, const Quaternion* q1,
                                           const Quaternion* q2) {
    using M64 = typename Isa::M64;
    M64 lo, hi;
    QuatMultiply<Isa>(&lo, &hi, Isa::Load2(q1), Isa::Load2(&q1->z), Isa::Load2(q2),
                      Isa::Load2(&q2->z));
    Isa::Store2(out, lo);
    Isa::Store2(&out->z, hi);
    // Ends the MMX state after the last store; every form in this file finishes this way.
    Isa::femms();
    return out;
}

// Conjugate times the full-precision reciprocal of the squared length; zero
// when the squared length is not above 1.17549435e-38.
template <class Isa>
Quaternion* Forms<Isa>::QuaternionInverse(Quaternion* out, const Quaternion* q) {
    using M64 = typename Isa::M64;
    // The quaternion is read as two 8-byte halves, (x, y) and (z, w).
    const M64 xy = Isa::Load2(q), zw = Isa::Load2(&q->z);
    // s is x*x + y*y + z*z + w*w, formed as two pairwise products and then one horizontal add.
    const M64 s = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(xy, xy), Isa::pfmul(zw, zw)));
    // keep is a lane mask that zeroes the result when s is degenerate, so a zero quaternion yields
    // (0, 0, 0, 0) and not an infinite reciprocal.
    const M64 k = ReciprocalLow<Isa>(s), keep = NonDegenerateMask<Isa>(s);
    // Negating both lanes gives the conjugate's (-x, -y). For example, q = (0, 0, 0, 2) gives s =
    // 4 and k = 0.25, so the result is (0, 0, 0, 0.5).
    Isa::Store2(out, Isa::pand(Isa::pfmul(Neg<Isa>(xy), k), keep));
    // Neg followed by NegateHigh gives (-z, w), so w keeps its sign.
    Isa::Store2(&out->z, Isa::pand(Isa::pfmul(NegateHigh<Isa>(Neg<Isa>(zw)), k), keep));
    Isa::femms();
    return out;
}

// Both outputs are optional and are skipped when null.
template <class Isa>
void Forms<Isa>::QuaternionToAxisAngle(const Quaternion* q, Vector3* axis, float* angle) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(q), zw = Isa::Load2(&q->z);
    if (angle != nullptr) {
        // The angle is 2*acos(w). A w beyond plus or minus 1 gives 0 through Acos3DNow's
        // out-of-range rule, and w = 1 gives angle 0.
        const M64 a = Acos3DNow<Isa>(SplatHigh<Isa>(zw));
        *angle = Isa::LowFloat(Isa::pfadd(a, a));
    }
    if (axis != nullptr) {
        // The axis is the vector part exactly as stored, with no division by sin(angle/2), so for
        // a unit quaternion its length is sin(angle/2).
        Isa::Store2(axis, xy);
        Isa::Store1(&axis->z, zw);
    }
    Isa::femms();
}

// 0.5 * sqrt(v) and 0.25 / (0.5 * sqrt(v)) = 0.5 / sqrt(v), from one
// full-precision reciprocal square root.
template <class Isa>
inline void HalfRoot(typename Isa::M64 v, typename Isa::M64* root, typename Isa::M64* quarterOver) {
    using M64 = typename Isa::M64;
    // r estimates 1/sqrt(v); both outputs come from r, so no divide or square root is needed.
    const M64 r = ReciprocalSqrtLow<Isa>(v);
    // Example: v = 4 gives r = 0.5, root = 0.5*4*0.5 = 1 and quarterOver = 0.25.
    const M64 half = Bits2<Isa>(0x3F000000u);
    *root = Isa::pfmul(Isa::pfmul(SplatLow<Isa>(v), r), half);
    *quarterOver = Isa::pfmul(r, half);
}

// The portable algorithm, its square roots and divisions replaced by the
// full-precision reciprocal square root.
template <class Isa>
Quaternion* Forms<Isa>::QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
    using M64 = typename Isa::M64;
    // Only the upper-left 3x3 block is read; row 3 and column 3 never affect the result.
    float e[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e[r][c] = m->m[r][c];
    const M64 one = Bits2<Isa>(0x3F800000u);
    // t is the trace e00 + e11 + e22, and it chooses the branch.
    const M64 t =
        Isa::pfadd(Isa::pfadd(Isa::Splat(e[0][0]), Isa::Splat(e[1][1])), Isa::Splat(e[2][2]));
    // Aligned to 8 so that q can be reloaded below as two 8-byte halves.
    alignas(8) float q[4];
    // A positive trace takes w from sqrt(t + 1). For the identity, t = 3, so w = 0.5*sqrt(4) = 1,
    // k = 0.25 and x = y = z = 0.
    if (Isa::LowBits(Isa::pfcmpgt(t, Isa::Zero())) != 0) {
        M64 w, k;
        HalfRoot<Isa>(Isa::pfadd(t, one), &w, &k);
        q[3] = Isa::LowFloat(w);
        // x = (e12 - e21)*k and y = (e20 - e02)*k are computed together in one lane pair.
        const M64 xy = Isa::pfmul(
            Isa::pfsub(Isa::MakeFloats(e[1][2], e[2][0]), Isa::MakeFloats(e[2][1], e[0][2])), k);
        const M64 z = Isa::pfmul(Isa::pfsub(Isa::Splat(e[0][1]), Isa::Splat(e[1][0])), k);
        q[0] = Isa::LowFloat(xy);
        q[1] = Isa::HighFloat(xy);
        q[2] = Isa::LowFloat(z);
    } else {
        // d0, d1 and d2 are the diagonal differences that decide which of x, y, z is largest.
        const M64 d0 =
            Isa::pfsub(Isa::pfsub(Isa::Splat(e[0][0]), Isa::Splat(e[1][1])), Isa::Splat(e[2][2]));
        const M64 d1 =
            Isa::pfsub(Isa::pfsub(Isa::Splat(e[1][1]), Isa::Splat(e[0][0])), Isa::Splat(e[2][2]));
        const M64 d2 =
            Isa::pfsub(Isa::Splat(e[2][2]), Isa::pfadd(Isa::Splat(e[0][0]), Isa::Splat(e[1][1])));
        const M64 d[3] = {d0, d1, d2};
        // The compares are strict, so on a tie the lower index wins.
        int i = Isa::LowBits(Isa::pfcmpgt(d1, d0)) != 0 ? 1 : 0;
        if (Isa::LowBits(Isa::pfcmpgt(d2, d[i])) != 0) i = 2;
        // j and k follow i cyclically: i = 2 gives j = 0 and k = 1.
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        M64 qi, s;
        // Example: a half turn about x has diagonal (1, -1, -1), so t = -1, d0 = 3 and i = 0. Then
        // v = 4, q0 = 1 and s = 0.25, giving (1, 0, 0, 0).
        HalfRoot<Isa>(Isa::pfadd(d[i], one), &qi, &s);
        q[i] = Isa::LowFloat(qi);
        // q[j] and q[k] come from the symmetric sums e[j][i] + e[i][j] and e[k][i] + e[i][k], both
        // scaled by s.
        const M64 jk = Isa::pfmul(
            Isa::pfadd(Isa::MakeFloats(e[j][i], e[k][i]), Isa::MakeFloats(e[i][j], e[i][k])), s);
        q[j] = Isa::LowFloat(jk);
        q[k] = Isa::HighFloat(jk);
        // w comes from the antisymmetric difference e[j][k] - e[k][j].
        q[3] = Isa::LowFloat(Isa::pfmul(Isa::pfsub(Isa::Splat(e[j][k]), Isa::Splat(e[k][j])), s));
    }
    // q was filled one component at a time by index, so it is reloaded in halves for the 8-byte
    // stores.
    Isa::Store2(out, Isa::Load2(&q[0]));
    Isa::Store2(&out->z, Isa::Load2(&q[2]));
    Isa::femms();
    return out;
}

// The quaternion of yaw, pitch and roll from three SinCos3DNow calls on the
// half angles.
template <class Isa>
inline void YawPitchRoll(typename Isa::M64* lo, typename Isa::M64* hi, float yaw, float pitch,
                         float roll) {
    using M64 = typename Isa::M64;
    // Each angle is halved before SinCos3DNow, which returns (cos, sin) in the low and high lanes.
    const M64 half = Bits2<Isa>(0x3F000000u);
    const M64 r = SinCos3DNow<Isa>(Isa::pfmul(Isa::Splat(roll), half));
    const M64 p = SinCos3DNow<Isa>(Isa::pfmul(Isa::Splat(pitch), half));
    const M64 y = SinCos3DNow<Isa>(Isa::pfmul(Isa::Splat(yaw), half));
    // cr, sr, cp and sp are cos and sin of the half roll and half pitch, each splatted to both
    // lanes.
    const M64 cr = SplatLow<Isa>(r), sr = SplatHigh<Isa>(r), cp = SplatLow<Isa>(p),
              sp = SplatHigh<Isa>(p);
    const M64 cy = SplatLow<Isa>(y), sy = SplatHigh<Isa>(y);
    // x = cy*sp*cr + sy*cp*sr;  y = sy*cp*cr - cy*sp*sr
    const M64 ycPair = Isa::punpckldq(cy, sy), ysPair = Isa::punpckldq(sy, cy);
    // (cy*sp*cr, sy*cp*cr): the first terms of x and y.
    const M64 xyFirst = Isa::pfmul(Isa::pfmul(ycPair, Isa::punpckldq(sp, cp)), cr);
    // (sy*cp*sr, cy*sp*sr): the second terms; below, NegateHigh makes y subtract its term while x
    // adds.
    const M64 xySecond = Isa::pfmul(Isa::pfmul(ysPair, Isa::punpckldq(cp, sp)), sr);
    *lo = Isa::pfadd(xyFirst, NegateHigh<Isa>(xySecond));
    // z = cy*cp*sr - sy*sp*cr;  w = cy*cp*cr + sy*sp*sr
    const M64 cycp = Isa::pfmul(cy, cp), sysp = Isa::pfmul(sy, sp);
    *hi = Isa::pfadd(Isa::pfmul(cycp, Isa::punpckldq(sr, cr)),
                     NegateHigh<Isa>(Neg<Isa>(Isa::pfmul(sysp, Isa::punpckldq(cr, sr)))));
}

template <class Isa>
Quaternion* Forms<Isa>::QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch,
                                                       float roll) {
    using M64 = typename Isa::M64;
    M64 lo, hi;
    // With all three angles 0, every cos is 1 and every sin is 0, so the result is (0, 0, 0, 1).
    YawPitchRoll<Isa>(&lo, &hi, yaw, pitch, roll);
    Isa::Store2(out, lo);
    Isa::Store2(&out->z, hi);
    Isa::femms();
    return out;
}

template <class Isa>
Quaternion* Forms<Isa>::QuaternionRotationAxis(Quaternion* out, const Vector3* axis, float angle) {
    using M64 = typename Isa::M64;
    // The axis is normalised into a local first. Vec3Normalize ends its own MMX state, and a zero
    // axis becomes (0, 0, 0), which leaves only w = cos(angle/2).
    Vector3 n;
    Vec3Normalize(&n, axis);
    // cs holds (cos(angle/2), sin(angle/2)).
    const M64 cs = SinCos3DNow<Isa>(Isa::pfmul(Isa::Splat(angle), Bits2<Isa>(0x3F000000u)));
    const M64 s = SplatHigh<Isa>(cs);
    Isa::Store2(out, Isa::pfmul(Isa::Load2(&n), s));
    // punpckldq pairs n.z*s with the low lane of cs, giving (z, cos). For example, angle pi about
    // (0, 0, 2) gives roughly (0, 0, 1, 0).
    Isa::Store2(&out->z, Isa::punpckldq(Isa::pfmul(Isa::Load1(&n.z), s), cs));
    Isa::femms();
    return out;
}

template <class Isa>
Quaternion* Forms<Isa>::QuaternionNormalize(Quaternion* out, const Quaternion* q) {
    // A quaternion whose squared length is degenerate comes out as all zeros.
    Normalize4<Isa>(out, q);
    Isa::femms();
    return out;
}

// --- Slerp and its compositions ----------------------------------------------

// c = a . b; for c <= 0 the sign of c and of b's weight are flipped (the
// shorter arc). Above 0.99999, or for a NaN c, the weights are 1 - t and t;
// otherwise sin(theta) = sqrt(1 - c^2) from the full-precision reciprocal
// square root, theta = Atan2_3DNow(c, sin(theta)) and the weights are
// sin((1 - t) theta) / sin(theta) and sin(t theta) / sin(theta).
template <class Isa>
Quaternion* Forms<Isa>::QuaternionSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b,
                                        float t) {
    using M64 = typename Isa::M64;
    // All inputs are loaded before the stores, so out may alias a or b.
    const M64 axy = Isa::Load2(a), azw = Isa::Load2(&a->z), bxy = Isa::Load2(b),
              bzw = Isa::Load2(&b->z);
    const M64 one = Bits2<Isa>(0x3F800000u);
    const M64 tt = Isa::Splat(t);
    // c is the four-component dot product, present in both lanes.
    M64 c = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(axy, bxy), Isa::pfmul(azw, bzw)));
    // pfcmpgt gives all ones for c > 0; comparing that with zero inverts it, and the AND keeps
    // only the sign bit. flip therefore holds the sign bit exactly when c is not above 0.
    const M64 flip = Isa::pand(Isa::pcmpeqd(Isa::pfcmpgt(c, Isa::Zero()), Isa::Zero()),
                               SignMask<Isa>());  // c <= 0
    // XOR with flip makes c non-negative; the same mask is later applied to b's weight.
    c = Isa::pxor(c, flip);
    // These are the linear weights, kept when the near-parallel or NaN case is taken.
    M64 k0 = Isa::pfsub(one, tt), k1 = tt;
    const bool linear =
        Isa::LowBits(Isa::pfcmpgt(c, Bits2<Isa>(0x3F7FFF58u))) != 0 || std::isnan(Isa::LowFloat(c));
    if (!linear) {
        // sin(theta) = sqrt(1 - c*c), computed as s2*rsqrt(s2).
        const M64 s2 = Isa::pfsub(one, Isa::pfmul(c, c));
        const M64 sinTheta = Isa::pfmul(s2, ReciprocalSqrtLow<Isa>(s2));
        // Atan2_3DNow takes its x argument first, so theta = atan2(sinTheta, c).
        const M64 theta = Atan2_3DNow<Isa>(c, sinTheta);
        const M64 r = ReciprocalLow<Isa>(sinTheta);
        k0 = Isa::pfmul(Sin3DNow<Isa>(Isa::pfmul(k0, theta)), r);
        k1 = Isa::pfmul(Sin3DNow<Isa>(Isa::pfmul(k1, theta)), r);
    }
    // Example: a = (0, 0, 0, 1) and b = (0, 0, 0, -1) give c = -1, which is flipped to 1 and is
    // linear. k1 = -t, so the result stays (0, 0, 0, 1) for every t.
    k1 = Isa::pxor(k1, flip);
    Isa::Store2(out, Isa::pfadd(Isa::pfmul(k0, axy), Isa::pfmul(k1, bxy)));
    Isa::Store2(&out->z, Isa::pfadd(Isa::pfmul(k0, azw), Isa::pfmul(k1, bzw)));
    Isa::femms();
    return out;
}

template <class Isa>
Quaternion* Forms<Isa>::QuaternionSquad(Quaternion* out, const Quaternion* q1, const Quaternion* a,
                                        const Quaternion* b, const Quaternion* c, float t) {
    using M64 = typename Isa::M64;
    Quaternion u, v;
    // The outer pair (q1, c) and the inner pair (a, b) are each interpolated at t.
    QuaternionSlerp(&u, q1, c, t);
    QuaternionSlerp(&v, a, b, t);
    const M64 tt = Isa::Splat(t);
    // The final blend factor is 2t(1 - t). For example, t = 0.5 gives 0.5, and t = 0 or 1 gives 0,
    // which returns u itself.
    const M64 w = Isa::pfmul(Isa::pfsub(Bits2<Isa>(0x3F800000u), tt), tt);
    QuaternionSlerp(out, &u, &v, Isa::LowFloat(Isa::pfadd(w, w)));
    Isa::femms();
    return out;
}

template <class Isa>
Quaternion* Forms<Isa>::QuaternionBaryCentric(Quaternion* out, const Quaternion* q1,
                                              const Quaternion* q2, const Quaternion* q3, float f,
                                              float g) {
    using M64 = typename Isa::M64;
    // s = f + g; it is the parameter of both edge slerps, and g/s is the parameter of the final
    // one.
    const M64 s = Isa::pfadd(Isa::Splat(f), Isa::Splat(g));
    const float sf = Isa::LowFloat(s);
    // s near-equal to 0: q1 itself.
    if (sf >= -1.1920929e-07f && sf <= 1.1920929e-07f) {
        // The self-copy is skipped when out and q1 are the same object.
        if (out != q1) *out = *q1;
        Isa::femms();
        return out;
    }
    Quaternion u, v;
    // Example: f = g = 0.25 gives s = 0.5, so u and v are the halfway points toward q2 and q3, and
    // the final parameter is 0.25/0.5 = 0.5.
    QuaternionSlerp(&u, q1, q2, sf);
    QuaternionSlerp(&v, q1, q3, sf);
    QuaternionSlerp(out, &u, &v, Isa::LowFloat(Isa::pfmul(Isa::Splat(g), ReciprocalLow<Isa>(s))));
    Isa::femms();
    return out;
}

// --- Logarithm, exponential and the squad set-up -----------------------------

// For w < 1: theta = Acos3DNow(w), s = Sin3DNow(theta); unless s is within
// 1.1920929e-7 of 0 the vector part is scaled by theta / s. w = 0.
template <class Isa>
Quaternion* Forms<Isa>::QuaternionLn(Quaternion* out, const Quaternion* q) {
    using M64 = typename Isa::M64;
    M64 xy = Isa::Load2(q), zw = Isa::Load2(&q->z);
    // w is splatted to both lanes so that the compare and the acos see it in the low lane.
    const M64 w = SplatHigh<Isa>(zw);
    // For w >= 1 (and for a w that fails the compare), the vector part passes through unscaled.
    if (Isa::LowBits(Isa::pfcmpgt(Bits2<Isa>(0x3F800000u), w)) != 0) {
        const M64 theta = Acos3DNow<Isa>(w);
        const M64 s = Sin3DNow<Isa>(theta);
        const M64 tolerance = Bits2<Isa>(0x34000000u);
        if (Isa::LowBits(Isa::pfcmpgt(Isa::pand(s, AbsMask<Isa>()), tolerance)) != 0) {
            // Example: q = (0, 0, 1, 0) gives theta = pi/2, s = 1 and k = pi/2, so the result is
            // (0, 0, pi/2, 0).
            const M64 k = Isa::pfmul(theta, ReciprocalLow<Isa>(s));
            xy = Isa::pfmul(xy, k);
            zw = Isa::pfmul(zw, k);
        }
    }
    Isa::Store2(out, xy);
    // The mask keeps only the scaled z lane, which forces the output w to 0.
    Isa::Store2(&out->z, Isa::pand(zw, LowOnlyMask<Isa>()));
    Isa::femms();
    return out;
}

// theta = |v| (z * rsqrt(z), 0 for v = 0); w = cos theta; unless sin theta is
// within 1.1920929e-7 of 0 the vector part is scaled by sin theta / theta.
template <class Isa>
Quaternion* Forms<Isa>::QuaternionExp(Quaternion* out, const Quaternion* q) {
    using M64 = typename Isa::M64;
    M64 xy = Isa::Load2(q);
    // Load1 gives (z, 0), so the high lane adds nothing to the squared length.
    M64 z = Isa::Load1(&q->z);
    const M64 lengthSquared = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(xy, xy), Isa::pfmul(z, z)));
    // A zero vector part gives theta = 0, sin = 0, no scaling and w = cos 0 = 1, which is the
    // identity.
    const M64 theta = Isa::pfmul(lengthSquared, ReciprocalSqrtLow<Isa>(lengthSquared));
    const M64 cs = SinCos3DNow<Isa>(theta);
    const M64 s = SplatHigh<Isa>(cs);
    if (Isa::LowBits(Isa::pfcmpgt(Isa::pand(s, AbsMask<Isa>()), Bits2<Isa>(0x34000000u))) != 0) {
        // k = sin(theta)/theta. For example, (0, 0, pi/2, 0) gives k = 2/pi and the result (0, 0,
        // 1, ~0), which inverts QuaternionLn's example.
        const M64 k = Isa::pfmul(s, ReciprocalLow<Isa>(theta));
        xy = Isa::pfmul(xy, k);
        z = Isa::pfmul(z, k);
    }
    Isa::Store2(out, xy);
    // The high lane of cs is the sine, but punpckldq takes cs's low lane, which is cos(theta), as
    // w.
    Isa::Store2(&out->z, Isa::punpckldq(z, cs));
    Isa::femms();
    return out;
}

// |a - b|^2 > |a + b|^2
template <class Isa>
inline bool FartherThanNegated(const Quaternion& a, const Quaternion& b) {
    using M64 = typename Isa::M64;
    const M64 axy = Isa::Load2(&a), azw = Isa::Load2(&a.z), bxy = Isa::Load2(&b),
              bzw = Isa::Load2(&b.z);
    // The difference and sum are formed component-wise, and their squared lengths are then
    // compared.
    const M64 dxy = Isa::pfsub(axy, bxy), dzw = Isa::pfsub(azw, bzw);
    const M64 sxy = Isa::pfadd(axy, bxy), szw = Isa::pfadd(azw, bzw);
    const M64 difference =
        HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(dxy, dxy), Isa::pfmul(dzw, dzw)));
    const M64 sum = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(sxy, sxy), Isa::pfmul(szw, szw)));
    // For unit inputs this is true exactly when a . b < 0. For example, (0, 0, 0, 1) against (0,
    // 0, 0, -1) compares 4 with 0.
    return Isa::LowBits(Isa::pfcmpgt(difference, sum)) != 0;
}
template <class Isa>
inline void Negate(Quaternion* q) {
    // All four components change sign. Both halves are loaded and stored separately, so q may be
    // any writable Quaternion.
    Isa::Store2(q, Neg<Isa>(Isa::Load2(q)));
    Isa::Store2(&q->z, Neg<Isa>(Isa::Load2(&q->z)));
}
// exp(-0.25 * (ln(p * before) + ln(p * after))), p = inverse of the key, then
// key * that.
template <class Isa>
inline void ControlPoint(Quaternion* out, const Quaternion& key, const Quaternion& before,
                         const Quaternion& after) {
    using M64 = typename Isa::M64;
    Quaternion p, l1, l2, e;
    // The key is inverted once and reused for both neighbours.
    Forms<Isa>::QuaternionInverse(&p, &key);
    Forms<Isa>::QuaternionMultiply(&l1, &p, &before);
    // QuaternionLn loads before it stores, so it can work in place on l1.
    Forms<Isa>::QuaternionLn(&l1, &l1);
    Forms<Isa>::QuaternionMultiply(&l2, &p, &after);
    Forms<Isa>::QuaternionLn(&l2, &l2);
    // The constant is -0.25 and scales the summed logarithms before the exponential.
    const M64 quarter = Bits2<Isa>(0xBE800000u);
    Isa::Store2(&e, Isa::pfmul(Isa::pfadd(Isa::Load2(&l1), Isa::Load2(&l2)), quarter));
    Isa::Store2(&e.z, Isa::pfmul(Isa::pfadd(Isa::Load2(&l1.z), Isa::Load2(&l2.z)), quarter));
    Forms<Isa>::QuaternionExp(&e, &e);
    // The key is multiplied by the exponential in QuaternionMultiply's order. The last call's
    // femms ends the MMX state, because ControlPoint issues none of its own.
    Forms<Isa>::QuaternionMultiply(out, &key, &e);
}

template <class Isa>
void Forms<Isa>::QuaternionSquadSetup(Quaternion* aOut, Quaternion* bOut, Quaternion* cOut,
                                      const Quaternion* q0, const Quaternion* q1,
                                      const Quaternion* q2, const Quaternion* q3) {
    // Local copies keep the caller's keys unchanged while their signs are adjusted.
    Quaternion k0 = *q0, k1 = *q1, k2 = *q2, k3 = *q3;
    // k0 and k2 are aligned to k1.
    if (FartherThanNegated<Isa>(k0, k1)) Negate<Isa>(&k0);
    if (FartherThanNegated<Isa>(k1, k2)) Negate<Isa>(&k2);
    // This uses k2 after any flip above, so the three tests must run in this order.
    if (FartherThanNegated<Isa>(k2, k3)) Negate<Isa>(&k3);
    // a is built around k1 with neighbours k0 and k2, and b around k2 with neighbours k1 and k3.
    ControlPoint<Isa>(aOut, k1, k0, k2);
    ControlPoint<Isa>(bOut, k2, k1, k3);
    *cOut = k2;
    Isa::femms();
}

}  // namespace v3id::cpu::amd3dnow
