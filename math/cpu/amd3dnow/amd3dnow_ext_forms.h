// The extended 3DNow! forms: the same results as the base forms, with
// PSWAPD, PFNACC and PFPNACC in their instruction sequences; the routines
// they share with the base forms are taken from amd3dnow_matrix.h.
#pragma once

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_matrix.h"
#include "math/cpu/amd3dnow/amd3dnow_quaternion.h"

namespace v3id::cpu::amd3dnow_ext {

// The lane steps of the shared inverse, by the extended instructions.
template <class Isa>
struct ExtendedLaneOps {
    using M64 = typename Isa::M64;
    static M64 Swap(M64 v) { return Isa::pswapd(v); }
    // p.lo * q.hi - p.hi * q.lo in both lanes, by PFNACC.
    static M64 Minor(M64 p, M64 q) {
        const M64 t = Isa::pfmul(p, Isa::pswapd(q));
        return Isa::pfnacc(t, t);
    }
};

template <class Isa>
Matrix* Forms<Isa>::MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
    Matrix* result = amd3dnow::InverseWith<Isa, ExtendedLaneOps<Isa>>(out, determinant, m);
    Isa::femms();
    return result;
}

template <class Isa>
Vector3* Forms<Isa>::Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                                   const Matrix* projection, const Matrix* view,
                                   const Matrix* world) {
    amd3dnow::Unproject<Isa>(out, v, viewport, projection, view, world,
                             &amd3dnow::InverseWith<Isa, ExtendedLaneOps<Isa>>);
    Isa::femms();
    return out;
}

template <class Isa>
Quaternion* Forms<Isa>::QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
    // The algorithm and its results are the base form's; only the hardware's
    // instruction sequence is shorter.
    return amd3dnow::Forms<Isa>::QuaternionRotationMatrix(out, m);
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationQuaternion(Matrix* out, const Quaternion* q) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(q), zw = Isa::Load2(&q->z);
    const M64 x = amd3dnow::SplatLow<Isa>(xy), y = amd3dnow::SplatHigh<Isa>(xy),
              z = amd3dnow::SplatLow<Isa>(zw), w = amd3dnow::SplatHigh<Isa>(zw);
    const M64 x2 = Isa::pfadd(x, x), y2 = Isa::pfadd(y, y), z2 = Isa::pfadd(z, z);
    const M64 xx = Isa::pfmul(x, x2), yy = Isa::pfmul(y, y2), zz = Isa::pfmul(z, z2);
    const M64 xy2 = Isa::pfmul(x, y2), xz2 = Isa::pfmul(x, z2), yz2 = Isa::pfmul(y, z2);
    const M64 wx2 = Isa::pfmul(w, x2), wy2 = Isa::pfmul(w, y2), wz2 = Isa::pfmul(w, z2);
    const M64 one = amd3dnow::Bits2<Isa>(0x3F800000u), zero = Isa::Zero();
    const M64 oneMinusXx = Isa::pfsub(one, xx), oneMinusYy = Isa::pfsub(one, yy);
    // Each PFPNACC pairs a difference (low) with a sum (high).
    Isa::Store2(&out->m[0][0],
                Isa::pfpnacc(Isa::punpckldq(oneMinusYy, zz), Isa::punpckldq(xy2, wz2)));
    Isa::Store2(&out->m[0][2], Isa::pfpnacc(Isa::punpckldq(xz2, wy2), zero));
    Isa::Store2(&out->m[1][0],
                Isa::pfpnacc(Isa::punpckldq(xy2, wz2),
                             Isa::punpckldq(oneMinusXx, Isa::pxor(zz, amd3dnow::SignMask<Isa>()))));
    Isa::Store2(&out->m[1][2],
                Isa::pfpnacc(Isa::punpckldq(yz2, Isa::pxor(wx2, amd3dnow::SignMask<Isa>())), zero));
    Isa::Store2(&out->m[2][0],
                Isa::pfpnacc(Isa::punpckldq(xz2, Isa::pxor(wy2, amd3dnow::SignMask<Isa>())),
                             Isa::punpckldq(yz2, Isa::pxor(wx2, amd3dnow::SignMask<Isa>()))));
    Isa::Store2(&out->m[2][2], Isa::pfpnacc(Isa::punpckldq(oneMinusXx, yy), zero));
    Isa::Store2(&out->m[3][0], zero);
    Isa::Store2(&out->m[3][2], Isa::punpckldq(zero, one));
    Isa::femms();
    return out;
}

}  // namespace v3id::cpu::amd3dnow_ext
