// Holds a function in one slot of the live dispatch table for a scope. The
// table is initialised first, so that its initialisation cannot overwrite the
// function; what the slot held before comes back on destruction.
#pragma once

#include <cstdint>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::test {

template <runtime::SlotId S>
class ScopedSlot {
  public:
    explicit ScopedSlot(runtime::SlotFunction<S> function) {
        DispatchInitialize(1);
        saved_ = runtime::LoadSlot(runtime::dispatchTable, kSlot);
        runtime::StoreSlot(runtime::dispatchTable, kSlot, runtime::Erase<S>(function));
    }
    ~ScopedSlot() { runtime::StoreSlot(runtime::dispatchTable, kSlot, saved_); }
    ScopedSlot(const ScopedSlot&) = delete;
    ScopedSlot& operator=(const ScopedSlot&) = delete;

  private:
    static constexpr uint32_t kSlot = static_cast<uint32_t>(S);
    runtime::GenericFunction saved_;
};

}  // namespace v3id::test
