// What the 3DNow!-class lists hand out on a processor without the real
// instructions.
#include <gtest/gtest.h>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_hardware_build.h"
#include "math/cpu/families.h"

namespace v3id {
namespace {

// The real-instruction build is handed out only where the processor runs
// 3DNow!; elsewhere the lists are the emulated forms.
TEST(Amd3DNowFamilyLists, EmulatedFormsWithoutTheInstructions) {
#if defined(V3ID_3DNOW_HARDWARE)
    if (cpu::amd3dnow::ProcessorRuns3DNow()) GTEST_SKIP() << "this processor runs 3DNow!";
#endif
    EXPECT_EQ(cpu::Amd3DNowForms().data(), cpu::amd3dnow::emulated::FamilyForms().data());
    EXPECT_EQ(cpu::Amd3DNowExtForms().data(), cpu::amd3dnow_ext::emulated::FamilyForms().data());
    EXPECT_EQ(
        runtime::FormFor(cpu::Amd3DNowForms(),
                         static_cast<uint32_t>(runtime::SlotId::MatrixInverse)),
        runtime::Erase<runtime::SlotId::MatrixInverse>(&cpu::amd3dnow::emulated::MatrixInverse));
}

}  // namespace
}  // namespace v3id
