// The two-lane rows of slerp's sine coefficients (see quaternion_internal.h).
#include "math/quaternion/quaternion_internal.h"

namespace v3id::quaternion_internal {

namespace {
constexpr SlerpSinePairs MakeSlerpSinePairs() {
    SlerpSinePairs pairs{};
    for (int i = 0; i < kSlerpSineTerms; ++i) pairs.lanes[i][0] = pairs.lanes[i][1] = kSlerpSine[i];
    return pairs;
}
}  // namespace

constinit const SlerpSinePairs kSlerpSinePairs = MakeSlerpSinePairs();

}  // namespace v3id::quaternion_internal
