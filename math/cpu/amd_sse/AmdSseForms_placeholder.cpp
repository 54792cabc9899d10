// Placeholder until this family's forms are written: no slot is replaced.
#include "math/cpu/families.h"

namespace v3id::cpu {
std::span<const runtime::FormEntry> AmdSseForms() { return {}; }
}  // namespace v3id::cpu
