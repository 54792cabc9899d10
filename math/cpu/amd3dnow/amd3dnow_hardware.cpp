// The 3DNow! and extended 3DNow! families built a second time, over the real
// instructions, where the compiler still offers them. The whole file is
// compiled for the 3DNow! targets (math/CMakeLists.txt gives it the flags);
// none of it runs unless Amd3DNowForms() found the instructions on the
// executing processor.
#include "math/cpu/amd3dnow/amd3dnow_hardware_build.h"

#if defined(V3ID_3DNOW_HARDWARE)
#include "math/cpu/amd3dnow/amd3dnow_ext_forms.h"
#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_half.h"
#include "math/cpu/amd3dnow/amd3dnow_isa_hardware.h"
#include "math/cpu/amd3dnow/amd3dnow_matrix.h"
#include "math/cpu/amd3dnow/amd3dnow_plane.h"
#include "math/cpu/amd3dnow/amd3dnow_quaternion.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"
#include "platform/os/processor.h"

namespace v3id::cpu::amd3dnow {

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

template struct Forms<HardwareIsa>;

}  // namespace v3id::cpu::amd3dnow

namespace v3id::cpu::amd3dnow_ext {
template struct Forms<amd3dnow::HardwareIsa>;
}  // namespace v3id::cpu::amd3dnow_ext

#endif  // V3ID_3DNOW_HARDWARE
