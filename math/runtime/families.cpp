#include "math/runtime/forms.h"

#include <iterator>

#include "math/runtime/selection.h"
#include "v3id/v3id.h"

#if defined(V3ID_X86)
#include "math/cpu/families.h"
#include "platform/os/processor.h"
#endif

namespace v3id::runtime {

#if defined(V3ID_X86)
namespace {
using platform::os::Processor;
using platform::os::Reports;
namespace cpuid = platform::os::cpuid;

bool Always() { return true; }
bool HasSse() { return Reports(cpuid::kSse, Processor::Real); }
bool HasSse2() { return Reports(cpuid::kSse2, Processor::Real); }
bool HasAvx() { return platform::os::AvxStateUsable(Processor::Real); }
bool HasAvxF16c() { return HasAvx() && Reports(cpuid::kF16c, Processor::Real); }

// The requirements the selection asks: the outcome of a family that leads
// one is chosen on its requirement, and the families installed within an
// outcome are installed only where theirs holds too.
bool Reports3DNow() {
    const uint32_t features = QueryCpuFeatures();
    return (features & kMmx) && (features & k3DNow);
}
bool Reports3DNowExt() {
    const uint32_t features = QueryCpuFeatures();
    return Reports3DNow() && (features & k3DNowExt) && (features & kMmxExt);
}
// The SSE outcome asks the operating system; the AMD SSE forms within the
// 3DNow! outcome ask CPUID.
bool ReportsSse() { return IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0; }
bool ReportsCpuidSse() { return (QueryCpuFeatures() & kSse) != 0; }
bool ReportsSse2() { return (QuerySseSupport() & kSse2Supported) != 0; }
bool ReportsAvx() { return (QueryAvxSupport() & kAvxSupported) != 0; }
bool ReportsAvxF16c() { return (QueryAvxSupport() & kF16cSupported) != 0; }

constexpr Family kFamilies[] = {
    {FamilyId::X87, "x87", kStateBase, cpu::X87Forms, Always, Always},
    {FamilyId::Sse, "sse", kStateSse, cpu::SseForms, ReportsSse, HasSse},
    {FamilyId::Sse2, "sse2", kStateSse2, cpu::Sse2Forms, ReportsSse2, HasSse2},
    {FamilyId::Amd3DNow, "3dnow", kState3DNow, cpu::Amd3DNowForms, Reports3DNow, Always},
    {FamilyId::Amd3DNowExt, "3dnow_ext", kNoOutcomeState, cpu::Amd3DNowExtForms, Reports3DNowExt,
     Always},
    {FamilyId::AmdSse, "amd_sse", kNoOutcomeState, cpu::AmdSseForms, ReportsCpuidSse, HasSse},
    {FamilyId::Avx, "avx", kNoOutcomeState, cpu::AvxForms, ReportsAvx, HasAvx},
    {FamilyId::AvxF16c, "avx_f16c", kNoOutcomeState, cpu::AvxF16cForms, ReportsAvxF16c, HasAvxF16c},
};

constexpr bool InIdOrder() {
    for (size_t i = 0; i < std::size(kFamilies); ++i)
        if (static_cast<size_t>(kFamilies[i].id) != i) return false;
    return true;
}
static_assert(InIdOrder(), "row i of kFamilies must be FamilyId i");
}  // namespace

std::span<const Family> CompiledFamilies() { return kFamilies; }

const Family& FamilyOf(FamilyId id) { return kFamilies[static_cast<size_t>(id)]; }
#else
std::span<const Family> CompiledFamilies() { return {}; }
#endif

}  // namespace v3id::runtime
