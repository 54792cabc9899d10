// The SSE and SSE2 form lists: SSE2 lists only the forms it does not share.
#include <gtest/gtest.h>

#include <set>

#include "math/cpu/families.h"
#include "math/runtime/dispatch.h"

namespace v3id {
namespace {

using runtime::FormEntry;
using runtime::GenericFunction;
using runtime::SlotId;

GenericFunction Find(std::span<const FormEntry> forms, SlotId slot) {
    return runtime::FormFor(forms, static_cast<uint32_t>(slot));
}

TEST(SseClassFormLists, Sse2ListsOnlyItsOwnForms) {
    // The SSE2 class reuses these SSE forms and has no QuaternionInverse.
    const std::set<uint32_t> notOwn = {0,  5,  8,  9,  17, 19, 20, 22, 44, 47,
                                       48, 49, 50, 51, 52, 53, 54, 69, 70};
    std::set<uint32_t> sse, sse2;
    for (const FormEntry& f : cpu::SseForms()) sse.insert(f.slot);
    for (const FormEntry& f : cpu::Sse2Forms()) {
        EXPECT_FALSE(notOwn.count(f.slot)) << runtime::SlotName(f.slot);
        EXPECT_TRUE(sse.count(f.slot)) << runtime::SlotName(f.slot);
        EXPECT_NE(f.function, Find(cpu::SseForms(), static_cast<SlotId>(f.slot)));
        sse2.insert(f.slot);
    }
    EXPECT_EQ(sse2.size(), 26u);
    EXPECT_TRUE(sse.count(44));
    for (uint32_t slot : notOwn) EXPECT_TRUE(sse.count(slot)) << runtime::SlotName(slot);
    EXPECT_EQ(sse.size(), 45u);
}

}  // namespace
}  // namespace v3id
