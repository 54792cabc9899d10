// Portable quaternion interpolation: slerp, its barycentric and quadrangle
// forms, and the set-up of a quadrangle segment from four key rotations.
//
// The composite operations reach slerp, inverse, product, logarithm and
// exponential through their public entries, so they use whatever forms the
// dispatch table holds.
#include <cmath>

#include "math/quaternion/quaternion_internal.h"
#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::portable {

namespace {

// Summed in pairs: one addition less on the slerp's chain of dependent steps.
// In double the order only moves the last bits of the sum.
double Dot(const Quaternion& a, const Quaternion& b) {
    return (double(a.x) * b.x + double(a.y) * b.y) + (double(a.z) * b.z + double(a.w) * b.w);
}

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

}  // namespace

// Along the shorter arc from q1 (t = 0) to q2 or -q2 (t = 1); the weights
// turn linear when the two are within 2^-23 of each other. Not normalised.
//
// The dot product, the test, s = sqrt(1 - c^2), the sines and the blend are
// carried in double; the angle and 1/s are rounded to float as they are
// formed. The angle is atan2(s, c rounded to float): (s, c) is a unit vector
// whose angle is acos(c), and moving its cosine from c to the rounded c turns
// it by s * (c - rounded c) to first order (the next term is below 1e-15), so
// acos and one product round to the same float as the two-argument arc
// tangent (but for ties within the last bits of a double), at less than half
// its cost.
Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
    const Quaternion q1 = *a, q2 = *b;
    const double d = Dot(q1, q2);
    const double c = std::fabs(d);  // the sign taken out: the shorter arc
    double k0 = 1.0 - double(t);
    double k1 = t;
    if (1.0 - c > quaternion_internal::kNearTolerance) {
        const double s = std::sqrt(1.0 - c * c);
        const double roundedC = static_cast<float>(c);
        const float theta = static_cast<float>(std::acos(c) + s * (c - roundedC));
        const float r = static_cast<float>(1.0 / s);
        k0 = std::sin(k0 * theta) * r;
        k1 = std::sin(k1 * theta) * r;
    }
    // Otherwise (also for a NaN dot product) the weights stay linear.
    if (d < 0.0) k1 = -k1;
    *out = {static_cast<float>(k0 * q1.x + k1 * q2.x), static_cast<float>(k0 * q1.y + k1 * q2.y),
            static_cast<float>(k0 * q1.z + k1 * q2.z), static_cast<float>(k0 * q1.w + k1 * q2.w)};
    return out;
}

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
