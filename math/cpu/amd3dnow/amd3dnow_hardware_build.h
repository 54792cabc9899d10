// Whether this compiler still offers the real 3DNow! intrinsics. When it
// does, the family is built a second time over them (amd3dnow_hardware.cpp);
// that build is handed out only on a processor that reports 3DNow!.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__has_include)
#if __has_include(<mm3dnow.h>) && (!defined(__clang__) || __clang_major__ < 19)
#define V3ID_3DNOW_HARDWARE 1
#endif
#endif

#if defined(V3ID_3DNOW_HARDWARE)
namespace v3id::cpu::amd3dnow {

// The real processor, never a test's fake one: the hardware build executes
// the instructions.
bool ProcessorRuns3DNow();     // CPUID 0x80000001: 3DNow! and MMX
bool ProcessorRuns3DNowExt();  // ... and extended 3DNow! and the MMX extensions

// The real instructions as the family's instruction policy, defined in
// amd3dnow_isa_hardware.h, which only the hardware build's own translation
// unit includes.
struct HardwareIsa;

}  // namespace v3id::cpu::amd3dnow
#endif
