/// \file
/// \brief Colour adjustment, the Fresnel term and gradient noise. None of
/// these is dispatched; all are pure functions, safe on any thread.
///
/// Colour components are not clamped on input or output.
#pragma once

#include "export.h"
#include "types.h"

namespace v3id {

/// Changes saturation around the colour's luminance
/// (0.2125 r + 0.7154 g + 0.0721 b): s = 0 gives that grey, s = 1 the colour
/// itself, s > 1 a stronger colour, s < 0 the complementary direction. Alpha
/// is copied. out may be c.
V3ID_API Color* ColorAdjustSaturation(Color* out, const Color* c, float s);

/// Changes contrast around 0.5: out = (c - 0.5) * k + 0.5 for r, g and b;
/// k = 0 gives mid grey, k = 1 the colour itself. Alpha is copied. out may
/// be c.
V3ID_API Color* ColorAdjustContrast(Color* out, const Color* c, float k);

/// The unpolarised Fresnel reflectance of a dielectric, in [0, 1], for the
/// cosine of the angle of incidence and the relative refraction index
/// (for example 1.5 for glass in air). A cosine below 1.17549435e-38 (zero,
/// grazing or back-facing) gives 1; the result is clamped to [0, 1] (total
/// internal reflection included); NaN input otherwise gives NaN.
V3ID_API float FresnelTerm(float cosTheta, float refractionIndex);

/// Gradient noise of the Perlin kind at p: smooth (continuous first
/// derivatives), unclamped, exactly 0 at every integer lattice point, periodic
/// with period 256 in each coordinate. Valid while every coordinate lies in
/// (-10000, 2^31 - 10000); outside, the result loses continuity or meaning,
/// without an error.
V3ID_API float PerlinNoise(const Vector3* p);

}  // namespace v3id

#include "color_inline.h"
