// The 3DNow! plane forms.
#pragma once

#include <cmath>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"

namespace v3id::cpu::amd3dnow {

// Plane (a, b, c) is the normal as given, not normalized, and d is minus its dot product with the
// point; for example point (1, 2, 3) and normal (0, 0, 1) give (0, 0, 1, -3).
template <class Isa>
Plane* Forms<Isa>::PlaneFromPointNormal(Plane* out, const Vector3* point, const Vector3* normal) {
    using M64 = typename Isa::M64;
    const M64 nxy = Isa::Load2(normal), nz = Isa::Load1(&normal->z);
    const M64 pxy = Isa::Load2(point), pz = Isa::Load1(&point->z);
    // -(py*ny + pz*nz + px*nx)
    const M64 products = Isa::pfmul(pxy, nxy);
    // The dot product is summed in the order y, then z, then x, so its rounding follows that
    // order.
    const M64 d = Neg<Isa>(Isa::pfadd(Isa::pfadd(SplatHigh<Isa>(products), Isa::pfmul(pz, nz)),
                                      SplatLow<Isa>(products)));
    Isa::Store2(out, nxy);
    // PUNPCKLDQ takes only the low lanes, so (c, d) is written with one two-lane store whatever
    // nz's high lane holds.
    Isa::Store2(&out->c, Isa::punpckldq(nz, d));
    // FEMMS ends the 3DNow! sequence before the caller runs floating-point code of the other unit.
    Isa::femms();
    return out;
}

// u x w for (x, y) halves and z singles.
template <class Isa>
inline void Cross(typename Isa::M64 uxy, typename Isa::M64 uz, typename Isa::M64 wxy,
                  typename Isa::M64 wz, typename Isa::M64* rxy, typename Isa::M64* rz) {
    using M64 = typename Isa::M64;
    // (uy*wz - uz*wy, uz*wx - ux*wz), ux*wy - uy*wx
    const M64 ux = SplatLow<Isa>(uxy), uy = SplatHigh<Isa>(uxy), wx = SplatLow<Isa>(wxy),
              wy = SplatHigh<Isa>(wxy);
    *rxy = Isa::pfsub(Isa::pfmul(Isa::punpckldq(uy, uz), Isa::punpckldq(wz, wx)),
                      Isa::pfmul(Isa::punpckldq(uz, ux), Isa::punpckldq(wy, wz)));
    *rz = Isa::pfsub(Isa::pfmul(ux, wy), Isa::pfmul(uy, wx));
}

// The normal is (p1 - p2) x (p1 - p3), scaled to unit length; for example (0,0,0), (1,0,0),
// (0,1,0) give u = (-1,0,0), w = (0,-1,0), normal (0,0,1) and d = 0.
template <class Isa>
Plane* Forms<Isa>::PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2,
                                   const Vector3* p3) {
    using M64 = typename Isa::M64;
    const M64 axy = Isa::Load2(p1), az = Isa::Load1(&p1->z);
    const M64 uxy = Isa::pfsub(axy, Isa::Load2(p2)), uz = Isa::pfsub(az, Isa::Load1(&p2->z));
    const M64 wxy = Isa::pfsub(axy, Isa::Load2(p3)), wz = Isa::pfsub(az, Isa::Load1(&p3->z));
    M64 nxy, nz;
    Cross<Isa>(uxy, uz, wxy, wz, &nxy, &nz);
    // Both lanes of nz hold the same value, so clearing the high lane keeps the horizontal sum at
    // nx² + ny² + nz² instead of adding nz² twice.
    nz = Isa::pand(nz, LowOnlyMask<Isa>());
    const M64 s = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(nxy, nxy), Isa::pfmul(nz, nz)));
    // Collinear or coincident points give s = 0, and the mask then zeroes a, b and c, so d comes
    // out as zero too.
    const M64 k = ReciprocalSqrtLow<Isa>(s), keep = NonDegenerateMask<Isa>(s);
    nxy = Isa::pand(Isa::pfmul(nxy, k), keep);
    nz = Isa::pand(Isa::pfmul(nz, k), keep);
    // -(c*p1.z + b*p1.y + a*p1.x)
    const M64 products = Isa::pfmul(nxy, axy);
    const M64 d = Neg<Isa>(Isa::pfadd(Isa::pfadd(Isa::pfmul(nz, az), SplatHigh<Isa>(products)),
                                      SplatLow<Isa>(products)));
    Isa::Store2(out, nxy);
    Isa::Store2(&out->c, Isa::punpckldq(nz, d));
    Isa::femms();
    return out;
}

