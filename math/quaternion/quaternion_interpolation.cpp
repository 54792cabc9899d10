// Portable quaternion interpolation: slerp, its barycentric and quadrangle
// forms, and the set-up of a quadrangle segment from four key rotations.
//
// The composite operations reach slerp, inverse, product, logarithm and
// exponential through their public entries, so they use whatever forms the
// dispatch table holds.
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "math/quaternion/quaternion_internal.h"
#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::quaternion_internal {

// ---- The angle and the sines of slerp, without library calls --------------
// The angle is good to about a unit in the last place of a double, so it
// rounds to float as the library's arc tangent does but for values within
// the last bits of a double of a rounding boundary. The sines need only what
// the float blend can show: 2.4e-11 relative (kSlerpSine), two terms fewer.

namespace {

// The quarter turn in 32 sectors: sector j is centred on j pi/32 and holds
// that angle, its cosine and its sine.
struct Sector {
    double angle, cos, sin;
};
constexpr Sector kSectors[17] = {
    {0.0, 1.0, 0.0},
    {0x1.921fb54442d18p-4, 0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4},
    {0x1.921fb54442d18p-3, 0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3},
    {0x1.2d97c7f3321d2p-2, 0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2},
    {0x1.921fb54442d18p-2, 0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2},
    {0x1.f6a7a2955385ep-2, 0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2},
    {0x1.2d97c7f3321d2p-1, 0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1},
    {0x1.5fdbbe9bba775p-1, 0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.c463abeccb2bbp-1, 0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1},
    {0x1.f6a7a2955385ep-1, 0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1},
    {0x1.1475cc9eedf01p+0, 0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1},
    {0x1.2d97c7f3321d2p+0, 0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1},
    {0x1.46b9c347764a4p+0, 0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1},
    {0x1.5fdbbe9bba775p+0, 0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1},
    {0x1.78fdb9effea47p+0, 0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1},
    {0x1.921fb54442d18p+0, 0.0, 1.0},
};

// The sector of the angle acos(c), looked up by 1 - c in cells of 1/1024
// (cell 1024 holds 1 - c = 1 alone): cell i takes the sector of its middle,
// and sector j's first cell is kFirstCell[j - 1] (the first cell whose middle
// reaches 1 - cos((2j - 1) pi/64)). Over every c in [0, 1) the angle then
// lies within 0.0539 of its sector's centre.
constexpr int kFirstCell[16] = {1,   11,  31,  60,  98,  146, 202, 265,
                                336, 414, 498, 586, 679, 775, 874, 974};
struct CellSectors {
    unsigned char sector[1025];
};
constexpr CellSectors MakeCellSectors() {
    CellSectors cells{};
    for (int i = 0; i < 1025; ++i)
        for (int first : kFirstCell) cells.sector[i] += i >= first ? 1 : 0;
    return cells;
}
constexpr CellSectors kCellSectors = MakeCellSectors();

// Turning (c, s) back by its sector's angle leaves n = sin(angle - j pi/32)
// (the turned vector divided by its length, 1 + e/2 to first order with e =
// c'^2 - c^2 for the rounded cosine c'), |n| < 0.054, where an odd polynomial
// fitted on |n| <= 0.0545 is within 4.1e-17 of the arc sine, relative to it.
// Inlined into slerp: as a call it would cost the spills of every register
// the caller keeps across it.
[[gnu::always_inline]] inline float Angle(double c, double s) {
    // The cell, floor(1024 (1 - c)), read from the bits of 2 - c in [1, 2]:
    // its top ten fraction bits, and 1024 for 2 exactly (c = 0). Shorter than
    // a conversion to integer; the rounding of 2 - c can only move a c onto
    // the edge of the next cell, which that cell's sector covers as well.
    const auto cell =
        static_cast<long>(std::bit_cast<uint64_t>(2.0 - c) >> 42) - (long{0x3FF} << 10);
    const Sector& sector = kSectors[kCellSectors.sector[cell]];
    const double x = static_cast<float>(c);
    const double e = x * x - c * c;
    const double inverseLength = 1.0 + e * (0.375 * e - 0.5);
    const double n = (s * sector.cos - x * sector.sin) * inverseLength;
    // Two halves joined by n^4 rather than one step after another: slerp
    // waits on this chain. n^2 < 0.003, so the order moves no bit that
    // reaches the float.
    const double n2 = n * n;
    const double high = 0x1.f3f650023d75ap-6 * n2 + 0x1.6db6566bc02e7p-5;
    const double low = 0x1.3333333d514fdp-4 * n2 + 0x1.5555555555369p-3;
    const double p = high * (n2 * n2) + low;
    return static_cast<float>((sector.angle + n) + (n * n2) * p);
}

}  // namespace

