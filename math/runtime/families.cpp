#include "math/runtime/forms.h"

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
}  // namespace

// canRunHere asks the real processor: the 3DNow! families run everywhere
// through their instruction emulation.
std::span<const Family> CompiledFamilies() {
    static const Family families[] = {
        {"x87", cpu::X87Forms(), Always},
        {"sse", cpu::SseForms(), HasSse},
        {"sse2", cpu::Sse2Forms(), HasSse2},
        {"3dnow", cpu::Amd3DNowForms(), Always},
        {"3dnow_ext", cpu::Amd3DNowExtForms(), Always},
        {"amd_sse", cpu::AmdSseForms(), HasSse},
        {"avx", cpu::AvxForms(), HasAvx},
        {"avx_f16c", cpu::AvxF16cForms(), HasAvxF16c},
    };
    return families;
}
#else
std::span<const Family> CompiledFamilies() { return {}; }
#endif

}  // namespace v3id::runtime
