// Where a family's documented result for special input differs in class from
// the portable form's. The sweep compares result classes everywhere else.
#include <initializer_list>

#include "tests/math/extreme_inputs/sweep.h"

namespace v3id::test::special {

namespace {

constexpr Kind kTiny[] = {Kind::kZero, Kind::kDenormal, Kind::kMinNormal};

// The SSE class (the SSE family and the SSE2 family built from its code).
void AddSseClass(std::vector<Difference>& table, const char* family) {
    auto add = [&](const char* operation, std::initializer_list<Kind> kinds, Scope scope,
                   const char* what) {
        for (Kind kind : kinds) table.push_back({family, operation, kind, scope, what});
    };
    // The portable normalisations give the zero record for a NaN or tiny
    // squared length. These forms have no threshold at all.
    for (const char* operation : {"Vec4Normalize", "QuaternionNormalize", "QuaternionInverse"}) {
        const char* what =
            "NaN where the portable form gives zero: no zero threshold, the reciprocal (square "
            "root) estimate of a zero or NaN squared length is refined into NaN";
        add(operation, {Kind::kNaN}, Scope::kOneComponent, what);
        add(operation, {Kind::kNaN}, Scope::kWholeRecord, what);
        for (Kind kind : kTiny) add(operation, {kind}, Scope::kWholeRecord, what);
    }
    // Plane and normal normalisations: PlaneFromPoints has no threshold,
    // MatrixShadow skips only an exactly zero normal, MatrixReflect's test
    // (s < 2^-46) is false for NaN; the portable forms give the zero plane.
    const char* nanPlane = "NaN where a NaN plane normal gives the portable form's zero plane";
    add("PlaneFromPoints", {Kind::kNaN}, Scope::kOneComponent, nanPlane);
    add("PlaneFromPoints", {Kind::kNaN}, Scope::kWholeRecord, nanPlane);
    add("MatrixShadow", {Kind::kNaN}, Scope::kOneComponent, nanPlane);
    add("MatrixShadow", {Kind::kNaN}, Scope::kWholeRecord, nanPlane);
    add("MatrixReflect", {Kind::kNaN}, Scope::kOneComponent, nanPlane);
    // A w whose reciprocal overflows (|w| below about 2^-128) has an
    // infinite reciprocal estimate, and the refinement step (q + q) - w*q*q
    // turns it into NaN; the portable form divides and gets a quotient,
    // finite or infinite. Such a w arises where a whole matrix is tiny.
    for (const char* operation :
         {"Vec2TransformCoord", "Vec3TransformCoord", "Vec2TransformCoordArray",
          "Vec3TransformCoordArray", "SkinnedMeshUpdate"})
        add(operation, {Kind::kDenormal, Kind::kMinNormal}, Scope::kWholeRecord,
            "NaN where w is tiny: the reciprocal estimate of w is refined, never a division");
}

// The 3DNow! families and the AMD SSE arrays beside them.
void Add3DNowClass(std::vector<Difference>& table) {
    auto add = [&](const char* family, const char* operation, std::initializer_list<Kind> kinds,
                   Scope scope, const char* what) {
        for (Kind kind : kinds) table.push_back({family, operation, kind, scope, what});
    };
    const char* zeroW =
        "finite where w (or a viewport or matrix scale) is zero: the full-precision reciprocal "
        "of 0 is a large finite value, where the portable division gives inf or NaN";
    for (const char* family : {"3dnow", "3dnow_ext"})
        for (const char* operation :
             {"Vec2TransformCoord", "Vec3TransformCoord", "Vec3Project", "Vec3Unproject"})
            add(family, operation, {Kind::kZero, Kind::kDenormal, Kind::kMinNormal, Kind::kNearOne},
                Scope::kWholeRecord, zeroW);
    for (const char* operation : {"Vec2TransformCoordArray", "Vec3TransformCoordArray"})
        add("amd_sse", operation, {Kind::kZero, Kind::kDenormal, Kind::kMinNormal},
            Scope::kWholeRecord,
            "inf or finite where w is zero or tiny: the reciprocal estimate refined as "
            "q * (2 - w * q)");
    // Outside the arc cosine's domain (|w| > 1, NaN) the 3DNow! arc cosine
    // answers 0 by definition, so the angle is 0 and the logarithm keeps its
    // vector part; the sine and cosine kernels give some finite value for a
    // NaN angle. The library functions give NaN in all these cases.
    const char* kernel =
        "finite where the portable form gives NaN: the arc cosine kernel answers 0 outside "
        "[-1, 1] and for NaN";
    for (const char* operation : {"QuaternionToAxisAngle", "QuaternionLn", "QuaternionExp"})
        for (Scope scope : {Scope::kOneComponent, Scope::kWholeRecord})
            add("3dnow", operation, {Kind::kNearOne, Kind::kNaN}, scope, kernel);
    // The last bit of denormal results (the saturation bound is the portable
    // one).
    add("3dnow", "Float32To16Array", {Kind::kDenormal}, Scope::kOneComponent,
        "the last bit of a denormal result may differ");
}

}  // namespace

const std::vector<Difference>& DocumentedDifferences() {
    static const std::vector<Difference> differences = [] {
        std::vector<Difference> table;
        AddSseClass(table, "sse");
        AddSseClass(table, "sse2");
        AddSseClass(table, "avx");  // the SSE2 forms' results, bit for bit
        Add3DNowClass(table);
        return table;
    }();
    return differences;
}

}  // namespace v3id::test::special