float SlerpAngle(double c, double s) { return Angle(c, s); }

}  // namespace v3id::quaternion_internal

namespace v3id::portable {

namespace {

#if !defined(__SSE2__)
// Summed in pairs, x with z and y with w, as the SSE2 form adds its two
// halves lane by lane: one addition less on the chain of dependent steps. In
// double the order only moves the last bits of the sum.
double Dot(const Quaternion& a, const Quaternion& b) {
    return (double(a.x) * b.x + double(a.z) * b.z) + (double(a.y) * b.y + double(a.w) * b.w);
}
#endif

// |a - b|^2 > |a + b|^2: b lies in the other hemisphere from a.
bool Opposite(const Quaternion& a, const Quaternion& b) {
    auto sq = [](double v) { return v * v; };
    const double minus = sq(double(a.x) - b.x) + sq(double(a.y) - b.y) + sq(double(a.z) - b.z) +
                         sq(double(a.w) - b.w);
    const double plus = sq(double(a.x) + b.x) + sq(double(a.y) + b.y) + sq(double(a.z) + b.z) +
                        sq(double(a.w) + b.w);
    return minus > plus;
}

Quaternion Negated(const Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// exp(-(ln(p * a) + ln(p * b)) / 4) with p the inverse of `centre`, then
// composed with `centre`: the inner control point of a quadrangle at `centre`.
Quaternion InnerControlPoint(const Quaternion& centre, const Quaternion& before,
                             const Quaternion& after) {
    Quaternion p, product, l1, l2;
    v3id::QuaternionInverse(&p, &centre);
    v3id::QuaternionLn(&l1, v3id::QuaternionMultiply(&product, &p, &before));
    v3id::QuaternionLn(&l2, v3id::QuaternionMultiply(&product, &p, &after));
    const float k = -0.25f;
    const Quaternion sum{(l1.x + l2.x) * k, (l1.y + l2.y) * k, (l1.z + l2.z) * k,
                         (l1.w + l2.w) * k};
    Quaternion e, result;
    v3id::QuaternionExp(&e, &sum);
    v3id::QuaternionMultiply(&result, &centre, &e);
    return result;
}

#if !defined(__SSE2__)
// r sin x for |x| <= 1.5708 by kSlerpSine: r x + (r x) x^2 P(x^2). The SSE2
// form of slerp evaluates it on both sines at once, step for step. P is
// taken in two halves joined by y^2, a shorter chain than Horner's.
double SineTimes(double x, double r) {
    const double* c = quaternion_internal::kSlerpSine;
    const double y = x * x, y2 = y * y;
    const double high = c[0] * y2 + (c[1] * y + c[2]);
    const double p = high * y2 + (c[3] * y + c[4]);
    const double rx = r * x;
    return rx + (rx * y) * p;
}
#endif

// t in [0, 1] (not -0, not NaN): both sines' arguments lie in [0, pi/2].
bool WithinUnitInterval(float t) { return std::bit_cast<uint32_t>(t) <= 0x3F800000u; }

}  // namespace

// Along the shorter arc from q1 (t = 0) to q2 or -q2 (t = 1); the weights
// turn linear when the two are within 2^-23 of each other. Not normalised.
//
// The dot product, the test, s = sqrt(1 - c^2), the sines and the blend are
// carried in double; the angle atan2(s, c rounded to float) and 1/s are
// rounded to float as they are formed. On the spherical branch 0 <= c <
// 1 - 2^-23, so the angle lies in (0, pi/2]; for t in [0, 1] the sines'
// arguments stay within the polynomial's range, and a t further out takes
// the library's sine. With SSE2 the two sines and the blend run as pairs of
// doubles, each lane rounded as the scalar code rounds it.
#if defined(__SSE2__)
namespace {

// The whole of slerp, with the sines by the polynomial (t in [0, 1]) or by
// the library. Two copies, so the common one makes no call and needs no
// stack frame to save registers around one.
template <bool kPolynomialSines>
[[gnu::always_inline]] inline Quaternion* SlerpInPairs(Quaternion* out, const Quaternion* a,
                                                       const Quaternion* b, float t) {
    auto load = [](const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    };
    const __m128d a01 = load(&a->x), a23 = load(&a->z), b01 = load(&b->x), b23 = load(&b->z);
    // (x x' + z z') + (y y' + w w'), as Dot sums it.
    const __m128d pairs = _mm_add_pd(_mm_mul_pd(a01, b01), _mm_mul_pd(a23, b23));
    const double d = _mm_cvtsd_f64(pairs) + _mm_cvtsd_f64(_mm_unpackhi_pd(pairs, pairs));
    const double c = std::fabs(d);
    // (k0, k1), the sign of the dot product on k1 now: the sines are odd, so
    // sin(-t angle) r is -(sin(t angle) r) to the bit.
    __m128d k = _mm_set_pd(t, 1.0 - double(t));
    if (d < 0.0) k = _mm_xor_pd(k, _mm_set_pd(-0.0, 0.0));
    if (1.0 - c > quaternion_internal::kNearTolerance) {
        // The root without the library's check for a negative argument.
        const __m128d ss = _mm_set_sd(1.0 - c * c);
        const double s = _mm_cvtsd_f64(_mm_sqrt_sd(ss, ss));
        const float theta = quaternion_internal::Angle(c, s);
        const double r = static_cast<float>(1.0 / s);
        const __m128d x = _mm_mul_pd(k, _mm_set1_pd(theta));
        if constexpr (kPolynomialSines) {
            // P as SineTimes orders it: (c0 y^2 + (c1 y + c2)) y^2 + (c3 y + c4).
            const auto& sine = quaternion_internal::kSlerpSinePairs.lanes;
            auto row = [&](int i) { return _mm_load_pd(sine[i]); };
            auto madd = [](__m128d f, __m128d g, __m128d h) {
                return _mm_add_pd(_mm_mul_pd(f, g), h);
            };
            const __m128d y = _mm_mul_pd(x, x), y2 = _mm_mul_pd(y, y);
            const __m128d high = madd(row(0), y2, madd(row(1), y, row(2)));
            const __m128d p = madd(high, y2, madd(row(3), y, row(4)));
            const __m128d rx = _mm_mul_pd(x, _mm_set1_pd(r));
            k = _mm_add_pd(rx, _mm_mul_pd(_mm_mul_pd(rx, y), p));
        } else {
            const double x0 = _mm_cvtsd_f64(x), x1 = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
            k = _mm_set_pd(std::sin(x1) * r, std::sin(x0) * r);
        }
    }
    // Otherwise (also for a NaN dot product) the weights stay linear.
    const __m128d k0 = _mm_unpacklo_pd(k, k), k1 = _mm_unpackhi_pd(k, k);
    const __m128 xy = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(k0, a01), _mm_mul_pd(k1, b01)));
    const __m128 zw = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(k0, a23), _mm_mul_pd(k1, b23)));
    _mm_storeu_ps(&out->x, _mm_movelh_ps(xy, zw));
    return out;
}

