/*
 * Answers questions about the processor from either the real CPU or a FakeProcessor a test
 * installed, chosen on each call through one atomic pointer. Cpuid, Reports, Xgetbv,
 * IsProcessorFeaturePresent and GetSystemInfo use the fake first when one is installed, while the
 * Processor::Real paths go straight to the hardware. Reports checks in order that CPUID exists,
 * that the leaf is within the highest leaf of its range, and that the bit is set. GetSystemInfo
 * takes page size and processor count from sysconf, and the architecture from the fake or the
 * build target.
 */
#include "platform/os/processor.h"

#include <unistd.h>

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define V3ID_HOST_X86 1
#endif

namespace platform::os {
namespace {

// Acquire loads pair with the release store in InstallFakeProcessor, so readers see the fake's
// fields fully written. Only the pointer is stored, so the caller must keep the fake alive.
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
    // All four registers stay 0 when CPUID is absent or the host is not x86.
    CpuidRegisters r;
#if defined(V3ID_HOST_X86)
    if (RealCpuidPresent()) __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
}

uint64_t RealXgetbv(uint32_t index) {
#if defined(V3ID_HOST_X86)
    // Written out rather than the intrinsic, which needs -mxsave for the
    // whole file.
    uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
    // XGETBV splits the register into EDX (high half) and EAX (low half); EDX=0 with EAX=7 gives
    // 7.
    return (uint64_t{edx} << 32) | eax;
#else
    (void)index;
    return 0;
#endif
}

bool BitOf(const CpuidRegisters& r, CpuidBit bit) {
    uint32_t value = 0;
    switch (bit.reg) {
        case CpuidRegister::Eax:
            value = r.eax;
            break;
        case CpuidRegister::Ebx:
            value = r.ebx;
            break;
        case CpuidRegister::Ecx:
            value = r.ecx;
            break;
        case CpuidRegister::Edx:
            value = r.edx;
            break;
    }
    // For kSse (EDX bit 25), the result is true when (edx >> 25) & 1 is 1.
    return ((value >> bit.bit) & 1u) != 0;
}

bool RealReports(CpuidBit bit) {
    if (!RealCpuidPresent()) return false;
    // Keeping only the top bit maps leaf 1 to leaf 0 and leaf 0x80000001 to 0x80000000; each
    // returns the highest leaf of its range in EAX.
    const uint32_t highest = RealCpuid(bit.leaf & 0x80000000u).eax;
    // A leaf above the highest one returns nothing meaningful, so its bit counts as absent.
    if (highest == 0 || highest < bit.leaf) return false;
    return BitOf(RealCpuid(bit.leaf), bit);
}

}  // namespace

bool CpuidPresent() {
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire))
        return fake->cpuidPresent;
    return RealCpuidPresent();
}

CpuidRegisters Cpuid(uint32_t leaf) {
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire)) {
        if (!fake->cpuidPresent) return {};
        // Linear search: if a leaf is listed twice, the first matching pair wins.
        for (const auto& [number, registers] : fake->leaves)
            if (number == leaf) return registers;
        return {};
    }
    return RealCpuid(leaf);
}

bool Reports(CpuidBit bit, Processor processor) {
    if (processor == Processor::Real) return RealReports(bit);
    if (!CpuidPresent()) return false;
    const uint32_t range = bit.leaf & 0x80000000u;
    const uint32_t highest = Cpuid(range).eax;
    if (highest == 0 || highest < bit.leaf) return false;
    return BitOf(Cpuid(bit.leaf), bit);
}

uint64_t Xgetbv(uint32_t index) {
    // Without OSXSAVE, XGETBV would fault.
    if (!Reports(cpuid::kOsxsave)) return 0;
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire))
        return index == 0 ? fake->xcr0 : 0;
    return RealXgetbv(index);
}

bool AvxStateUsable(Processor processor) {
    // 6 is XCR0 bits 1 and 2, and both must be set: a value of 2 or 4 alone fails.
    constexpr uint64_t kXmmAndYmm = 6;
    if (processor == Processor::Real)
        return RealReports(cpuid::kAvx) && RealReports(cpuid::kOsxsave) &&
               (RealXgetbv(0) & kXmmAndYmm) == kXmmAndYmm;
    return Reports(cpuid::kAvx) && Reports(cpuid::kOsxsave) &&
           (Xgetbv(0) & kXmmAndYmm) == kXmmAndYmm;
}

void InstallFakeProcessor(const FakeProcessor* fake) {
    fakeProcessor.store(fake, std::memory_order_release);
}

}  // namespace platform::os

BOOL IsProcessorFeaturePresent(DWORD feature) {
    using namespace platform::os;
    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire))
        return feature < 64 && ((fake->osFeatures >> feature) & 1u) ? 1 : 0;
    if (!RealCpuidPresent()) return 0;

    // The operating system's view of the real processor. Linux enables the
    // SSE register state on every processor that has SSE, so the CPUID bits
    // are the whole answer here.
    switch (feature) {
        case PF_COMPARE_EXCHANGE_DOUBLE:
            return Reports(cpuid::kCmpxchg8b, Processor::Real);
        case PF_MMX_INSTRUCTIONS_AVAILABLE:
            return Reports(cpuid::kMmx, Processor::Real);
        case PF_XMMI_INSTRUCTIONS_AVAILABLE:
            return Reports(cpuid::kSse, Processor::Real);
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
            return Reports(cpuid::kSse2, Processor::Real);
        case PF_RDTSC_INSTRUCTION_AVAILABLE:
            return Reports(cpuid::kRdtsc, Processor::Real);
        case PF_SSE3_INSTRUCTIONS_AVAILABLE:
            return Reports(cpuid::kSse3, Processor::Real);
        case PF_3DNOW_INSTRUCTIONS_AVAILABLE:
            return Reports(cpuid::k3DNow, Processor::Real);
        default:
            return 0;
    }
}

void GetSystemInfo(SYSTEM_INFO* info) {
    using namespace platform::os;
    *info = SYSTEM_INFO{};
    // sysconf returns -1 on failure, which is why the code falls back to 4096 bytes and one
    // processor.
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    info->dwAllocationGranularity = 65536;

    if (const FakeProcessor* fake = fakeProcessor.load(std::memory_order_acquire)) {
        // With a fake installed, wProcessorRevision stays 0.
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
    // The fake case has already returned, so Cpuid reaches the real processor here. Leaf 1 is read
    // only when leaf 0 says it exists.
    if (RealCpuidPresent() && Cpuid(0).eax >= 1) {
        // The level is the processor family, extended families included.
        const uint32_t signature = Cpuid(1).eax;
        uint32_t family = (signature >> 8) & 0xF;
        // Signature 0x00A20F10 gives base family 15 plus extended family 10, so the level is 25;
        // model 1 with stepping 0 gives revision 0x0100.
        if (family == 0xF) family += (signature >> 20) & 0xFF;
        const uint32_t model = (signature >> 4) & 0xF;
        info->wProcessorLevel = static_cast<WORD>(family);
        info->wProcessorRevision = static_cast<WORD>((model << 8) | (signature & 0xF));
    }
}
