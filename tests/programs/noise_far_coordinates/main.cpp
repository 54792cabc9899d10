// Huge, infinite and NaN coordinates in every position: the value must be
// defined (finite for finite input, NaN otherwise) and no conversion may
// overflow. Returns non-zero on a wrong value; the sanitizer aborts on an
// overflowing conversion.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "v3id/v3id.h"

int main() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float finite[] = {2147473648.0f, -2147493648.0f, 3e9f,           -3e9f, 1e20f,
                            -1e20f,        3.4028235e38f,  -3.4028235e38f, 0.5f};
    int failures = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (float f : finite) {
            float c[3] = {0.25f, 0.5f, 0.75f};
            c[axis] = f;
            const v3id::Vector3 p{c[0], c[1], c[2]};
            if (!std::isfinite(v3id::PerlinNoise(&p))) {
                std::printf("axis %d, %g: not finite\n", axis, double(f));
                ++failures;
            }
        }
        for (float f : {inf, -inf, nan}) {
            float c[3] = {0.25f, 0.5f, 0.75f};
            c[axis] = f;
            const v3id::Vector3 p{c[0], c[1], c[2]};
            if (!std::isnan(v3id::PerlinNoise(&p))) {
                std::printf("axis %d, %g: not NaN\n", axis, double(f));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
