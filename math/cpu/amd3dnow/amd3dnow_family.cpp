// The form lists that the selection installs for the 3DNow! outcomes.
#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_hardware_build.h"
#include "math/cpu/families.h"

namespace v3id::cpu {

// The build over the real instructions only where the executing processor
// runs them; everywhere else the emulated build, which computes the same
// family (the selection may install it on a processor that merely reports
// 3DNow!, such as a test's fake one).
std::span<const runtime::FormEntry> Amd3DNowForms() {
#if defined(V3ID_3DNOW_HARDWARE)
    if (amd3dnow::ProcessorRuns3DNow()) return amd3dnow::Forms<amd3dnow::HardwareIsa>::List();
#endif
    return amd3dnow::emulated::FamilyForms();
}

std::span<const runtime::FormEntry> Amd3DNowExtForms() {
#if defined(V3ID_3DNOW_HARDWARE)
    if (amd3dnow::ProcessorRuns3DNowExt())
        return amd3dnow_ext::Forms<amd3dnow::HardwareIsa>::List();
#endif
    return amd3dnow_ext::emulated::FamilyForms();
}

}  // namespace v3id::cpu
