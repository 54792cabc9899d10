// Processor families as data: each family is a record with a list of
// (slot, function) pairs; installing a family writes exactly those slots.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "math/runtime/dispatch.h"

namespace v3id::runtime {

struct FormEntry {
    uint32_t slot;
    GenericFunction function;
};

// V3ID_FORM(Name, function): the pair for slot Name; fails to compile when
// the function's signature is not the slot's.
#define V3ID_FORM(Name, function)                                           \
    ::v3id::runtime::FormEntry {                                            \
        static_cast<uint32_t>(::v3id::runtime::SlotId::Name),               \
            ::v3id::runtime::Erase<::v3id::runtime::SlotId::Name>(function) \
    }

// A family's forms are written once, as a list macro of the slots it serves
// in slot order (#define V3ID_<FAMILY>_SLOTS(X) X(Vec2Transform) ...), with
// each form named after its slot in the family's namespace. From that list:
//   V3ID_DECLARE_FORM     declares each form with its slot's exact type, so a
//                         form written with another signature fails to compile;
//   V3ID_LIST_FORMS       gives the (slot, form) pairs, inside the family's
//                         namespace;
//   V3ID_CHECK_SLOT_ORDER fails to compile when a slot is listed twice or out
//                         of order.
#define V3ID_DECLARE_FORM(Name) \
    std::remove_pointer_t<::v3id::runtime::SlotFunction<::v3id::runtime::SlotId::Name>> Name;
#define V3ID_FORM_OF_SLOT(Name) V3ID_FORM(Name, &Name),
#define V3ID_LIST_FORMS(SLOTS) \
    static const ::v3id::runtime::FormEntry forms[] = {SLOTS(V3ID_FORM_OF_SLOT)}
#define V3ID_SLOT_ID_OF(Name) ::v3id::runtime::SlotId::Name,
#define V3ID_CHECK_SLOT_ORDER(SLOTS, what)                                               \
    static_assert(::v3id::runtime::StrictlyAscending({SLOTS(V3ID_SLOT_ID_OF)}), what \
                  " lists each slot once, in slot order")

constexpr bool StrictlyAscending(std::initializer_list<SlotId> slots) {
    bool first = true;
    SlotId previous{};
    for (SlotId slot : slots) {
        if (!first && !(previous < slot)) return false;
        previous = slot;
        first = false;
    }
    return true;
}

inline void InstallForms(DispatchTable& table, std::span<const FormEntry> forms) {
    for (const FormEntry& form : forms) StoreSlot(table, form.slot, form.function);
}

// The list's form for `slot`, or null when the list has none.
inline GenericFunction FormFor(std::span<const FormEntry> forms, uint32_t slot) {
    for (const FormEntry& form : forms)
        if (form.slot == slot) return form.function;
    return nullptr;
}

// The processor families compiled into this build. The portable forms are
// not a family: they are PortableDispatchTable.
enum class FamilyId : uint8_t {
    X87,
    Sse,
    Sse2,
    Amd3DNow,
    Amd3DNowExt,  // installed over Amd3DNow where its own requirement holds too
    AmdSse,       // the array forms the 3DNow! outcome takes where there is SSE
    Avx,          // installed over the SSE-class family
    AvxF16c,      // installed over Avx
};

// The dispatch state of an outcome a family does not lead.
inline constexpr uint32_t kNoOutcomeState = ~0u;

// One family: the only place that names it and says what it needs.
struct Family {
    FamilyId id;
    const char* name;
    // The state DispatchInitialize answers when this family's outcome is
    // chosen; kNoOutcomeState for the families installed over another one.
    uint32_t state;
    std::span<const FormEntry> (*forms)();
    // Whether the processor reports what the selection asks of this family
    // before installing its forms (a test's fake processor included).
    bool (*requirementMet)();
    // Whether this machine executes the forms (the real processor; the
    // 3DNow! families run everywhere through their instruction emulation).
    bool (*canRunHere)();
};

// Every family of this build, in FamilyId order; empty where there is no
// processor family (every slot keeps its portable form).
std::span<const Family> CompiledFamilies();

// The record of `id`; only in a build with processor families.
const Family& FamilyOf(FamilyId id);

}  // namespace v3id::runtime
