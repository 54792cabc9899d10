// Every form of a slot that can run on this machine: the portable form first,
// then each compiled family that provides the slot (emulated families
// included). Tests run their cases over all of them and compare each with the
// portable form within the family's stated tolerance.
#pragma once

#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"

namespace v3id::test {

template <runtime::SlotId S>
struct Form {
    std::string family;  // "portable" for the portable form
    runtime::SlotFunction<S> function;
};

template <runtime::SlotId S>
std::vector<Form<S>> FormsOf() {
    const auto slot = static_cast<uint32_t>(S);
    std::vector<Form<S>> forms;
    forms.push_back(
        {"portable", reinterpret_cast<runtime::SlotFunction<S>>(runtime::PortableSlot(slot))});
    for (const runtime::Family& family : runtime::CompiledFamilies()) {
        if (!family.canRunHere()) continue;
        if (runtime::GenericFunction form = runtime::FormFor(family.forms(), slot))
            forms.push_back({family.name, reinterpret_cast<runtime::SlotFunction<S>>(form)});
    }
    return forms;
}

}  // namespace v3id::test
