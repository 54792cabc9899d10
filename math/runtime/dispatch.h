// The dispatch table behind the public entries, and the pieces that fill it.
// Library-internal: tests and the processor families include it, callers of
// the library do not need it.
#pragma once

#include <atomic>
#include <cstdint>

#include "math/runtime/slot_list.h"
#include "v3id/types.h"

namespace v3id {

// The portable form of every dispatched operation, one per slot. Each lives
// with its subsystem (math/matrix, math/vector, ...). A portable form that is
// built from another operation calls the public entry (v3id::Name), never
// the portable sibling, so that it uses whatever form the table holds.
namespace portable {
#define V3ID_DECLARE_PORTABLE_FORM(index, Name, Result, Params, Args) Result Name Params;
V3ID_DISPATCH_SLOTS(V3ID_DECLARE_PORTABLE_FORM)
#undef V3ID_DECLARE_PORTABLE_FORM
}  // namespace portable

namespace runtime {

enum class SlotId : uint32_t {
#define V3ID_SLOT_ID(index, Name, Result, Params, Args) Name = index,
    V3ID_DISPATCH_SLOTS(V3ID_SLOT_ID)
#undef V3ID_SLOT_ID
};

inline constexpr uint32_t kSlotCount = V3ID_SLOT_COUNT;

// The function-pointer type of each slot.
template <SlotId S>
struct SlotTraits;
#define V3ID_SLOT_TRAITS(index, Name, Result, Params, Args) \
    template <>                                             \
    struct SlotTraits<SlotId::Name> {                       \
        using Function = Result(*) Params;                  \
    };
V3ID_DISPATCH_SLOTS(V3ID_SLOT_TRAITS)
#undef V3ID_SLOT_TRAITS

template <SlotId S>
using SlotFunction = typename SlotTraits<S>::Function;

// A slot's function with its type erased, for code that handles slots by index.
using GenericFunction = void (*)();

// One word per slot, read and written with relaxed atomics: a thread that
// calls while another fills the table sees the old or the new word, both of
// which compute the operation.
struct DispatchTable {
#define V3ID_TABLE_MEMBER(index, Name, Result, Params, Args) std::atomic<Result(*) Params> Name;
    V3ID_DISPATCH_SLOTS(V3ID_TABLE_MEMBER)
#undef V3ID_TABLE_MEMBER
};

struct PortableTable {
#define V3ID_PORTABLE_MEMBER(index, Name, Result, Params, Args) Result(*Name) Params;
    V3ID_DISPATCH_SLOTS(V3ID_PORTABLE_MEMBER)
#undef V3ID_PORTABLE_MEMBER
};

// The process-wide table and state word. At program start every slot holds
// its InitTrampoline and the state is kStateUninitialised.
extern DispatchTable dispatchTable;
extern std::atomic<uint32_t> dispatchState;

// The portable form of every slot; the source of every copy into the table.
extern const PortableTable PortableDispatchTable;

const char* SlotName(uint32_t slot);
GenericFunction LoadSlot(const DispatchTable& table, uint32_t slot);
GenericFunction PortableSlot(uint32_t slot);
void StoreSlot(DispatchTable& table, uint32_t slot, GenericFunction function);
void CopyPortableForms(DispatchTable& table);

template <SlotId S>
SlotFunction<S> LoadSlot(const DispatchTable& table) {
    return reinterpret_cast<SlotFunction<S>>(LoadSlot(table, static_cast<uint32_t>(S)));
}

template <SlotId S>
GenericFunction Erase(SlotFunction<S> function) {
    return reinterpret_cast<GenericFunction>(function);
}

// Seams of DispatchInitialize, each defined in its own file of this folder.
void AllocatorConformanceCheck();
void SelectVariants(DispatchTable& table);

}  // namespace runtime
}  // namespace v3id
