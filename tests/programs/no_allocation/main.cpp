// No operation allocates. The global allocation operators are replaced by
// counting ones; every public operation is called with valid arguments, once
// through the table as initialised, once with the portable forms, and once
// with each processor family this machine runs installed over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "v3id/v3id.h"
#include "tests/support/counting_allocator.h"

namespace v3id {
namespace {

// Every integer argument is 16: a count of 16 elements, a stride of 16 bytes
// (room for the largest record), 16 direction vectors, a copy offset equal
// to the stride, 16 floats per N-patch vertex. The buffers hold far more than
// any call reaches.
constexpr uint32_t kInteger = 16;
constexpr size_t kBytes = 1 << 16;

struct Buffers {
    alignas(16) unsigned char in[kBytes];
    alignas(16) unsigned char out[kBytes];
    alignas(16) unsigned char directions[kBytes];
    alignas(16) float scalars[kBytes / sizeof(float)];  // float outputs (determinant, angle, ...)
    const Vector3* sourceDirections[kInteger];
    Vector3* destinationDirections[kInteger];
    Matrix matrices[4];
    D3DVIEWPORT9 viewport{0, 0, 640, 480, 0.0f, 1.0f};

    Buffers() {
        // Inputs: small positive floats; as an influence stream, one bone 0
        // with weight 1 (the value 1.0) and a terminator, vertex after vertex.
        auto* f = reinterpret_cast<float*>(in);
        for (size_t i = 0; i < kBytes / sizeof(float); ++i) f[i] = i % 2 == 0 ? 1.0f : -1.0f;
        for (Matrix& m : matrices) {
            MatrixIdentity(&m);
            m.m[3][0] = 1.0f;
            m.m[0][1] = 0.25f;
        }
    }
};
Buffers* buffers = nullptr;

// One argument of each parameter type; inputs and outputs point at
// different storage.
template <typename T>
T Provide() {
    using std::is_same_v;
    if constexpr (is_same_v<T, float>) {
        return 0.5f;
    } else if constexpr (is_same_v<T, uint32_t>) {
        return kInteger;
    } else if constexpr (is_same_v<T, int32_t>) {
        return 1;
    } else if constexpr (is_same_v<T, float*>) {
        return buffers->scalars;
    } else if constexpr (is_same_v<T, const Matrix*>) {
        return buffers->matrices;
    } else if constexpr (is_same_v<T, const D3DVIEWPORT9*>) {
        return &buffers->viewport;
    } else if constexpr (is_same_v<T, const Vector3**>) {
        // Fresh for every call: the operation advances them.
        for (uint32_t j = 0; j < kInteger; ++j)
            buffers->sourceDirections[j] = reinterpret_cast<const Vector3*>(buffers->in + 12 * j);
        return buffers->sourceDirections;
    } else if constexpr (is_same_v<T, Vector3**>) {
        for (uint32_t j = 0; j < kInteger; ++j)
            buffers->destinationDirections[j] =
                reinterpret_cast<Vector3*>(buffers->directions + 12 * j);
        return buffers->destinationDirections;
    } else if constexpr (std::is_const_v<std::remove_pointer_t<T>>) {
        return reinterpret_cast<T>(buffers->in);
    } else {
        return reinterpret_cast<T>(buffers->out);
    }
}

template <typename R, typename... P>
void CallWithArguments(R (*function)(P...)) {
    function(Provide<P>()...);
}

// Every dispatched operation through its public entry.
void CallEveryPublicEntry() {
#define V3ID_CALL_ENTRY(index, Name, Result, Params, Args) CallWithArguments(&v3id::Name);
    V3ID_DISPATCH_SLOTS(V3ID_CALL_ENTRY)
#undef V3ID_CALL_ENTRY
}

void CallEveryPlainOperation() {
    Matrix m;
    const Vector3 eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
    MatrixIdentity(&m);
    MatrixLookAtLH(&m, &eye, &at, &up);
    MatrixLookAtRH(&m, &eye, &at, &up);
    MatrixPerspectiveLH(&m, 2, 1.5f, 1, 100);
    MatrixPerspectiveRH(&m, 2, 1.5f, 1, 100);
    MatrixPerspectiveFovLH(&m, 0.8f, 1.33f, 1, 100);
    MatrixPerspectiveFovRH(&m, 0.8f, 1.33f, 1, 100);
    MatrixPerspectiveOffCenterLH(&m, -1, 1, -1, 1, 1, 100);
    MatrixPerspectiveOffCenterRH(&m, -1, 1, -1, 1, 1, 100);
    MatrixOrthoLH(&m, 2, 2, 1, 100);
    MatrixOrthoRH(&m, 2, 2, 1, 100);
    MatrixOrthoOffCenterLH(&m, -1, 1, -1, 1, 1, 100);
    MatrixOrthoOffCenterRH(&m, -1, 1, -1, 1, 1, 100);
    const Color c{0.2f, 0.4f, 0.6f, 1.0f};
    Color adjusted;
    ColorAdjustSaturation(&adjusted, &c, 0.5f);
    ColorAdjustContrast(&adjusted, &c, 1.5f);
    const Vector3 p{1.5f, 2.5f, -3.5f};
    volatile float sink = FresnelTerm(0.5f, 1.33f) + PerlinNoise(&p);
    (void)sink;
    DebugMute(1);
    DebugMute(0);
    DispatchInitialize(1);
}

class NoAllocation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        buffers = new Buffers;
        DispatchInitialize(1);      // the allocator check allocates here, once
        CallEveryPlainOperation();  // first calls may look things up once
    }
    static void TearDownTestSuite() {
        delete buffers;
        buffers = nullptr;
    }
    template <typename F>
    static std::uint64_t AllocationsOf(F calls) {
        const std::uint64_t before = test::CountedAllocations();
        calls();
        return test::CountedAllocations() - before;
    }
};

Matrix* AllocatingProbe(Matrix* out, const Matrix*, const Matrix*) {
    int* volatile kept = new int(1);  // volatile: the pair may not be elided
    delete kept;
    return out;
}

// The harness itself: a form that allocates is seen (once per call of the
// product, which several composite operations make too).
TEST_F(NoAllocation, CountsAnAllocatingForm) {
    runtime::StoreSlot(runtime::dispatchTable,
                       static_cast<uint32_t>(runtime::SlotId::MatrixMultiply),
                       runtime::Erase<runtime::SlotId::MatrixMultiply>(&AllocatingProbe));
    EXPECT_GT(AllocationsOf(CallEveryPublicEntry), 0u);
    DispatchInitialize(0);
    DispatchInitialize(1);
}

TEST_F(NoAllocation, SelectedFormsAllocateNothing) {
    EXPECT_EQ(AllocationsOf(CallEveryPublicEntry), 0u);
}

TEST_F(NoAllocation, PlainOperationsAllocateNothing) {
    EXPECT_EQ(AllocationsOf(CallEveryPlainOperation), 0u);
}

TEST_F(NoAllocation, PortableFormsAllocateNothing) {
    runtime::CopyPortableForms(runtime::dispatchTable);
    EXPECT_EQ(AllocationsOf(CallEveryPublicEntry), 0u);
}

TEST_F(NoAllocation, EveryFamilyAllocatesNothing) {
    for (const runtime::Family& family : runtime::CompiledFamilies()) {
        if (!family.canRunHere()) continue;
        runtime::CopyPortableForms(runtime::dispatchTable);
        runtime::InstallForms(runtime::dispatchTable, family.forms());
        EXPECT_EQ(AllocationsOf(CallEveryPublicEntry), 0u) << family.name;
    }
}

}  // namespace
}  // namespace v3id
