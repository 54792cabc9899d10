// Shared by the pipeline kernel tests: every form of a kernel that can run
// here, with the tolerance each promises against the portable form, and the
// transforms the portable skinning composes with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/forms.h"

#if defined(V3ID_X86)
#include "math/cpu/sse/sse_family.h"
#include "platform/os/processor.h"
#endif

namespace v3id::test {

template <runtime::SlotId S>
struct KernelForm {
    std::string name;
    runtime::SlotFunction<S> function;
    bool portable;
};

// The forms the table can hold for slot S, plus the SSE form when this build
// has it and the processor runs it (so it is covered before and after it
// joins its family's list, without running twice).
template <runtime::SlotId S>
std::vector<KernelForm<S>> KernelForms(runtime::SlotFunction<S> sseForm) {
    std::vector<KernelForm<S>> forms;
    bool haveSse = false;
    for (const auto& form : FormsOf<S>()) {
        forms.push_back({form.family, form.function, form.family == "portable"});
        haveSse = haveSse || form.function == sseForm;
    }
#if defined(V3ID_X86)
    if (sseForm && !haveSse &&
        platform::os::Reports(platform::os::cpuid::kSse, platform::os::Processor::Real))
        forms.push_back({"sse", sseForm, false});
#else
    (void)haveSse;
#endif
    return forms;
}

inline std::vector<KernelForm<runtime::SlotId::SkinnedMeshUpdate>> SkinningForms() {
#if defined(V3ID_X86)
    return KernelForms<runtime::SlotId::SkinnedMeshUpdate>(&cpu::sse::SkinnedMeshUpdate);
#else
    return KernelForms<runtime::SlotId::SkinnedMeshUpdate>(nullptr);
#endif
}

inline std::vector<KernelForm<runtime::SlotId::NPatchTessellate>> NPatchForms() {
#if defined(V3ID_X86)
    return KernelForms<runtime::SlotId::NPatchTessellate>(&cpu::sse::NPatchTessellate);
#else
    return KernelForms<runtime::SlotId::NPatchTessellate>(nullptr);
#endif
}

// The single-vector transforms exactly as the portable library computes them
// (w near 1 within 2^-23 is not divided). The portable skinning reaches them
// through the table; the tests put these there so that the kernel's results
// do not depend on which transform forms the processor selection chose.
inline Vector3* ReferenceTransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    const float x = v->x, y = v->y, z = v->z;
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = x * m->m[0][c] + y * m->m[1][c] + z * m->m[2][c] + m->m[3][c];
    const double d = double(r[3]) - 1.0;
    if (!(d >= -0x1p-23 && d <= 0x1p-23)) {
        const float reciprocal = 1.0f / r[3];
        for (int c = 0; c < 3; ++c) r[c] *= reciprocal;
    }
    *out = {r[0], r[1], r[2]};
    return out;
}

inline Vector3* ReferenceTransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = {x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0],
            x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1],
            x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2]};
    return out;
}

// Initialises the table, then holds the given transforms in the two slots the
// skinning uses, restoring what was there on destruction.
class ScopedTransforms {
  public:
    explicit ScopedTransforms(
        runtime::SlotFunction<runtime::SlotId::Vec3TransformCoord> coord = &ReferenceTransformCoord,
        runtime::SlotFunction<runtime::SlotId::Vec3TransformNormal> normal =
            &ReferenceTransformNormal) {
        DispatchInitialize(1);
        savedCoord_ = runtime::LoadSlot(runtime::dispatchTable, kCoord);
        savedNormal_ = runtime::LoadSlot(runtime::dispatchTable, kNormal);
        runtime::StoreSlot(runtime::dispatchTable, kCoord,
                           runtime::Erase<runtime::SlotId::Vec3TransformCoord>(coord));
        runtime::StoreSlot(runtime::dispatchTable, kNormal,
                           runtime::Erase<runtime::SlotId::Vec3TransformNormal>(normal));
    }
    ~ScopedTransforms() {
        runtime::StoreSlot(runtime::dispatchTable, kCoord, savedCoord_);
        runtime::StoreSlot(runtime::dispatchTable, kNormal, savedNormal_);
    }
    ScopedTransforms(const ScopedTransforms&) = delete;
    ScopedTransforms& operator=(const ScopedTransforms&) = delete;

  private:
    static constexpr uint32_t kCoord = static_cast<uint32_t>(runtime::SlotId::Vec3TransformCoord);
    static constexpr uint32_t kNormal = static_cast<uint32_t>(runtime::SlotId::Vec3TransformNormal);
    runtime::GenericFunction savedCoord_;
    runtime::GenericFunction savedNormal_;
};

}  // namespace v3id::test
