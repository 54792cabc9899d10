#include "math/runtime/dispatch.h"

#include "v3id/v3id.h"

namespace v3id {
namespace runtime {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Slot N's InitTrampoline: fill the table, then call through slot N again with
// the caller's arguments, so even the first call returns the selected form's
// result. While another thread is filling the table, DispatchInitialize
// returns at once and the slot may still hold this trampoline: the retry is a
// loop, not a call of the trampoline through the slot, so that waiting for a
// stalled initialiser costs no stack in any build (without optimisation such
// a call is a real recursion, not a jump).
namespace trampoline {
#define V3ID_DEFINE_TRAMPOLINE(index, Name, Result, Params, Args)    \
    Result Name Params {                                             \
        for (;;) {                                                   \
            DispatchInitialize(1);                                   \
            const auto function = dispatchTable.Name.load(kRelaxed); \
            if (function != &Name) return function Args;             \
        }                                                            \
    }
V3ID_DISPATCH_SLOTS(V3ID_DEFINE_TRAMPOLINE)
#undef V3ID_DEFINE_TRAMPOLINE
}  // namespace trampoline

}  // namespace

// Both words are constant-initialised, so a dispatched call made from another
// translation unit's static initialiser already finds the trampolines.
constinit DispatchTable dispatchTable = {
#define V3ID_TRAMPOLINE_ENTRY(index, Name, Result, Params, Args) &trampoline::Name,
    V3ID_DISPATCH_SLOTS(V3ID_TRAMPOLINE_ENTRY)
#undef V3ID_TRAMPOLINE_ENTRY
};

constinit std::atomic<uint32_t> dispatchState{kStateUninitialised};

constinit const PortableTable PortableDispatchTable = {
#define V3ID_PORTABLE_ENTRY(index, Name, Result, Params, Args) &portable::Name,
    V3ID_DISPATCH_SLOTS(V3ID_PORTABLE_ENTRY)
#undef V3ID_PORTABLE_ENTRY
};

const char* SlotName(uint32_t slot) {
    switch (slot) {
#define V3ID_SLOT_NAME(index, Name, Result, Params, Args) \
    case index:                                           \
        return #Name;
        V3ID_DISPATCH_SLOTS(V3ID_SLOT_NAME)
#undef V3ID_SLOT_NAME
    }
    return "(no such slot)";
}

GenericFunction LoadSlot(const DispatchTable& table, uint32_t slot) {
    switch (slot) {
#define V3ID_LOAD_SLOT(index, Name, Result, Params, Args) \
    case index:                                           \
        return reinterpret_cast<GenericFunction>(table.Name.load(kRelaxed));
        V3ID_DISPATCH_SLOTS(V3ID_LOAD_SLOT)
#undef V3ID_LOAD_SLOT
    }
    return nullptr;
}

GenericFunction PortableSlot(uint32_t slot) {
    switch (slot) {
#define V3ID_PORTABLE_SLOT(index, Name, Result, Params, Args) \
    case index:                                               \
        return reinterpret_cast<GenericFunction>(PortableDispatchTable.Name);
        V3ID_DISPATCH_SLOTS(V3ID_PORTABLE_SLOT)
#undef V3ID_PORTABLE_SLOT
    }
    return nullptr;
}

void StoreSlot(DispatchTable& table, uint32_t slot, GenericFunction function) {
    switch (slot) {
#define V3ID_STORE_SLOT(index, Name, Result, Params, Args)                                  \
    case index:                                                                             \
        table.Name.store(reinterpret_cast<SlotFunction<SlotId::Name>>(function), kRelaxed); \
        return;
        V3ID_DISPATCH_SLOTS(V3ID_STORE_SLOT)
#undef V3ID_STORE_SLOT
    }
}

void CopyPortableForms(DispatchTable& table) {
#define V3ID_COPY_PORTABLE(index, Name, Result, Params, Args) \
    table.Name.store(PortableDispatchTable.Name, kRelaxed);
    V3ID_DISPATCH_SLOTS(V3ID_COPY_PORTABLE)
#undef V3ID_COPY_PORTABLE
}

}  // namespace runtime

// The public entries: one load and one indirect call, no test on the path.
#define V3ID_DEFINE_PUBLIC_ENTRY(index, Name, Result, Params, Args) \
    Result Name Params { return runtime::dispatchTable.Name.load(std::memory_order_relaxed) Args; }
V3ID_DISPATCH_SLOTS(V3ID_DEFINE_PUBLIC_ENTRY)
#undef V3ID_DEFINE_PUBLIC_ENTRY

uint32_t DispatchInitialize(uint32_t mode) {
    using runtime::dispatchState;
    constexpr auto relaxed = std::memory_order_relaxed;

    runtime::AllocatorConformanceCheck();

    if (mode == 0) {
        // A reset leaves working portable forms behind, not the trampolines:
        // later calls run portable code and select nothing until asked to.
        runtime::CopyPortableForms(runtime::dispatchTable);
        dispatchState.store(kStateUninitialised, relaxed);
        return kStateUninitialised;
    }

    const uint32_t state = dispatchState.load(relaxed);
    if (state != kStateUninitialised) return state;

    // Leave the uninitialised state before the first slot is written, so a
    // trampoline reached on another thread meanwhile returns at once and calls
    // through whatever its slot holds by then.
    dispatchState.store(kStateBase, relaxed);
    runtime::CopyPortableForms(runtime::dispatchTable);
    runtime::SelectVariants(runtime::dispatchTable);
    return dispatchState.load(relaxed);
}

}  // namespace v3id
