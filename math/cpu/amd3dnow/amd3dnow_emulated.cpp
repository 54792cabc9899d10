// The 3DNow! and extended 3DNow! families over the emulated instruction
// layer: they run, and are tested, on any processor.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/family.h"
#include "math/cpu/amd3dnow/isa_emulated.h"
#include "math/runtime/dispatch.h"

namespace v3id::amd3dnow {
using namespace ::v3id::isa3dnow::emulated;
namespace family = ::v3id::amd3dnow;
#include "math/cpu/amd3dnow/kernels.inc"
#include "math/cpu/amd3dnow/forms.inc"
#include "math/cpu/amd3dnow/forms_matrix.inc"
#include "math/cpu/amd3dnow/forms_more.inc"
#include "math/cpu/amd3dnow/forms_half.inc"
#include "math/cpu/amd3dnow/form_list.inc"
}  // namespace v3id::amd3dnow

namespace v3id::amd3dnow_ext {
using namespace ::v3id::isa3dnow::emulated;
using namespace ::v3id::amd3dnow;
namespace family = ::v3id::amd3dnow;
namespace ext = ::v3id::amd3dnow_ext;
#include "math/cpu/amd3dnow/forms_ext.inc"
}  // namespace v3id::amd3dnow_ext
