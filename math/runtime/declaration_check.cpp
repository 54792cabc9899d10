// The public headers declare the dispatched operations by hand, so that a
// reader (and an editor) sees each one with its contract. The slot list stays
// the one source of the table: this file proves at compile time that every
// hand-written declaration has exactly its slot's type. A parameter or result
// that drifts from the list makes &v3id::Name either of another type or an
// ambiguous overload set, and the build stops here.
#include <type_traits>

#include "math/runtime/slot_list.h"
#include "v3id/v3id.h"

namespace v3id {

#define V3ID_CHECK_DECLARATION(index, Name, Result, Params, Args)          \
    static_assert(std::is_same_v<decltype(&v3id::Name), Result(*) Params>, \
                  "the declaration of " #Name " differs from slot " #index);
V3ID_DISPATCH_SLOTS(V3ID_CHECK_DECLARATION)
#undef V3ID_CHECK_DECLARATION

}  // namespace v3id