[[gnu::noinline]] Quaternion* SlerpByLibrarySines(Quaternion* out, const Quaternion* a,
                                                  const Quaternion* b, float t) {
    return SlerpInPairs<false>(out, a, b, t);
}

}  // namespace

Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
    if (!WithinUnitInterval(t)) return SlerpByLibrarySines(out, a, b, t);
    return SlerpInPairs<true>(out, a, b, t);
}
#else
Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
    const Quaternion q1 = *a, q2 = *b;
    const double d = Dot(q1, q2);
    const double c = std::fabs(d);  // the sign taken out: the shorter arc
    double k0 = 1.0 - double(t);
    double k1 = t;
    if (1.0 - c > quaternion_internal::kNearTolerance) {
        const double s = std::sqrt(1.0 - c * c);
        const float theta = quaternion_internal::Angle(c, s);
        const double r = static_cast<float>(1.0 / s);
        const double x0 = k0 * theta, x1 = k1 * theta;
        if (WithinUnitInterval(t)) {
            k0 = SineTimes(x0, r);
            k1 = SineTimes(x1, r);
        } else {
            k0 = std::sin(x0) * r;
            k1 = std::sin(x1) * r;
        }
    }
    // Otherwise (also for a NaN dot product) the weights stay linear.
    if (d < 0.0) k1 = -k1;
    *out = {static_cast<float>(k0 * q1.x + k1 * q2.x), static_cast<float>(k0 * q1.y + k1 * q2.y),
            static_cast<float>(k0 * q1.z + k1 * q2.z), static_cast<float>(k0 * q1.w + k1 * q2.w)};
    return out;
}
#endif

