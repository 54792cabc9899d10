// The slots each 3DNow!-class list fills, and what the lists hand out on a
// processor without the real instructions.
#include <gtest/gtest.h>

#include <set>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_hardware_build.h"
#include "math/cpu/families.h"

namespace v3id {
namespace {

std::set<uint32_t> Slots(std::span<const runtime::FormEntry> forms) {
    std::set<uint32_t> slots;
    for (const runtime::FormEntry& f : forms) {
        EXPECT_TRUE(slots.insert(f.slot).second) << "slot " << f.slot << " listed twice";
        EXPECT_NE(f.function, nullptr);
    }
    return slots;
}

TEST(Amd3DNowFamilyLists, SlotsOfEachList) {
    std::set<uint32_t> base;
    for (uint32_t s = 0; s <= 58; ++s)
        if (s != 39) base.insert(s);
    EXPECT_EQ(Slots(cpu::Amd3DNowForms()), base);
    EXPECT_EQ(Slots(cpu::Amd3DNowExtForms()), (std::set<uint32_t>{15, 18, 24, 38}));
    EXPECT_EQ(Slots(cpu::AmdSseForms()), (std::set<uint32_t>{59, 60, 61, 62, 63, 64, 65, 68}));
}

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
