#include "platform/os/processor.h"

#include <unistd.h>

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define V3ID_HOST_X86 1
#endif

namespace platform::os {
namespace {

std::atomic<const FakeProcessor*> fakeProcessor{nullptr};

bool RealCpuidPresent() {
#if defined(__x86_64__)
    return true;
#elif defined(V3ID_HOST_X86)
    // On i386 the compiler's helper toggles the EFLAGS ID bit and answers 0
    // when it does not stick.
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

CpuidRegisters RealCpuid(uint32_t leaf) {
    CpuidRegisters r;
#if defined(V3ID_HOST_X86)
    if (RealCpuidPresent()) __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
}

constexpr uint32_t Bit(uint32_t value, unsigned bit) { return (value >> bit) & 1u; }

}  // namespace

bool CpuidPresent() {
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire))
        return fake->cpuidPresent;
    return RealCpuidPresent();
}

CpuidRegisters Cpuid(uint32_t leaf) {
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire)) {
        if (!fake->cpuidPresent) return {};
        for (const auto& [number, registers] : fake->leaves)
            if (number == leaf) return registers;
        return {};
    }
    return RealCpuid(leaf);
}

uint64_t Xgetbv(uint32_t index) {
    // Without OSXSAVE, XGETBV would fault.
    if (!CpuidPresent() || Cpuid(0).eax == 0 || !Bit(Cpuid(1).ecx, 27)) return 0;
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire))
        return index == 0 ? fake->xcr0 : 0;
#if defined(V3ID_HOST_X86)
    // Written out rather than the intrinsic, which needs -mxsave for the
    // whole file.
    uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
    return (uint64_t{edx} << 32) | eax;
#else
    (void)index;
    return 0;
#endif
}

void InstallFakeProcessor(const FakeProcessor* fake) {
    fakeProcessor.store(fake, std::memory_order_release);
}

}  // namespace platform::os

using platform::os::Bit;
using platform::os::Cpuid;

BOOL IsProcessorFeaturePresent(DWORD feature) {
    using namespace platform::os;
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire))
        return feature < 64 && ((fake->osFeatures >> feature) & 1u) ? 1 : 0;
    if (!RealCpuidPresent()) return 0;

    // The operating system's view of the real processor. Linux enables the
    // SSE register state on every processor that has SSE, so the CPUID bits
    // are the whole answer here.
    const uint32_t highest = Cpuid(0).eax;
    const CpuidRegisters leaf1 = highest >= 1 ? Cpuid(1) : CpuidRegisters{};
    switch (feature) {
        case PF_COMPARE_EXCHANGE_DOUBLE: return Bit(leaf1.edx, 8);
        case PF_MMX_INSTRUCTIONS_AVAILABLE: return Bit(leaf1.edx, 23);
        case PF_XMMI_INSTRUCTIONS_AVAILABLE: return Bit(leaf1.edx, 25);
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return Bit(leaf1.edx, 26);
        case PF_RDTSC_INSTRUCTION_AVAILABLE: return Bit(leaf1.edx, 4);
        case PF_SSE3_INSTRUCTIONS_AVAILABLE: return Bit(leaf1.ecx, 0);
        case PF_3DNOW_INSTRUCTIONS_AVAILABLE: {
            const uint32_t highestExtended = Cpuid(0x80000000u).eax;
            return highestExtended >= 0x80000001u && Bit(Cpuid(0x80000001u).edx, 31);
        }
        default: return 0;
    }
}

void GetSystemInfo(SYSTEM_INFO* info) {
    using namespace platform::os;
    *info = SYSTEM_INFO{};
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    info->dwAllocationGranularity = 65536;

    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire)) {
        info->wProcessorArchitecture = fake->architecture;
        info->wProcessorLevel = fake->level;
        return;
    }
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    if (RealCpuidPresent() && Cpuid(0).eax >= 1) {
        // The level is the processor family, extended families included.
        const uint32_t signature = Cpuid(1).eax;
        uint32_t family = (signature >> 8) & 0xF;
        if (family == 0xF) family += (signature >> 20) & 0xFF;
        const uint32_t model = (signature >> 4) & 0xF;
        info->wProcessorLevel = static_cast<WORD>(family);
        info->wProcessorRevision = static_cast<WORD>((model << 8) | (signature & 0xF));
    }
}
