// Processor families as data: each family is a list of (slot, function)
// pairs; installing a family writes exactly those slots.
#pragma once

#include <cstdint>
#include <span>

#include "math/runtime/dispatch.h"

namespace v3id::runtime {

struct FormEntry {
    uint32_t slot;
    GenericFunction function;
};

// V3ID_FORM(Name, function): the pair for slot Name; fails to compile when
// the function's signature is not the slot's.
#define V3ID_FORM(Name, function)                                        \
    ::v3id::runtime::FormEntry {                                         \
        static_cast<uint32_t>(::v3id::runtime::SlotId::Name),            \
            ::v3id::runtime::Erase<::v3id::runtime::SlotId::Name>(function) \
    }

inline void InstallForms(DispatchTable& table, std::span<const FormEntry> forms) {
    for (const FormEntry& form : forms) StoreSlot(table, form.slot, form.function);
}

// A family of forms known to this build, for the tests and benchmarks that
// run every form this machine can execute.
struct Family {
    const char* name;
    std::span<const FormEntry> forms;
    bool (*canRunHere)();  // the processor features the forms execute on
};

// Every family compiled into this build, in no particular order. The
// portable forms are not listed: they are PortableDispatchTable.
std::span<const Family> CompiledFamilies();

}  // namespace v3id::runtime
