#include "math/runtime/forms.h"

#if defined(V3ID_X86)
#include <cpuid.h>

#include "math/cpu/families.h"
#endif

namespace v3id::runtime {

#if defined(V3ID_X86)
namespace {
bool Always() { return true; }
bool HasSse() { return __builtin_cpu_supports("sse"); }
bool HasSse2() { return __builtin_cpu_supports("sse2"); }
// The compiler's runtime answers "avx" only when the operating system also
// saves the YMM state (it reads XGETBV), as the forms need.
bool HasAvx() { return __builtin_cpu_supports("avx"); }
// Not every compiler's runtime knows "f16c": CPUID leaf 1 tells (ECX bit 29).
bool HasAvxF16c() {
    unsigned eax, ebx, ecx, edx;
    return HasAvx() && __get_cpuid(1, &eax, &ebx, &ecx, &edx) && ((ecx >> 29) & 1);
}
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
