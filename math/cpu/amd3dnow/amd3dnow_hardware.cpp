// The 3DNow! and extended 3DNow! families built a second time, over the real
// instructions, where the compiler still offers them. The whole file is
// compiled for the 3DNow! targets (math/CMakeLists.txt gives it the flags);
// none of it runs unless Amd3DNowForms() found the instructions on the
// executing processor.
#include "math/cpu/amd3dnow/amd3dnow_hardware_build.h"

#if defined(V3ID_3DNOW_HARDWARE)
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "platform/os/processor.h"

namespace v3id::amd3dnow_hw {

// The real processor, never a test's fake one: these forms execute the
// instructions.
bool ProcessorRuns3DNow() {
    using platform::os::Processor;
    namespace cpuid = platform::os::cpuid;
    return platform::os::Reports(cpuid::k3DNow, Processor::Real) &&
           platform::os::Reports(cpuid::kMmxExtendedLeaf, Processor::Real);
}

bool ProcessorRuns3DNowExt() {
    using platform::os::Processor;
    namespace cpuid = platform::os::cpuid;
    return ProcessorRuns3DNow() && platform::os::Reports(cpuid::k3DNowExt, Processor::Real) &&
           platform::os::Reports(cpuid::kMmxExt, Processor::Real);
}

}  // namespace v3id::amd3dnow_hw

#include "math/cpu/amd3dnow/amd3dnow_isa_hardware.h"

namespace v3id::amd3dnow_hw {
V3ID_3DNOW_SLOTS(V3ID_DECLARE_FORM)
using namespace ::v3id::isa3dnow::hardware;
namespace family = ::v3id::amd3dnow_hw;
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"
#include "math/cpu/amd3dnow/amd3dnow_matrix.h"
#include "math/cpu/amd3dnow/amd3dnow_quaternion.h"
#include "math/cpu/amd3dnow/amd3dnow_half.h"
#include "math/cpu/amd3dnow/form_list.inc"
}  // namespace v3id::amd3dnow_hw

namespace v3id::amd3dnow_ext_hw {
Vector3* Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                       const Matrix* projection, const Matrix* view, const Matrix* world);
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m);
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m);
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q);
using namespace ::v3id::isa3dnow::hardware;
using namespace ::v3id::amd3dnow_hw;
namespace family = ::v3id::amd3dnow_hw;
namespace ext = ::v3id::amd3dnow_ext_hw;
#include "math/cpu/amd3dnow/amd3dnow_ext_forms.h"
}  // namespace v3id::amd3dnow_ext_hw

#endif  // V3ID_3DNOW_HARDWARE