template <class Isa>
inline void NormalizePlane(Plane* out, const Plane* p) {
    using M64 = typename Isa::M64;
    const M64 ab = Isa::Load2(p), cd = Isa::Load2(&p->c);
    // d is masked out so that only a, b and c form the length, while the scale below still applies
    // to d.
    const M64 c0 = Isa::pand(cd, LowOnlyMask<Isa>());
    const M64 s = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(ab, ab), Isa::pfmul(c0, c0)));
    // A degenerate (a, b, c) zeroes all four outputs, d included.
    const M64 k = ReciprocalSqrtLow<Isa>(s), keep = NonDegenerateMask<Isa>(s);
    Isa::Store2(out, Isa::pand(Isa::pfmul(ab, k), keep));
    Isa::Store2(&out->c, Isa::pand(Isa::pfmul(cd, k), keep));
}

// It is NormalizePlane plus FEMMS, so callers inside a longer 3DNow! sequence can use
// NormalizePlane without ending it.
template <class Isa>
Plane* Forms<Isa>::PlaneNormalize(Plane* out, const Plane* p) {
    NormalizePlane<Isa>(out, p);
    Isa::femms();
    return out;
}

// Null when the denominator is 0 or when t, as an ordinary single-precision
// quotient, would not be finite (a NaN or infinite input, or a denominator so
// small that the quotient overflows), as the portable form decides; the
// unit's saturated reciprocal would otherwise give a huge finite point.
template <class Isa>
Vector3* Forms<Isa>::PlaneIntersectLine(Vector3* out, const Plane* p, const Vector3* lineStart,
                                        const Vector3* lineEnd) {
    using M64 = typename Isa::M64;
    const M64 ab = Isa::Load2(p), cd = Isa::Load2(&p->c);
    const M64 sxy = Isa::Load2(lineStart), sz = Isa::Load1(&lineStart->z);
    const M64 exy = Isa::Load2(lineEnd), ez = Isa::Load1(&lineEnd->z);
    const M64 c = SplatLow<Isa>(cd);
    // The value is a*x + b*y + c*z of the start point, in both lanes.
    const M64 d1 = Isa::pfadd(HorizontalSum<Isa>(Isa::pfmul(ab, sxy)), Isa::pfmul(c, sz));
    const M64 d2 = Isa::pfadd(HorizontalSum<Isa>(Isa::pfmul(ab, exy)), Isa::pfmul(c, ez));
    const M64 den = Isa::pfsub(d1, d2);
    if (Isa::LowBits(Isa::pfcmpeq(den, Isa::Zero())) != 0) {
        Isa::femms();
        return nullptr;
    }
    // t = (d1 + d) / (d1 - d2); for example the plane (0,0,1,0) with start (0,0,2) and end
    // (0,0,-2) gives 2 / 4 = 0.5 and the point (0,0,0).
    const M64 numerator = Isa::pfadd(d1, SplatHigh<Isa>(cd));
    // The ordinary division here serves only as the finiteness test, while the result itself uses
    // the full-precision reciprocal.
    if (!std::isfinite(Isa::LowFloat(numerator) / Isa::LowFloat(den))) {
        Isa::femms();
        return nullptr;
    }
    const M64 t = SplatLow<Isa>(Isa::pfmul(numerator, ReciprocalLow<Isa>(den)));
    const M64 rxy = Isa::pfadd(Isa::pfmul(Isa::pfsub(exy, sxy), t), sxy);
    const M64 rz = Isa::pfadd(Isa::pfmul(Isa::pfsub(ez, sz), t), sz);
    Isa::Store2(out, rxy);
    Isa::Store1(&out->z, rz);
    Isa::femms();
    return out;
}

// A form of its own, computing what Vec4Transform computes on (a, b, c, d).
template <class Isa>
Plane* Forms<Isa>::PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
    Transform4<Isa>(out, p, m);
    Isa::femms();
    return out;
}

}  // namespace v3id::cpu::amd3dnow
