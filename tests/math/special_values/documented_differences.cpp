// Where a family's documented result for special input differs in class from
// the portable form's. The sweep compares result classes everywhere else.
#include "tests/math/special_values/sweep.h"

namespace v3id::test::special {

const std::vector<Difference>& DocumentedDifferences() {
    // A w whose reciprocal overflows (|w| below about 2^-128) has an
    // infinite reciprocal estimate, and the refinement step (q + q) - w*q*q
    // turns it into NaN; the portable division gives a quotient, finite or
    // infinite. Tiny w arises where a whole matrix is tiny.
    constexpr const char* kTinyW =
        "NaN where w is tiny: the reciprocal estimate of w is refined, never a division";
    static const std::vector<Difference> differences = {
        {"sse", "SkinnedMeshUpdate", Kind::kDenormal, Scope::kWholeRecord, kTinyW},
        {"sse", "SkinnedMeshUpdate", Kind::kMinNormal, Scope::kWholeRecord, kTinyW},
    };
    return differences;
}

}  // namespace v3id::test::special
