// AvxForms() and AvxF16cForms(): the forms installed over the SSE-class
// family the selection chose, when the processor has AVX and the operating
// system saves the YMM state.
#include "math/cpu/avx/avx_forms.h"

#include "math/cpu/avx/half_f16c.h"
#include "math/cpu/families.h"

namespace v3id::cpu {

// Function-local lists, as in the other families: a selection run from
// another file's static initialiser must not find a list still unfilled.
std::span<const runtime::FormEntry> AvxForms() {
    static const runtime::FormEntry forms[] = {
        V3ID_FORM(Vec2TransformArray, &avx::Vec2TransformArray),
        V3ID_FORM(Vec2TransformCoordArray, &avx::Vec2TransformCoordArray),
        V3ID_FORM(Vec2TransformNormalArray, &avx::Vec2TransformNormalArray),
        V3ID_FORM(Vec3TransformArray, &avx::Vec3TransformArray),
        V3ID_FORM(Vec3TransformCoordArray, &avx::Vec3TransformCoordArray),
        V3ID_FORM(Vec3TransformNormalArray, &avx::Vec3TransformNormalArray),
        V3ID_FORM(Vec4TransformArray, &avx::Vec4TransformArray),
        V3ID_FORM(PlaneTransformArray, &avx::PlaneTransformArray),
        V3ID_FORM(MatrixMultiply, &avx::MatrixMultiply),
        V3ID_FORM(MatrixMultiplyTranspose, &avx::MatrixMultiplyTranspose),
    };
    return forms;
}

// The forms that also need F16C; installed after AvxForms() when the
// processor has it.
std::span<const runtime::FormEntry> AvxF16cForms() {
    static const runtime::FormEntry forms[] = {
        V3ID_FORM(Float16To32Array, &avx::Float16To32Array),
        V3ID_FORM(Float32To16Array, &avx::Float32To16Array),
    };
    return forms;
}

}  // namespace v3id::cpu
