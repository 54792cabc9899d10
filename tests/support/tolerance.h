// How far each family's forms may stray from the portable form, by kind of
// operation: the one place where every family's promise is written down, with
// the reason next to it. Tests compare a family's result with the portable
// one through WithinTolerance / RecordWithinTolerance.
//
// A tolerance has two parts, and a result passes when either holds:
//   ulps      distance from the portable result in units in the last place;
//             the bound for well-conditioned results.
//   relative  |actual - expected| <= relative * magnitude, where magnitude is
//             what the test passes: the sum of the absolute values of the
//             terms that were added (so a result near zero after cancellation
//             is judged against the size of what cancelled), or 1 for results
//             of unit length. Rounding in another order is an error relative
//             to the terms, not to the result.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tests/support/ulp.h"

namespace v3id::test {

enum class OperationKind {
    Exact,          // bit for bit: copies, conversions, selections
    Transform,      // sums of up to four products (vector transforms, matrix products)
    Normalize,      // scaling by a reciprocal square root
    Reciprocal,     // divisions (coordinate transforms' division by w, inverses, intersections)
    Trigonometric,  // sines, cosines and their inverses from the fast kernels
    // Several of the above chained, judged against the largest value involved.
    MatrixComposite,      // matrix builders, determinants, inverses, compositions
    QuaternionComposite,  // quaternion products, logarithms, interpolations
    PlaneComposite,       // plane construction, normalisation, intersection
    Skinning,             // blends of transformed positions and directions (SkinnedMeshUpdate)
    Tessellation,         // positions on a cubic patch over a triangle (NPatchTessellate)
    Projection,           // to the screen and back: a product, an inversion and a division by w
    Kernel,               // one pass through a family's own sine and cosine kernel (absolute)
    // The 3DNow!-class forms (3DNow!, extended 3DNow!, AMD SSE) against the
    // portable form on random values in [-2, 2], judged absolute (magnitude 1).
    SampledSum,        // sums of up to four products
    SampledDivide,     // the same through a refined reciprocal (square root)
    SampledInverse,    // cofactors over a determinant, line-plane intersections
    SampledProducts,   // determinants, affine, shadow and reflection matrices, planes from points
    SampledKernel,     // kernel results, alone or fed through products (axis rotations, slerp)
    SampledComposite,  // several slerps, logarithms and exponentials in a row
};

struct FormTolerance {
    uint32_t ulps;
    float relative;
};

// One rounding of single precision: 2^-24.
inline constexpr float kHalfUlp = 5.9604645e-08f;

constexpr FormTolerance ToleranceOf(std::string_view family, OperationKind kind) {
    if (kind == OperationKind::Exact || family == "portable") return {0, 0.0f};

    if (family == "x87") {
        // Products and sums in extended precision, one rounding at the store.
        // The portable form rounds each of up to four products and three
        // sums: at most 7 half-ulps of the terms' size, plus the x87's own
        // final half-ulp: 8 half-ulps of the magnitude.
        if (kind == OperationKind::Transform) return {2, 8 * kHalfUlp};
        // Vec3Normalize: the unrefined table lookup errs by less than 1.5e-6
        // relative; and the x87 form copies a vector whose squared length
        // lies within 1e-5 of 1, where the portable form still normalises
        // (length off by up to 5e-6). Together below 7e-6 of the unit length.
        if (kind == OperationKind::Normalize) return {128, 7e-6f};
    }

    // The AVX forms give the SSE2 forms' results bit for bit.
    if (family == "sse" || family == "sse2" || family == "amd_sse" || family == "avx") {
        // Single precision throughout, sums in another order: each side may
        // be off by 4 half-ulps of the terms.
        if (kind == OperationKind::Transform) return {4, 8 * kHalfUlp};
        // RCPPS/RSQRTSS (relative error at most 1.5 * 2^-12) refined by one
        // Newton-Raphson step: about 1.5 * (1.5 * 2^-12)^2 = 2e-7, plus the
        // roundings of the step and of the portable form, and the portable
        // form's near-unit copy band of 2^-23.
        if (kind == OperationKind::Normalize) return {16, 1e-6f};
        if (kind == OperationKind::Reciprocal) return {16, 1e-6f};
        // SinCos4Sse: polynomials good to 6e-9 on [-pi/4, pi/4] after a
        // four-part reduction; the portable form rounds its own sines.
        if (kind == OperationKind::Trigonometric) return {8, 4 * kHalfUlp};
    }

    if (family == "3dnow" || family == "3dnow_ext") {
        // Two-lane single precision, sums in another order.
        if (kind == OperationKind::Transform) return {4, 8 * kHalfUlp};
        // PFRCP/PFRSQRT refined by the two-step instructions: full single
        // precision, within a few ulps; the mask replaces the near-unit copy.
        // A normalisation is one refined reciprocal square root and a product:
        // within 4 ulps.
        if (kind == OperationKind::Normalize) return {4, 4 * kHalfUlp};
        if (kind == OperationKind::Reciprocal) return {8, 6 * kHalfUlp};
        // The 3DNow! kernels: about 3e-7 absolute at the ends of their ranges.
        if (kind == OperationKind::Trigonometric) return {64, 4e-7f};
    }

    // Matrix, quaternion and plane operations: the distance from the portable
    // result, or what a family may add to the portable form's own bound
    // against a long double reference.
    if (kind == OperationKind::MatrixComposite) {
        // Extended-precision sums rounded once per element: only the order
        // of the additions differs from the portable form.
        if (family == "x87") return {1, 1e-6f};
        // Single-precision sums in another order, refined reciprocal and
        // square-root estimates, the families' sine and cosine kernels.
        return {8, 1e-5f};
    }
    if (kind == OperationKind::QuaternionComposite) {
        // x87: extended-precision intermediates, one rounding per component.
        if (family == "x87") return {4, 1e-7f};
        // Refined reciprocal estimates and polynomial sine, cosine, arc
        // cosine and arc tangent kernels good to a few 1e-7 on unit-scale
        // values; several such steps in a row (slerp, squad set-up) stay
        // below 4e-6.
        return {64, 4e-6f};
    }
    if (kind == OperationKind::PlaneComposite) {
        // x87: one rounding per component from extended precision.
        if (family == "x87") return {4, 1e-6f};
        // Refined reciprocal and reciprocal-square-root estimates (about
        // 1e-7 relative each) and sums in another order.
        return {64, 1e-5f};
    }

    // Vec3Project / Vec3Unproject against the portable form, judged at
    // magnitude 1 (screen coordinates up to about 1000): a matrix product, an
    // inversion and a division by w in single precision lose a few more bits
    // than one reciprocal, so the bound is eight times a reciprocal's. The
    // x87 reciprocal is an unrefined table lookup (32 ulps), the 3DNow! ones
    // are refined in two steps (4 ulps), the SSE-class ones in one (8 ulps).
    if (kind == OperationKind::Projection) {
        if (family == "x87") return {256, 1e-4f};
        if (family == "3dnow" || family == "3dnow_ext") return {32, 1e-4f};
        return {64, 1e-4f};
    }

    // SinCos4Sse/Sse2 on their own, against the exact sines and cosines:
    // polynomial errors of 6e-9 (sine) and 1.3e-10 (cosine) on [-pi/4, pi/4]
    // plus the single-precision reduction and evaluation: 2e-7 absolute for
    // angles of moderate size.
    if (kind == OperationKind::Kernel && (family == "sse" || family == "sse2")) return {0, 2e-7f};

    // The pipeline kernels, of data of order 1 (the magnitude passed is 1).
    if (family == "sse") {
        // SkinnedMeshUpdate divides every position by a reciprocal estimate
        // refined once (a few 2^-24 relative, even for w = 1) and sums in
        // another order: 4 ulps, and 4e-6 where terms up to 16 cancel to 0
        // (16 * 2 * 2^-23).
        if (kind == OperationKind::Skinning) return {4, 4e-6f};
        // NPatchTessellate builds the centre control point with 1/6 where
        // the portable form uses 0.166666, which moves a position by at most
        // 8e-7 for corners in [-1, 1]^3, and orders its sums differently (a
        // few ulps of terms up to about 2). Attributes are Exact.
        if (kind == OperationKind::Tessellation) return {0, 2e-6f};
    }

    // The 3DNow!-class families against the portable form on random values in
    // [-2, 2]; the second number is an absolute bound.
    if (family == "3dnow" || family == "3dnow_ext" || family == "amd_sse") {
        // Terms below 4 summed in another order: a few roundings of 2^-24 * 4.
        if (kind == OperationKind::SampledSum) return {8, 4e-6f};
        // A reciprocal or reciprocal square root refined to within an ulp
        // (3DNow!) or RCPPS plus one Newton-Raphson step (AMD SSE, about 2^-22
        // relative); the 3DNow! normalisations also rescale near-unit input
        // that the portable form copies, moving it by at most 2^-23.
        if (kind == OperationKind::SampledDivide) return {16, 4e-6f};
        // Cofactors of well-conditioned matrices (|det| > 0.5) over the
        // determinant; a line parameter over a dot product.
        if (kind == OperationKind::SampledInverse) return {64, 1e-4f};
        // Up to 24 products of terms below 2 summed and refined in another
        // order: many roundings of 2^-24 * 16.
        if (kind == OperationKind::SampledProducts) return {8, 1e-5f};
        // The 3DNow! kernels: sine and cosine within 3.7e-7, arc cosine 3.4e-7,
        // arc tangent 2.9e-7 of the exact values, the portable form within
        // half an ulp; the products that follow them (axis rotations, slerp,
        // logarithm, exponential) add roundings of unit-scale values only.
        if (kind == OperationKind::SampledKernel) return {0, 1e-6f};
        // Three slerps, or the logarithms, exponentials and products of the
        // squad set-up, each carrying kernel errors.
        if (kind == OperationKind::SampledComposite) return {0, 4e-6f};
    }

    // A family or operation nobody has stated: demand identity, so that the
    // omission shows up as a failing test rather than a silent pass.
    return {0, 0.0f};
}

// The portable form rounds its result once from wider sums: within one ulp
// of a double reference (or 1e-12 where the result cancels to near zero).
// Where it rounds intermediate values as well (the coordinate transforms
// round the sums and w before dividing) the caller allows an ulp per rounding.
template <typename Record>
::testing::AssertionResult PortableAgainstReference(const Record& actual, const Record& reference,
                                                    uint32_t ulps = 1) {
    return RecordNearUlps(actual, reference, ulps, 1e-12f);
}

inline ::testing::AssertionResult WithinTolerance(float actual, float expected,
                                                  FormTolerance tolerance, float magnitude) {
    if (!std::isnan(actual) && !std::isnan(expected) &&
        std::fabs(static_cast<double>(actual) - static_cast<double>(expected)) <=
            static_cast<double>(tolerance.relative) * magnitude)
        return ::testing::AssertionSuccess();
    return NearUlps(actual, expected, tolerance.ulps);
}

template <typename Record>
::testing::AssertionResult RecordWithinTolerance(const Record& actual, const Record& expected,
                                                 FormTolerance tolerance, float magnitude) {
    return CompareRecords(actual, expected, [&](float a, float e) {
        return WithinTolerance(a, e, tolerance, magnitude);
    });
}

}  // namespace v3id::test
