// Colour adjustments and the Fresnel term. None of these is dispatched, none
// clamps a colour: components may leave [0, 1] on either side.
#include <bit>
#include <cmath>
#include <cstdint>

#include "v3id/v3id.h"

namespace v3id {

namespace {
constexpr float kLuminanceRed = 0.2125f;    // 0x3E59999A
constexpr float kLuminanceGreen = 0.7154f;  // 0x3F372474
constexpr float kLuminanceBlue = 0.0721f;   // 0x3D93A92A
constexpr float kSmallestNormal = std::bit_cast<float>(uint32_t{0x00800000});
}  // namespace

// Moves each colour component away from (s > 1) or towards (s < 1) the grey
// of equal luminance; s = 0 gives that grey. Alpha is copied.
Color* ColorAdjustSaturation(Color* out, const Color* c, float s) {
    const Color in = *c;
    const float lum = in.r * kLuminanceRed + in.b * kLuminanceBlue + in.g * kLuminanceGreen;
    *out = {(in.r - lum) * s + lum, (in.g - lum) * s + lum, (in.b - lum) * s + lum, in.a};
    return out;
}

// Scales each colour component's distance from 0.5 by k; alpha is copied.
Color* ColorAdjustContrast(Color* out, const Color* c, float k) {
    const Color in = *c;
    *out = {(in.r - 0.5f) * k + 0.5f, (in.g - 0.5f) * k + 0.5f, (in.b - 0.5f) * k + 0.5f, in.a};
    return out;
}

// Unpolarised reflectance of a dielectric for the cosine of the angle of
// incidence and the relative refraction index. Cosines below the smallest
// normal float (grazing or back-facing) reflect everything; the result is
// clamped to [0, 1], a NaN passing through. The absolute value under the root
// keeps total internal reflection from taking the root of a negative number.
float FresnelTerm(float cosTheta, float refractionIndex) {
    if (cosTheta < kSmallestNormal) return 1.0f;
    const double c = cosTheta, n = refractionIndex;
    const double c2 = c * c;
    const double e = 1.0 - c2;
    const double g2 = std::fabs(n * n - e);
    const double g = std::sqrt(g2);
    const double cg = c * g;
    const double a = static_cast<float>(g2 + c2);
    const double b = static_cast<float>(2.0 * cg);
    const double q = (cg - e) / (cg + e);
    const float f = static_cast<float>(((a - b) * 0.5 / (a + b)) * (q * q + 1.0));
    if (f > 1.0f) return 1.0f;
    if (f < 0.0f) return 0.0f;
    return f;
}

}  // namespace v3id
