// The 3DNow! and extended 3DNow! families over the emulated instruction
// layer: they run, and are tested, on any processor.
#include "math/cpu/amd3dnow/amd3dnow_ext_forms.h"
#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_half.h"
#include "math/cpu/amd3dnow/amd3dnow_isa_emulated.h"
#include "math/cpu/amd3dnow/amd3dnow_matrix.h"
#include "math/cpu/amd3dnow/amd3dnow_plane.h"
#include "math/cpu/amd3dnow/amd3dnow_quaternion.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"

namespace v3id::cpu::amd3dnow {
template struct Forms<EmulatedIsa>;
}  // namespace v3id::cpu::amd3dnow

namespace v3id::cpu::amd3dnow_ext {
template struct Forms<EmulatedIsa>;
}  // namespace v3id::cpu::amd3dnow_ext
