#include "math/runtime/selection.h"

#include <span>

#include "math/runtime/forms.h"
#include "math/runtime/selection_table.h"
#include "v3id/v3id.h"
#include "platform/os/processor.h"
#include "platform/os/registry.h"

#if defined(V3ID_X86)
#include "math/cpu/families.h"
#endif

namespace v3id::runtime {
namespace {

using platform::os::CpuidPresent;
using platform::os::Reports;
namespace cpuid = platform::os::cpuid;

#if defined(V3ID_X86)
// Writes the family's form for `slot`; nothing when the family has none.
void InstallFrom(DispatchTable& table, FamilyId family, uint32_t slot) {
    if (GenericFunction form = FormFor(FamilyOf(family).forms(), slot))
        StoreSlot(table, slot, form);
}

// One column of the selection table, slot by slot. The conditional entries
// of the 3DNow! column ask their families' requirements.
void InstallOutcome(DispatchTable& table, Outcome outcome) {
    const bool amd3DNow = FamilyOf(FamilyId::Amd3DNow).requirementMet();
    const bool amd3DNowExt = FamilyOf(FamilyId::Amd3DNowExt).requirementMet();
    const bool amdSse = FamilyOf(FamilyId::AmdSse).requirementMet();
    for (const SlotSelection& row : kSelectionTable) {
        const auto slot = static_cast<uint32_t>(row.slot);
        switch (row.In(outcome)) {
            case FormSource::Portable:
                break;
            case FormSource::X87:
                InstallFrom(table, FamilyId::X87, slot);
                break;
            case FormSource::Sse:
                InstallFrom(table, FamilyId::Sse, slot);
                break;
            case FormSource::Sse2:
                InstallFrom(table, FamilyId::Sse2, slot);
                break;
            case FormSource::Amd3DNow:
                if (amd3DNow) InstallFrom(table, FamilyId::Amd3DNow, slot);
                break;
            case FormSource::Amd3DNowOrExt:
                if (amd3DNow) {
                    InstallFrom(table, FamilyId::Amd3DNow, slot);
                    if (amd3DNowExt) InstallFrom(table, FamilyId::Amd3DNowExt, slot);
                }
                break;
            case FormSource::AmdSseOrPortable:
                if (amdSse) InstallFrom(table, FamilyId::AmdSse, slot);
                break;
        }
    }
}

// Whether the family's outcome may be chosen.
bool RequirementMet(FamilyId family) { return FamilyOf(family).requirementMet(); }

// Records the outcome `leader` leads as the dispatch state, which its family
// record gives.
void SetStateOf(FamilyId leader) {
    dispatchState.store(FamilyOf(leader).state, std::memory_order_relaxed);
}
#else
// Without x86 there is no processor family: every slot keeps its portable
// form and the state stays base.
void InstallOutcome(DispatchTable&, Outcome) {}
bool RequirementMet(FamilyId) { return false; }
void SetStateOf(FamilyId) {}
#endif

}  // namespace

uint32_t ReadRegistryDword(uint32_t expectedType, const char* name, void* destination,
                           uint32_t size) {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, platform::os::kDirect3DKey.data(), &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = REG_NONE;
    DWORD dataSize = size;
    const LONG status =
        RegQueryValueExA(key, name, nullptr, &type, static_cast<LPBYTE>(destination), &dataSize);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == expectedType ? 1 : 0;
}

uint32_t QuerySseSupport() {
    // The platform's exception guard around CPUID becomes a presence check:
    // x86-64 always has CPUID, and on i386 the EFLAGS ID bit tells without
    // executing anything that could fault.
    return (Reports(cpuid::kSse) ? kSseSupported : 0) |
           (Reports(cpuid::kSse2) ? kSse2Supported : 0);
}

uint32_t QueryAvxSupport() {
    if (!platform::os::AvxStateUsable()) return 0;
    return kAvxSupported | (Reports(cpuid::kF16c) ? kF16cSupported : 0);
}

uint32_t QueryCpuFeatures() {
    if (!CpuidPresent()) return 0;
    uint32_t features = kCpuidPresent;
    if (platform::os::Cpuid(0).eax != 0) features |= kCpuidLeaf1;
    if (platform::os::Cpuid(0x80000000u).eax > 0x80000000u) features |= kCpuidExtended;
    if (Reports(cpuid::kMmx)) features |= kMmx;
    if (Reports(cpuid::kSse)) features |= kSse;
    if (Reports(cpuid::k3DNow)) features |= k3DNow;
    if (Reports(cpuid::k3DNowExt)) features |= k3DNowExt;
    if (Reports(cpuid::kMmxExt)) features |= kMmxExt;
    return features;
}

void InstallX87Forms(DispatchTable& table) { InstallOutcome(table, Outcome::Base); }

void Install3DNowForms(DispatchTable& table) { InstallOutcome(table, Outcome::Amd3DNow); }

void InstallSse2Forms(DispatchTable& table) { InstallOutcome(table, Outcome::Sse2); }

void InstallSseForms(DispatchTable& table) { InstallOutcome(table, Outcome::Sse); }

void InstallAvxForms(DispatchTable& table, uint32_t avxSupport) {
#if defined(V3ID_X86)
    if (!(avxSupport & kAvxSupported)) return;
    InstallForms(table, cpu::AvxForms());
    if (avxSupport & kF16cSupported) InstallForms(table, cpu::AvxF16cForms());
#else
    (void)table;
    (void)avxSupport;
#endif
}

namespace {
// The AVX forms over the SSE-class family just installed, unless
// "DisableV3IDAVX" holds a number other than 0. DispatchInitialize's answer
// does not change: the AVX forms give that family's results.
void AddAvxForms(DispatchTable& table) {
    DWORD disable = 0;
    if (ReadRegistryDword(REG_DWORD, "DisableV3IDAVX", &disable, sizeof disable) && disable != 0)
        return;
    InstallAvxForms(table, QueryAvxSupport());
}
}  // namespace

void SelectVariants(DispatchTable& table) {
    InstallX87Forms(table);

    DWORD value = 0;
    uint32_t disable = 0;
    if (ReadRegistryDword(REG_DWORD, "DisablePSGP", &value, sizeof value)) disable = value;
    // The library's own switch overrides the general one whenever it is
    // there, whatever its value (0 included).
    if (ReadRegistryDword(REG_DWORD, "DisableV3IDPSGP", &value, sizeof value)) disable = value;
    if (disable == 1) return;

    if (disable != 2 && IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE)) {
        Install3DNowForms(table);
        SetStateOf(FamilyId::Amd3DNow);
        return;
    }
    if (RequirementMet(FamilyId::Sse2)) {
        InstallSse2Forms(table);
        AddAvxForms(table);
        SetStateOf(FamilyId::Sse2);
        return;
    }
    if (RequirementMet(FamilyId::Sse)) {
        InstallSseForms(table);
        AddAvxForms(table);
        SetStateOf(FamilyId::Sse);
    }
}

}  // namespace v3id::runtime
