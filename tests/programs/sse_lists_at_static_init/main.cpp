// A dispatched call made from any file's static initialiser initialises the
// table there and then, so the family lists must be complete before any
// static initialiser of the library itself has run. This program reads them
// from its own static initialiser, which runs before the library's.
#include <cstdio>
#include <span>

#include "math/cpu/families.h"

namespace {

bool Complete(std::span<const v3id::runtime::FormEntry> forms) {
    if (forms.empty()) return false;
    for (const auto& form : forms)
        if (form.function == nullptr) return false;
    return true;
}

const bool sseComplete = Complete(v3id::cpu::SseForms());
const bool sse2Complete = Complete(v3id::cpu::Sse2Forms());

}  // namespace

int main() {
    if (!sseComplete)
        std::fputs("SseForms() was incomplete during static initialisation\n", stderr);
    if (!sse2Complete)
        std::fputs("Sse2Forms() was incomplete during static initialisation\n", stderr);
    return sseComplete && sse2Complete ? 0 : 1;
}
