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
#include <span>

#include "math/runtime/forms.h"

namespace v3id::amd3dnow_hw {
bool ProcessorRuns3DNow();     // CPUID 0x80000001: 3DNow! and MMX
bool ProcessorRuns3DNowExt();  // ... and extended 3DNow! and the MMX extensions
std::span<const runtime::FormEntry> FamilyForms();
}  // namespace v3id::amd3dnow_hw
namespace v3id::amd3dnow_ext_hw {
std::span<const runtime::FormEntry> FamilyForms();
}  // namespace v3id::amd3dnow_ext_hw
#endif
