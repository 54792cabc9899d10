#include <atomic>
#include <cstddef>
#include <new>

#include "math/runtime/dispatch.h"
#include "platform/os/debug_output.h"

namespace v3id::runtime {
namespace {

std::atomic<uint32_t> checkDone{0};

}  // namespace

// The application may replace the global allocation operators. The library
// relies on a zero-byte allocation giving a unique non-null pointer and on the
// deletion of null doing nothing; a replacement that breaks this is reported
// once, on the debugger output, and nothing else changes.
void AllocatorConformanceCheck() {
    // Claimed before anything else, and with one exchange, so that of several
    // first calls exactly one runs the check.
    if (checkDone.exchange(1, std::memory_order_relaxed) != 0) return;

    // Through volatile pointers: the compiler may otherwise assume what the
    // check is there to test (that the operator never answers null, and that
    // two live allocations never share an address) and fold it away.
    void* (*volatile allocate)(std::size_t) = &::operator new;
    void (*volatile release)(void*) noexcept = &::operator delete;

    // An operator that throws instead of answering counts as failing: the
    // exception must not escape into the dispatched call that got here.
    void* p = nullptr;
    void* q = nullptr;
    bool threw = false;
    try {
        p = allocate(0);
        q = allocate(0);
    } catch (...) {
        threw = true;
    }
    const bool fails = threw || p == nullptr || q == nullptr || p == q;

    if (p != nullptr) release(p);
    if (q != nullptr && q != p) release(q);
    release(nullptr);

    if (fails) {
        OutputDebugStringA(
            "V3ID: (WARN) Overloaded ::new and ::delete operators do not conform to C++ "
            "standards:\r\n");
        OutputDebugStringA(
            "V3ID: (WARN) An allocation of zero bytes should return a unique non-null pointer to "
            "at\r\n");
        OutputDebugStringA(
            "V3ID: (WARN) least zero bytes. Deletion of a null pointer should quietly do "
            "nothing.\r\n");
        OutputDebugStringA("V3ID: (WARN) V3ID relies upon this behavior.\r\n");
    }
}

}  // namespace v3id::runtime
