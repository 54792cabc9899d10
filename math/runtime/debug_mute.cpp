#include <atomic>

#include "math/runtime/selection.h"
#include "v3id/v3id.h"
#include "platform/os/modules.h"
#include "platform/os/registry.h"

namespace v3id {
namespace {

// The Direct3D runtimes' "DebugSetMute", once found, for the life of the
// process; and the "V3IDDoNotMute" setting: -1 not read yet, 0 muting
// allowed, 1 muting disabled.
std::atomic<FARPROC> releaseRuntimeSwitch{nullptr};
std::atomic<FARPROC> debugRuntimeSwitch{nullptr};
std::atomic<int32_t> doNotMute{-1};

constexpr auto kRelaxed = std::memory_order_relaxed;

// A runtime module that is already in the process: one more reference (never
// released) and its switch. A module that is not loaded is never loaded here.
void FindSwitch(const char* module, std::atomic<FARPROC>& runtimeSwitch) {
    if (GetModuleHandleA(module) == nullptr) return;
    if (HMODULE handle = LoadLibraryA(module))
        runtimeSwitch.store(GetProcAddress(handle, "DebugSetMute"), kRelaxed);
}

void Call(FARPROC runtimeSwitch, uint32_t mute) {
    // The export was registered as a DebugSetMuteFunction; the detour through
    // the generic function type only tells the compiler so.
    using Generic = void (*)();
    if (runtimeSwitch != nullptr)
        reinterpret_cast<platform::os::DebugSetMuteFunction>(
            reinterpret_cast<Generic>(runtimeSwitch))(mute);
}

}  // namespace

void DebugMute(uint32_t mute) {
    // Looked up until one of the two is found, never again after that.
    if (releaseRuntimeSwitch.load(kRelaxed) == nullptr &&
        debugRuntimeSwitch.load(kRelaxed) == nullptr) {
        FindSwitch("d3d9.dll", releaseRuntimeSwitch);
        FindSwitch("d3d9d.dll", debugRuntimeSwitch);
    }

    // Read once per process: a value created later changes nothing.
    if (doNotMute.load(kRelaxed) == -1) {
        DWORD value = 0;
        const bool read =
            runtime::ReadRegistryDword(REG_DWORD, "V3IDDoNotMute", &value, sizeof value);
        doNotMute.store(read && value != 0 ? 1 : 0, kRelaxed);
    }
    if (doNotMute.load(kRelaxed) == 1) return;

    Call(releaseRuntimeSwitch.load(kRelaxed), mute);
    Call(debugRuntimeSwitch.load(kRelaxed), mute);
}

}  // namespace v3id
