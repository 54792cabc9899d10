/*
 * Tests the process-wide dispatch table and dispatchState. Each slot starts with its own
 * trampoline. DispatchInitialize with a nonzero argument fills every slot and records the selected
 * state; a later nonzero call returns that state without touching the table. DispatchInitialize(0)
 * installs the portable forms and returns the state to uninitialised, whether or not a selection
 * ran before. Each test uses a fresh process because both table and state persist.
 */
#include "math/runtime/dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "v3id/v3id.h"
#include "tests/support/fresh_process.h"

namespace v3id {
namespace {

using runtime::dispatchState;
using runtime::dispatchTable;
using runtime::GenericFunction;
using runtime::kSlotCount;

// Reads every slot through LoadSlot so that two states of the table can be compared slot by slot.
std::array<GenericFunction, kSlotCount> Snapshot() {
    std::array<GenericFunction, kSlotCount> slots{};
    for (uint32_t i = 0; i < kSlotCount; ++i) slots[i] = runtime::LoadSlot(dispatchTable, i);
    return slots;
}

// The trampolines must be non-null and not the portable forms. The set of kSlotCount entries
// proves that no two slots share one.
TEST(DispatchTable, StartsWithOneDistinctTrampolinePerSlot) {
    V3ID_IN_FRESH_PROCESS({
        EXPECT_EQ(dispatchState.load(), kStateUninitialised);
        std::set<GenericFunction> seen;
        for (uint32_t i = 0; i < kSlotCount; ++i) {
            const GenericFunction f = runtime::LoadSlot(dispatchTable, i);
            EXPECT_NE(f, runtime::PortableSlot(i)) << runtime::SlotName(i);
            EXPECT_NE(f, nullptr) << runtime::SlotName(i);
            seen.insert(f);
        }
        EXPECT_EQ(seen.size(), kSlotCount);
    });
}

// The first selection must change every slot away from its trampoline, and must return a state
// above uninitialised and at most kStateSse.
TEST(DispatchTable, InitialiseFillsEverySlotOnceAndAgainChangesNothing) {
    V3ID_IN_FRESH_PROCESS({
        const auto trampolines = Snapshot();
        const uint32_t first = DispatchInitialize(1);
        EXPECT_NE(first, kStateUninitialised);
        EXPECT_LE(first, kStateSse);
        EXPECT_EQ(first, dispatchState.load());
        const auto filled = Snapshot();
        for (uint32_t i = 0; i < kSlotCount; ++i)
            EXPECT_NE(filled[i], trampolines[i]) << runtime::SlotName(i);

        // Scribble a probe into one slot: a second initialisation must not
        // rewrite it, because it returns before touching the table.
        runtime::StoreSlot(dispatchTable, 3, filled[37]);
        EXPECT_EQ(DispatchInitialize(7), first);
        EXPECT_EQ(runtime::LoadSlot(dispatchTable, 3), filled[37]);
    });
}

// A reset gives every slot its portable form. Selecting again with the same processor returns the
// earlier state.
TEST(DispatchTable, ResetLeavesPortableFormsAndForgetsTheSelection) {
    V3ID_IN_FRESH_PROCESS({
        const uint32_t selected = DispatchInitialize(1);
        EXPECT_EQ(DispatchInitialize(0), kStateUninitialised);
        EXPECT_EQ(dispatchState.load(), kStateUninitialised);
        for (uint32_t i = 0; i < kSlotCount; ++i)
            EXPECT_EQ(runtime::LoadSlot(dispatchTable, i), runtime::PortableSlot(i))
                << runtime::SlotName(i);
        // Only an explicit call selects again, and it selects the same way.
        EXPECT_EQ(DispatchInitialize(1), selected);
    });
}

// A reset with no selection before it still overwrites the trampolines with the portable forms.
TEST(DispatchTable, ResetBeforeAnyCallAlsoInstallsPortableForms) {
    V3ID_IN_FRESH_PROCESS({
        EXPECT_EQ(DispatchInitialize(0), kStateUninitialised);
        for (uint32_t i = 0; i < kSlotCount; ++i)
            EXPECT_EQ(runtime::LoadSlot(dispatchTable, i), runtime::PortableSlot(i))
                << runtime::SlotName(i);
    });
}

// Spot checks that a slot's index names its operation, including the first (0) and last (72)
// slots.
TEST(DispatchTable, SlotNamesFollowTheSlotOrder) {
    struct Case {
        uint32_t slot;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "Vec2Transform"}, Case{3, "MatrixMultiply"}, Case{18, "MatrixInverse"},
          Case{40, "MatrixRotationYawPitchRoll"}, Case{57, "Float32To16Array"},
          Case{69, "SkinnedMeshUpdate"}, Case{72, "MatrixAffineTransformation2D"}})
        EXPECT_STREQ(runtime::SlotName(c.slot), c.name);
    // With 73 slots, index 72 is the last one.
    EXPECT_EQ(kSlotCount, 73u);
}

}  // namespace
}  // namespace v3id
