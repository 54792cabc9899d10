/*
 * Tests DebugMute against fake runtime modules that platform::os registers, and checks that the
 * first dispatched math call stays silent. Each fake DebugSetMute export appends (module, flag) to
 * the shared calls vector, and the expectations compare against that vector. What DebugMute finds,
 * and the V3IDDoNotMute reading, last for the whole process, so each test body runs in
 * V3ID_IN_FRESH_PROCESS and starts with an empty vector and no modules loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "platform/os/debug_output.h"
#include "platform/os/modules.h"
#include "platform/os/registry.h"
#include "tests/support/fresh_process.h"

namespace v3id {
namespace {

using platform::os::kDirect3DKey;

// Every call of a fake runtime switch: (module, flag).
std::vector<std::pair<std::string, DWORD>> calls;

// The module name recorded with each call tells the tests which runtime's switch DebugMute
// reached.
void ReleaseSwitch(DWORD mute) { calls.emplace_back("d3d9.dll", mute); }
void DebugSwitch(DWORD mute) { calls.emplace_back("d3d9d.dll", mute); }

// The member pointer passes through a plain function-pointer type before becoming the FARPROC that
// the fake export table stores.
FARPROC Export(platform::os::DebugSetMuteFunction function) {
    using Generic = void (*)();
    return reinterpret_cast<FARPROC>(reinterpret_cast<Generic>(function));
}

// Until this runs, GetModuleHandleA("d3d9.dll") answers null and DebugMute has nothing to call.
void LoadRelease() {
    platform::os::RegisterModule("d3d9.dll", {{"DebugSetMute", Export(&ReleaseSwitch)}});
}
void LoadDebug() {
    platform::os::RegisterModule("d3d9d.dll", {{"DebugSetMute", Export(&DebugSwitch)}});
}

using Calls = std::vector<std::pair<std::string, DWORD>>;

// DebugMute keeps its words for the life of the process: every test starts a
// fresh one.
TEST(DebugMute, NothingLoadedCallsNothingUntilARuntimeAppears) {
    // With nothing loaded, DebugMute records nothing and loads nothing. Once the release runtime
    // exists, each call reaches it with the flag passed through unchanged.
    V3ID_IN_FRESH_PROCESS({
        unsetenv("V3IDDoNotMute");
        DebugMute(1);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(GetModuleHandleA("d3d9.dll"), nullptr);  // nothing was loaded

        LoadRelease();
        DebugMute(1);
        DebugMute(0);
        EXPECT_EQ(calls, (Calls{{"d3d9.dll", 1}, {"d3d9.dll", 0}}));
        // Found once, one reference taken, never looked up again: a debug
        // runtime arriving later is not seen.
        EXPECT_EQ(platform::os::ModuleReferenceCount("d3d9.dll"), 1);
        LoadDebug();
        DebugMute(1);
        EXPECT_EQ(calls.back(), (std::pair<std::string, DWORD>{"d3d9.dll", 1}));
        EXPECT_EQ(platform::os::ModuleReferenceCount("d3d9d.dll"), 0);
    });
}

// The debug runtime is registered first, yet the release switch is called first, both with 7, so
// the order follows the module and not the registration.
TEST(DebugMute, BothRuntimesInOrderWithTheFlagUnchanged) {
    V3ID_IN_FRESH_PROCESS({
        unsetenv("V3IDDoNotMute");
        LoadDebug();
        LoadRelease();
        DebugMute(7);
        EXPECT_EQ(calls, (Calls{{"d3d9.dll", 7}, {"d3d9d.dll", 7}}));
    });
}

// With an export-less module, the reference count reaches 2 after two calls. A failed lookup is
// therefore repeated on each call, and a later debug runtime is still found.
TEST(DebugMute, ARuntimeWithoutTheExportIsSkippedAndLookedUpAgain) {
    V3ID_IN_FRESH_PROCESS({
        unsetenv("V3IDDoNotMute");
        platform::os::RegisterModule("d3d9.dll", {});
        DebugMute(1);
        DebugMute(1);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(platform::os::ModuleReferenceCount("d3d9.dll"), 2);  // looked up on each call
        LoadDebug();
        DebugMute(1);
        EXPECT_EQ(calls, (Calls{{"d3d9d.dll", 1}}));
    });
}

// A nonzero REG_DWORD (5) stops the switch from being called. A zero value, or any value that is
// not a DWORD, behaves as if absent.
TEST(DebugMute, DoNotMuteSettingIsReadOnce) {
    struct Case {
        const char* name;
        std::vector<BYTE> value;  // empty: absent
        DWORD type;
        bool muted;  // whether the switch is called
    };
    const Case cases[] = {
        {"absent", {}, REG_DWORD, true},
        {"0", {0, 0, 0, 0}, REG_DWORD, true},
        {"5", {5, 0, 0, 0}, REG_DWORD, false},
        {"text", {'1', 0}, REG_SZ, true},
    };
    // Each case needs its own process because the setting is read only once.
    for (const Case& c : cases) {
        V3ID_IN_FRESH_PROCESS({
            unsetenv("V3IDDoNotMute");
            if (!c.value.empty())
                platform::os::SetRegistryValue(kDirect3DKey, "V3IDDoNotMute", c.type, c.value);
            LoadRelease();
            DebugMute(1);
            EXPECT_EQ(calls.size(), c.muted ? 1u : 0u) << c.name;
            // Whatever the value becomes later, the first reading stands.
            platform::os::SetRegistryDword(kDirect3DKey, "V3IDDoNotMute", c.muted ? 1 : 0);
            DebugMute(1);
            EXPECT_EQ(calls.size(), c.muted ? 2u : 0u) << c.name;
        });
    }
}

// Vec4Transform is the first call through the dispatch table here, so it triggers the allocator
// check. The reset, reselection and direct check that follow must not write any debug output
// either.
void FirstDispatchedCallUnderCapture() {
    platform::os::DebugOutputCapture capture;
    const Vector4 v{1, 2, 3, 4};
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 2;
    Vector4 out;
    Vec4Transform(&out, &v, &m);  // the first dispatched call runs the check
    // The diagonal matrix doubles every component, so w = 4 × 2 = 8.
    EXPECT_EQ(out.w, 8.0f);
    DispatchInitialize(0);
    DispatchInitialize(1);
    runtime::AllocatorConformanceCheck();
    EXPECT_TRUE(capture.Calls().empty());
}

// A fresh process guarantees that no earlier call has already run the check.
TEST(AllocatorConformanceCheck, ConformingAllocatorSaysNothing) {
    V3ID_IN_FRESH_PROCESS(FirstDispatchedCallUnderCapture());
}

}  // namespace
}  // namespace v3id
