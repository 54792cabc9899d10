// Placeholders until colour, Fresnel and noise are written.
#include <cstdlib>

#include "math/v3id.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id {
Color* ColorAdjustSaturation(Color* out, const Color* c, float s) { std::abort(); }
Color* ColorAdjustContrast(Color* out, const Color* c, float k) { std::abort(); }
float FresnelTerm(float cosTheta, float refractionIndex) { std::abort(); }
float PerlinNoise(const Vector3* p) { std::abort(); }
}  // namespace v3id
