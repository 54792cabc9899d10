// The quaternion forms of the SSE-class families. QuaternionNormalize and
// QuaternionInverse have no zero test (a zero input gives NaN components).
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "v3id/types.h"

namespace v3id::cpu::sse {

// Family::SinCos4 is the family's four-lane sine and cosine, on registers.
template <class Family>
struct QuaternionCode {
    // q1 then q2 (the Hamilton product q2 q1): w2*q1 + x2*(w1, -z1, y1, -x1)
    // + y2*(z1, w1, -x1, -y1) + z2*(-y1, x1, w1, -z1).
    static Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1,
                                          const Quaternion* q2) {
        const __m128 a = Load4(q1);
        const __m128 b = Load4(q2);
        const __m128 t0 = _mm_mul_ps(Splat<3>(b), a);
        const __m128 t1 = _mm_mul_ps(
            Splat<0>(b), _mm_xor_ps(Shuffle<3, 2, 1, 0>(a, a), SignMask(false, true, false, true)));
        const __m128 t2 = _mm_mul_ps(
            Splat<1>(b), _mm_xor_ps(Shuffle<2, 3, 0, 1>(a, a), SignMask(false, false, true, true)));
        const __m128 t3 = _mm_mul_ps(
            Splat<2>(b), _mm_xor_ps(Shuffle<1, 0, 3, 2>(a, a), SignMask(true, false, false, true)));
        Store4(out, _mm_add_ps(_mm_add_ps(t0, t1), _mm_add_ps(t2, t3)));
        return out;
    }
    // The conjugate times the refined reciprocal of the squared length; no
    // zero test (the zero quaternion gives NaN components).
    static Quaternion* QuaternionInverse(Quaternion* out, const Quaternion* q) {
        const __m128 v = Load4(q);
        const __m128 k = RefinedReciprocal(Dot4(v, v));
        Store4(out, _mm_mul_ps(_mm_xor_ps(v, SignMask(true, true, true, false)), k));
        return out;
    }
    // Roll about Z, then pitch about X, then yaw about Y; all six sines and
    // cosines of the half angles from one four-lane kernel, inlined so the
    // angles and results stay in registers. (Through memory, the angles would be
    // three single-float stores read back by one 16-byte load, which the
    // processor cannot forward from its store buffer: the load would wait
    // for the stores to reach the cache, most of the form's time.)
    static Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch,
                                                      float roll) {
        const __m128 half = _mm_mul_ps(_mm_setr_ps(roll, pitch, yaw, 0.0f), _mm_set1_ps(kHalf));
        const auto [s, c] = Family::SinCos4(half);
        // out = (cy sp) cr + (sy cp) sr, (sy cp) cr - (cy sp) sr,
        //       (cy cp) sr - (sy sp) cr, (cy cp) cr + (sy sp) sr:
        // the four yaw-pitch products once, then each paired with a roll term.
        const __m128 rollPitch = _mm_unpacklo_ps(c, s);  // (cr, sr, cp, sp)
        const __m128 yaws = _mm_unpackhi_ps(c, s);       // (cy, sy, 1, 0)
        const __m128 yawPitch =
            _mm_mul_ps(_mm_movelh_ps(yaws, yaws), Shuffle<3, 2, 2, 3>(rollPitch, rollPitch));
        // yawPitch = (cy sp, sy cp, cy cp, sy sp)
        const __m128 a = _mm_mul_ps(Shuffle<0, 1, 2, 2>(yawPitch, yawPitch),
                                    Shuffle<0, 0, 1, 0>(rollPitch, rollPitch));
        const __m128 b = _mm_mul_ps(Shuffle<1, 0, 3, 3>(yawPitch, yawPitch),
                                    Shuffle<1, 1, 0, 1>(rollPitch, rollPitch));
        Store4(out, _mm_add_ps(a, _mm_xor_ps(b, SignMask(false, true, true, false))));
        return out;
    }

    static Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q) {
        Store4(out, Normalize4(Load4(q)));
        return out;
    }

    // The portable algorithm, with exact square roots and divisions carried
    // in extended precision.
    static Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
        using Wide = long double;
        const auto M = [m](int r, int c) -> Wide { return m->m[r][c]; };
        const Wide t = M(0, 0) + M(1, 1) + M(2, 2);
        float q[4];
        if (t > 0) {
            const Wide w = 0.5L * std::sqrt(t + 1.0L);
            const Wide k = 0.25L / w;
            q[3] = static_cast<float>(w);
            q[0] = static_cast<float>((M(1, 2) - M(2, 1)) * k);
            q[1] = static_cast<float>((M(2, 0) - M(0, 2)) * k);
            q[2] = static_cast<float>((M(0, 1) - M(1, 0)) * k);
        } else {
            const float d[3] = {static_cast<float>(M(0, 0) - M(1, 1) - M(2, 2)),
                                static_cast<float>(M(1, 1) - M(0, 0) - M(2, 2)),
                                static_cast<float>(M(2, 2) - (M(0, 0) + M(1, 1)))};
            int i = d[0] < d[1] ? 1 : 0;
            if (d[i] < d[2]) i = 2;
            const int j = (i + 1) % 3;
            const int k = (j + 1) % 3;
            const Wide qi = 0.5L * std::sqrt(Wide(d[i]) + 1.0L);
            const Wide s = 0.25L / qi;
            q[i] = static_cast<float>(qi);
            q[j] = static_cast<float>((M(j, i) + M(i, j)) * s);
            q[k] = static_cast<float>((M(k, i) + M(i, k)) * s);
            q[3] = static_cast<float>((M(j, k) - M(k, j)) * s);
        }
        std::memcpy(out, q, sizeof q);
        return out;
    }
};

}  // namespace v3id::cpu::sse
