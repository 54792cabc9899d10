/*
 * Sends OutputDebugStringA text to standard error, or stores it in a mutex-guarded, process-wide
 * list while a DebugOutputCapture exists. Constructing or destroying a capture empties that list,
 * so each capture sees only the calls made during its own life.
 */
#include "platform/os/debug_output.h"

#include <cstdio>
#include <mutex>

namespace platform::os {
namespace {

struct CaptureState {
    std::mutex mutex;
    bool active = false;
    std::vector<std::string> calls;
};

CaptureState& Capture() {
    static CaptureState state;
    return state;
}

}  // namespace

DebugOutputCapture::DebugOutputCapture() {
    CaptureState& state = Capture();
    std::lock_guard lock(state.mutex);
    state.active = true;
    state.calls.clear();
}

DebugOutputCapture::~DebugOutputCapture() {
    CaptureState& state = Capture();
    std::lock_guard lock(state.mutex);
    state.active = false;
    state.calls.clear();
}

std::vector<std::string> DebugOutputCapture::Calls() const {
    CaptureState& state = Capture();
    std::lock_guard lock(state.mutex);
    return state.calls;
}

}  // namespace platform::os

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    auto& state = platform::os::Capture();
    {
        std::lock_guard lock(state.mutex);
        if (state.active) {
            state.calls.emplace_back(text);
            return;
        }
    }
    // A null text returns earlier. Standard error is written only after the lock is released, so a
    // slow stream never holds up other threads.
    std::fputs(text, stderr);
    std::fflush(stderr);
}
