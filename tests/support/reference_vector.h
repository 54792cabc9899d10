// Double-precision references for the vector operations, with the size of
// the terms each result is made of (the magnitude the tolerance table judges
// a difference against).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "v3id/types.h"

namespace v3id::test {

// A record computed in double precision, rounded once, and the largest sum
// of absolute terms among its components.
template <typename Record>
struct Reference {
    Record value;
    float magnitude;
};

template <typename Record>
constexpr int ComponentsOf() {
    return int(sizeof(Record) / sizeof(float));
}

template <typename Record>
void ToDoubles(const Record& r, double out[4]) {
    float f[4] = {0, 0, 0, 0};
    std::memcpy(f, &r, sizeof r);
    for (int i = 0; i < 4; ++i) out[i] = f[i];
}

template <typename Record>
Record FromDoubles(const double in[4]) {
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = float(in[i]);
    Record r;
    std::memcpy(&r, f, sizeof r);
    return r;
}

// The leading components of a wider record.
template <typename Narrow, typename Wide>
Narrow Leading(const Wide& wide) {
    static_assert(sizeof(Narrow) <= sizeof(Wide));
    Narrow n;
    std::memcpy(&n, &wide, sizeof n);
    return n;
}

// What a transform does with the lanes its input lacks: a point has w = 1, a
// direction w = 0, and a missing z is 0; a coordinate transform divides by w.
enum class TransformKind { Point, Direction, Coordinate };

// value = v . m in double precision, and for each component the sum of the
// magnitudes of its terms (what its rounding errors are relative to).
inline void TransformSums(const double v[4], const Matrix& m, double value[4], double terms[4]) {
    for (int c = 0; c < 4; ++c) {
        value[c] = 0;
        terms[c] = 0;
        for (int k = 0; k < 4; ++k) {
            const double t = v[k] * double(m.m[k][c]);
            value[c] += t;
            terms[c] += std::fabs(t);
        }
    }
}

// The row vector (v, implicit lanes) times m, for the output record Out.
template <typename Out, typename In>
Reference<Out> ReferenceTransform(const In& in, const Matrix& m, TransformKind kind) {
    double v[4];
    ToDoubles(in, v);
    if (ComponentsOf<In>() < 4) v[3] = kind == TransformKind::Direction ? 0.0 : 1.0;
    double value[4], terms[4];
    TransformSums(v, m, value, terms);
    double magnitude = 0;
    if (kind == TransformKind::Coordinate) {
        // The quotient's error follows from the errors of both sums.
        const double w = value[3];
        for (int c = 0; c < 3; ++c) {
            value[c] /= w;
            magnitude =
                std::max(magnitude, (terms[c] + std::fabs(value[c]) * terms[3]) / std::fabs(w));
        }
    } else {
        for (int c = 0; c < ComponentsOf<Out>(); ++c) magnitude = std::max(magnitude, terms[c]);
    }
    return {FromDoubles<Out>(value), float(magnitude)};
}

// v / |v| over all of the record's components; results of unit length.
template <typename Record>
Reference<Record> ReferenceNormalize(const Record& in) {
    double v[4];
    ToDoubles(in, v);
    double length = 0;
    for (int i = 0; i < ComponentsOf<Record>(); ++i) length += v[i] * v[i];
    length = std::sqrt(length);
    for (double& c : v) c /= length;
    return {FromDoubles<Record>(v), 1.0f};
}

// Component j of the four-dimensional cross product is the cofactor of e_j
// in det[e; u; v; w].
inline Reference<Vector4> ReferenceCross(const Vector4& u, const Vector4& v, const Vector4& w) {
    double a[3][4];
    ToDoubles(u, a[0]);
    ToDoubles(v, a[1]);
    ToDoubles(w, a[2]);
    double value[4], magnitude = 0;
    for (int j = 0; j < 4; ++j) {
        int c[3], n = 0;
        for (int k = 0; k < 4; ++k)
            if (k != j) c[n++] = k;
        // The six triple products of the 3x3 minor, with their signs.
        const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        double minor = 0, terms = 0;
        for (int p = 0; p < 6; ++p) {
            const double t = a[0][c[perms[p][0]]] * a[1][c[perms[p][1]]] * a[2][c[perms[p][2]]];
            minor += p < 3 ? t : -t;
            terms += std::fabs(t);
        }
        value[j] = (j & 1) ? -minor : minor;
        magnitude = std::max(magnitude, terms);
    }
    return {FromDoubles<Vector4>(value), float(magnitude)};
}

// The weighted sum w0 a + w1 b + w2 c + w3 d, component by component. The
// weights are polynomials in s that the forms evaluate in single precision:
// `weightTerms` holds the size of each weight's terms, so the magnitude
// covers their rounding as well as that of the sum.
template <typename Record>
Reference<Record> ReferenceWeighted(const double w[4], const double weightTerms[4],
                                    const Record* const points[4]) {
    double value[4] = {}, magnitude = 0;
    for (int i = 0; i < ComponentsOf<Record>(); ++i) {
        double terms = 0;
        for (int k = 0; k < 4; ++k) {
            double p[4];
            ToDoubles(*points[k], p);
            value[i] += w[k] * p[i];
            terms += weightTerms[k] * std::fabs(p[i]);
        }
        magnitude = std::max(magnitude, terms);
    }
    return {FromDoubles<Record>(value), float(magnitude)};
}

// The cubic through p1 (tangent t1) at s = 0 and p2 (tangent t2) at s = 1.
template <typename Record>
Reference<Record> ReferenceHermite(const Record& p1, const Record& t1, const Record& p2,
                                   const Record& t2, double s) {
    const double s2 = s * s, s3 = s2 * s;
    const double a = std::fabs(s), a3 = std::fabs(s3);
    const double w[4] = {2 * s3 - 3 * s2 + 1, s3 - 2 * s2 + s, 3 * s2 - 2 * s3, s3 - s2};
    const double terms[4] = {2 * a3 + 3 * s2 + 1, a3 + 2 * s2 + a, 3 * s2 + 2 * a3, a3 + s2};
    const Record* const points[4] = {&p1, &t1, &p2, &t2};
    return ReferenceWeighted(w, terms, points);
}

// The Catmull-Rom spline through p1 at s = 0 and p2 at s = 1.
template <typename Record>
Reference<Record> ReferenceCatmullRom(const Record& p0, const Record& p1, const Record& p2,
                                      const Record& p3, double s) {
    const double s2 = s * s, s3 = s2 * s;
    const double a = std::fabs(s), a3 = std::fabs(s3);
    const double w[4] = {0.5 * (2 * s2 - s3 - s), 0.5 * (3 * s3 - 5 * s2 + 2),
                         0.5 * (4 * s2 - 3 * s3 + s), 0.5 * (s3 - s2)};
    const double terms[4] = {0.5 * (2 * s2 + a3 + a), 0.5 * (3 * a3 + 5 * s2 + 2),
                             0.5 * (4 * s2 + 3 * a3 + a), 0.5 * (a3 + s2)};
    const Record* const points[4] = {&p0, &p1, &p2, &p3};
    return ReferenceWeighted(w, terms, points);
}

// p1 + f (p2 - p1) + g (p3 - p1).
template <typename Record>
Reference<Record> ReferenceBaryCentric(const Record& p1, const Record& p2, const Record& p3,
                                       float f, float g) {
    double a[4], b[4], c[4], value[4] = {};
    ToDoubles(p1, a);
    ToDoubles(p2, b);
    ToDoubles(p3, c);
    double magnitude = 0;
    for (int i = 0; i < ComponentsOf<Record>(); ++i) {
        const double d2 = b[i] - a[i], d3 = c[i] - a[i];
        value[i] = a[i] + d2 * f + d3 * g;
        magnitude = std::max(magnitude, std::fabs(a[i]) + std::fabs(d2 * f) + std::fabs(d3 * g));
    }
    return {FromDoubles<Record>(value), float(magnitude)};
}

// Deterministic inputs of full mantissas and mixed signs.
class Samples {
  public:
    explicit Samples(uint32_t seed) : engine_(seed) {}
    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine_);
    }
    template <typename Record>
    Record Any(float lo = -4.0f, float hi = 4.0f) {
        float f[sizeof(Record) / sizeof(float)];
        for (float& e : f) e = Uniform(lo, hi);
        Record r;
        std::memcpy(&r, f, sizeof r);
        return r;
    }
    // A projective matrix whose w column stays well away from 0 for inputs
    // in [-4, 4]: w = 2 + small terms.
    Matrix Projective() {
        Matrix m = Any<Matrix>();
        for (int i = 0; i < 3; ++i) m.m[i][3] = Uniform(-0.05f, 0.05f);
        m.m[3][3] = Uniform(1.5f, 2.5f);
        return m;
    }

  private:
    std::mt19937 engine_;
};

}  // namespace v3id::test
