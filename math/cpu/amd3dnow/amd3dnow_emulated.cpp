// The 3DNow! and extended 3DNow! families over the emulated instruction
// layer: they run, and are tested, on any processor.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_isa_emulated.h"
#include "math/runtime/dispatch.h"

namespace v3id::amd3dnow {
using namespace ::v3id::isa3dnow::emulated;
namespace family = ::v3id::amd3dnow;
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"
#include "math/cpu/amd3dnow/amd3dnow_matrix.h"
#include "math/cpu/amd3dnow/amd3dnow_quaternion.h"
#include "math/cpu/amd3dnow/amd3dnow_half.h"
#include "math/cpu/amd3dnow/form_list.inc"
}  // namespace v3id::amd3dnow

namespace v3id::amd3dnow_ext {
using namespace ::v3id::isa3dnow::emulated;
using namespace ::v3id::amd3dnow;
namespace family = ::v3id::amd3dnow;
namespace ext = ::v3id::amd3dnow_ext;
#include "math/cpu/amd3dnow/amd3dnow_ext_forms.h"
}  // namespace v3id::amd3dnow_ext
