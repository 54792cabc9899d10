// The processor and the operating system's answers about it: CPUID,
// IsProcessorFeaturePresent and GetSystemInfo.
//
// By default every query reads the real processor. A test may install a fake
// processor (its CPUID leaves and the operating system's answers) to reach
// any selection outcome on any machine; the fake stays in force until it is
// removed again.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/os/win_types.h"

// Feature numbers of IsProcessorFeaturePresent.
inline constexpr DWORD PF_FLOATING_POINT_PRECISION_ERRATA = 0;
inline constexpr DWORD PF_FLOATING_POINT_EMULATED = 1;
inline constexpr DWORD PF_COMPARE_EXCHANGE_DOUBLE = 2;
inline constexpr DWORD PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
inline constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;
inline constexpr DWORD PF_3DNOW_INSTRUCTIONS_AVAILABLE = 7;
inline constexpr DWORD PF_RDTSC_INSTRUCTION_AVAILABLE = 8;
inline constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;
inline constexpr DWORD PF_SSE3_INSTRUCTIONS_AVAILABLE = 13;

// Processor architectures of SYSTEM_INFO.
inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// TRUE when the processor has the feature and the operating system supports
// it (for SSE: saves and restores the SSE register state on task switches).
BOOL IsProcessorFeaturePresent(DWORD feature);

void GetSystemInfo(SYSTEM_INFO* info);

namespace platform::os {

struct CpuidRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Whether this processor executes CPUID at all. Always true on x86-64. On
// i386 the EFLAGS ID bit is toggled instead of trying the instruction (a
// processor whose highest leaf is 0 also answers false there, which changes
// no decision: such a processor reports no feature). False on processors
// that are not x86.
bool CpuidPresent();

// CPUID with EAX = leaf (and ECX = 0). All four registers are 0 when CPUID is
// not present.
CpuidRegisters Cpuid(uint32_t leaf);

// XGETBV: the extended control register `index` (0: XCR0, the register
// states the operating system saves on a task switch). 0 when the processor
// does not report OSXSAVE (cpuid::kOsxsave), where the instruction would
// fault.
uint64_t Xgetbv(uint32_t index);

// One feature bit of CPUID: the leaf that holds it, the register and the bit.
// Every question about a processor feature names one of the bits below, so
// each bit number is written once.
enum class CpuidRegister : uint8_t { Eax, Ebx, Ecx, Edx };

struct CpuidBit {
    uint32_t leaf;
    CpuidRegister reg;
    uint8_t bit;
};

namespace cpuid {
inline constexpr CpuidBit kRdtsc{1, CpuidRegister::Edx, 4};
inline constexpr CpuidBit kCmpxchg8b{1, CpuidRegister::Edx, 8};
inline constexpr CpuidBit kMmx{1, CpuidRegister::Edx, 23};
inline constexpr CpuidBit kSse{1, CpuidRegister::Edx, 25};
inline constexpr CpuidBit kSse2{1, CpuidRegister::Edx, 26};
inline constexpr CpuidBit kSse3{1, CpuidRegister::Ecx, 0};
inline constexpr CpuidBit kOsxsave{1, CpuidRegister::Ecx, 27};  // the system uses XSAVE/XGETBV
inline constexpr CpuidBit kAvx{1, CpuidRegister::Ecx, 28};
inline constexpr CpuidBit kF16c{1, CpuidRegister::Ecx, 29};
inline constexpr CpuidBit kMmxExt{0x80000001u, CpuidRegister::Edx, 22};
inline constexpr CpuidBit kMmxExtendedLeaf{0x80000001u, CpuidRegister::Edx,
                                           23};  // AMD's copy of kMmx
inline constexpr CpuidBit k3DNowExt{0x80000001u, CpuidRegister::Edx, 30};
inline constexpr CpuidBit k3DNow{0x80000001u, CpuidRegister::Edx, 31};
}  // namespace cpuid

// Which processor a question goes to. Detection for the selection asks the
// current one (the fake when a test installed one); code about to execute
// the instructions asks the real one, which a fake must never talk into
// running what this machine lacks.
enum class Processor : uint8_t { Current, Real };

// Whether the processor has CPUID, the leaf is within the highest leaf of its
// range (standard or extended) and the bit is set.
bool Reports(CpuidBit bit, Processor processor = Processor::Current);

// Whether the processor reports AVX and OSXSAVE and the system saves the XMM
// and YMM states (XCR0 bits 1 and 2), as code using the YMM registers needs.
bool AvxStateUsable(Processor processor = Processor::Current);

// A processor for tests. Leaves not listed answer four zeros, as a real
// processor answers a leaf above its highest one in no useful way.
struct FakeProcessor {
    bool cpuidPresent = true;
    std::vector<std::pair<uint32_t, CpuidRegisters>> leaves;
    // The operating system's answers: bit n set means
    // IsProcessorFeaturePresent(n) answers TRUE (n below 64).
    uint64_t osFeatures = 0;
    // What XGETBV(0) answers; read only when leaf 1 reports OSXSAVE.
    uint64_t xcr0 = 0;
    WORD architecture = PROCESSOR_ARCHITECTURE_INTEL;
    WORD level = 6;
};

// Installs a fake processor (the caller keeps it alive until it is removed),
// or with nullptr returns to the real processor.
void InstallFakeProcessor(const FakeProcessor* fake);

}  // namespace platform::os
