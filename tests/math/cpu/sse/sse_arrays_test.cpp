// How the SSE family batches its array forms: groups of four from 13
// elements on, the leftovers through the public entry. What every family's
// array forms promise is tested in tests/math/vector/array_forms_test.cpp.
#include <gtest/gtest.h>

#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

TEST(SseClassArrays, SseBatchesAboveTwelveElementsAndLeavesTheRestToTheEntry) {
    // More than 12 elements are batched in groups of four; the leftovers of
    // the Vec2 forms go through the public entry, one by one.
    const BatchCase cases[] = {{"sse", 1, 0},   {"sse", 12, 0},  {"sse", 13, 12},
                               {"sse", 15, 12}, {"sse", 16, 16}, {"sse", 19, 16}};
    for (const BatchCase& c : cases) ExpectElementsGoingSingly(c);
}

}  // namespace
}  // namespace v3id::test::sse_class
