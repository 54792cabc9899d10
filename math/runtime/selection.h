// Processor detection and the choice of forms for the dispatch table.
// Library-internal.
#pragma once

#include <cstdint>

#include "math/runtime/dispatch.h"

namespace v3id::runtime {

// CpuFeatures: the flags QueryCpuFeatures answers (the CPUID bits are named
// in platform/os/processor.h).
inline constexpr uint32_t kCpuidPresent = 0x001;   // CPUID executed
inline constexpr uint32_t kCpuidLeaf1 = 0x002;     // highest standard leaf is not 0
inline constexpr uint32_t kCpuidExtended = 0x004;  // highest extended leaf above 0x80000000
inline constexpr uint32_t kMmx = 0x020;            // cpuid::kMmx
inline constexpr uint32_t kSse = 0x040;            // cpuid::kSse
inline constexpr uint32_t k3DNow = 0x080;          // cpuid::k3DNow
inline constexpr uint32_t k3DNowExt = 0x100;       // cpuid::k3DNowExt
inline constexpr uint32_t kMmxExt = 0x200;         // cpuid::kMmxExt

// QuerySseSupport's answer bits.
inline constexpr uint32_t kSseSupported = 4;
inline constexpr uint32_t kSse2Supported = 8;

// QueryAvxSupport's answer bits.
inline constexpr uint32_t kAvxSupported = 1;   // AVX, and the system saves the YMM state
inline constexpr uint32_t kF16cSupported = 2;  // F16C as well (only with kAvxSupported)

// Reads the value `name` of HKEY_LOCAL_MACHINE "Software\Zovavuzor\Direct3D"
// into `destination` (`size` bytes). 1 only when the key opened, the read
// succeeded and the stored type is `expectedType`; otherwise 0, and the
// destination may hold stray bytes. The key is opened afresh for every read.
uint32_t ReadRegistryDword(uint32_t expectedType, const char* name, void* destination,
                           uint32_t size);

// 0, 4 (SSE), 8 (SSE2) or 12 from CPUID leaf 1; 0 without CPUID or when the
// highest standard leaf is 0.
uint32_t QuerySseSupport();

// kAvxSupported when the processor reports AVX and the system saves the YMM
// state (platform::os::AvxStateUsable); with it kF16cSupported when the
// processor also reports F16C. 0 without CPUID or when the highest standard
// leaf is 0.
uint32_t QueryAvxSupport();

// The CpuFeatures of this processor; 0 when it has no CPUID.
uint32_t QueryCpuFeatures();

// The installation routines: each writes the slots the selection table gives
// its outcome. InstallX87Forms writes the x87 column of the base outcome;
// the conditional entries of the 3DNow! column ask their families'
// requirements (math/runtime/forms.h).
void InstallX87Forms(DispatchTable& table);
void Install3DNowForms(DispatchTable& table);
void InstallSse2Forms(DispatchTable& table);
void InstallSseForms(DispatchTable& table);

// Over an installed SSE-class family: the AVX forms, and the AVX forms that
// need F16C when `avxSupport` (QueryAvxSupport's answer) has kF16cSupported.
// Nothing without kAvxSupported.
void InstallAvxForms(DispatchTable& table, uint32_t avxSupport);

}  // namespace v3id::runtime
