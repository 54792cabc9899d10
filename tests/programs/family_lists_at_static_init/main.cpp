// A dispatched call made from any file's static initialiser initialises the
// table there and then, so the family lists must be complete before any
// static initialiser of the library itself has run. This program reads them
// from its own static initialiser, which runs before the library's.
#include <cstdio>

#include "math/runtime/forms.h"

namespace {

// The name of the first family whose list is empty or holds a null form;
// null when every list is complete.
const char* FirstIncompleteFamily() {
    for (const v3id::runtime::Family& family : v3id::runtime::CompiledFamilies()) {
        if (family.forms().empty()) return family.name;
        for (const auto& form : family.forms())
            if (form.function == nullptr) return family.name;
    }
    return nullptr;
}

const char* const incomplete = FirstIncompleteFamily();

}  // namespace

int main() {
    if (incomplete)
        std::fprintf(stderr, "%s: form list incomplete at static initialisation\n", incomplete);
    return incomplete ? 1 : 0;
}
