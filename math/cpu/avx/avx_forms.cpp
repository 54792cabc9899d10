// The lists of the AVX and F16C forms.
#include "math/cpu/avx/avx_family.h"
#include "math/cpu/families.h"

namespace v3id::cpu::avx {

// The (slot, form) pairs of the AVX forms, in slot order.
std::span<const runtime::FormEntry> FamilyForms() {
    V3ID_LIST_FORMS(V3ID_AVX_SLOTS);
    return forms;
}

// The (slot, form) pairs of the F16C forms, in slot order.
std::span<const runtime::FormEntry> F16cFamilyForms() {
    V3ID_LIST_FORMS(V3ID_AVX_F16C_SLOTS);
    return forms;
}

}  // namespace v3id::cpu::avx

namespace v3id::cpu {

std::span<const runtime::FormEntry> AvxForms() { return avx::FamilyForms(); }
std::span<const runtime::FormEntry> AvxF16cForms() { return avx::F16cFamilyForms(); }

}  // namespace v3id::cpu
