// What the 3DNow!-class lists hand out on a processor without the real
// instructions.
#include <gtest/gtest.h>

#include "math/cpu/3dnow/family.h"
#include "math/cpu/3dnow/hardware_build.h"
#include "math/cpu/families.h"

namespace v3id {
namespace {

// The real-instruction build is handed out only where the processor runs
// 3DNow!; elsewhere the lists are the emulated forms.
TEST(Amd3DNowFamilyLists, EmulatedFormsWithoutTheInstructions) {
#if defined(V3ID_3DNOW_HARDWARE)
    if (amd3dnow_hw::ProcessorRuns3DNow()) GTEST_SKIP() << "this processor runs 3DNow!";
#endif
    EXPECT_EQ(cpu::Amd3DNowForms().data(), amd3dnow::FamilyForms().data());
    EXPECT_EQ(cpu::Amd3DNowExtForms().data(), amd3dnow_ext::FamilyForms().data());
    EXPECT_EQ(runtime::FormFor(cpu::Amd3DNowForms(),
                               static_cast<uint32_t>(runtime::SlotId::MatrixInverse)),
              runtime::Erase<runtime::SlotId::MatrixInverse>(&amd3dnow::MatrixInverse));
}

}  // namespace
}  // namespace v3id