// slerp(slerp(q1, c, t), slerp(a, b, t), 2t(1 - t)).
Quaternion* QuaternionSquad(Quaternion* out, const Quaternion* q1, const Quaternion* a,
                            const Quaternion* b, const Quaternion* c, float t) {
    Quaternion u, v;
    v3id::QuaternionSlerp(&u, q1, c, t);
    v3id::QuaternionSlerp(&v, a, b, t);
    const float weight = static_cast<float>(((1.0 - double(t)) * double(t)) * 2.0);
    return v3id::QuaternionSlerp(out, &u, &v, weight);
}

// Aligns the four keys into one hemisphere (q1 never moves), then builds the
// inner control points at q1 and q2. Outputs are written in the order aOut,
// bOut, cOut, all from copies of the keys, so they may alias the keys.
void QuaternionSquadSetup(Quaternion* aOut, Quaternion* bOut, Quaternion* cOut,
                          const Quaternion* q0, const Quaternion* q1, const Quaternion* q2,
                          const Quaternion* q3) {
    Quaternion k0 = *q0, k1 = *q1, k2 = *q2, k3 = *q3;
    if (Opposite(k0, k1)) k0 = Negated(k0);
    if (Opposite(k1, k2)) k2 = Negated(k2);
    if (Opposite(k2, k3)) k3 = Negated(k3);
    *aOut = InnerControlPoint(k1, k0, k2);
    *bOut = InnerControlPoint(k2, k1, k3);
    *cOut = k2;
}

// q1 at f = g = 0, q2 at (1, 0), q3 at (0, 1); f + g near 0 copies q1.
Quaternion* QuaternionBaryCentric(Quaternion* out, const Quaternion* q1, const Quaternion* q2,
                                  const Quaternion* q3, float f, float g) {
    const float s = f + g;
    if (quaternion_internal::IsNearZero(s)) {
        if (out != q1) *out = *q1;
        return out;
    }
    Quaternion u, v;
    v3id::QuaternionSlerp(&u, q1, q2, s);
    v3id::QuaternionSlerp(&v, q1, q3, s);
    return v3id::QuaternionSlerp(out, &u, &v, g / s);
}

}  // namespace v3id::portable
