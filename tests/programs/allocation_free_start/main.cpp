// The first dispatched call, DebugMute, and a reset followed by a new
// selection allocate nothing but the allocator check's two zero-byte
// requests, although they are the first to read the registry (seeded from
// the environment) and the module list. The values read must still arrive:
// DisablePSGP=1 keeps the processor families out, and the runtime switch
// receives the mute flag.
#include <cstdio>
#include <vector>

#include "platform/os/modules.h"
#include "tests/support/counting_allocator.h"
#include "v3id/v3id.h"

namespace {

uint32_t muteReceived = 0xFFFFFFFF;
void RuntimeSwitch(DWORD mute) { muteReceived = mute; }

int Fail(const char* what, unsigned long long value) {
    std::fprintf(stderr, "allocation-free start: %s (%llu)\n", what, value);
    return 1;
}

}  // namespace

int main() {
    using namespace v3id;
    // A Direct3D runtime in the process, registered before the count starts
    // (registration is the platform's business, not the library's).
    using Generic = void (*)();
    platform::os::RegisterModule(
        "d3d9.dll",
        {{"DebugSetMute", reinterpret_cast<FARPROC>(reinterpret_cast<Generic>(&RuntimeSwitch))}});

    const auto sizedBefore = test::CountedAllocations() - test::CountedZeroByteAllocations();
    const auto zeroBefore = test::CountedZeroByteAllocations();

    Matrix a, b, product;
    MatrixScaling(&a, 2, 3, 4);  // the first dispatched call
    MatrixTranslation(&b, 1, 2, 3);
    MatrixMultiply(&product, &a, &b);
    const uint32_t first = DispatchInitialize(1);
    DebugMute(1);
    DispatchInitialize(0);
    const uint32_t again = DispatchInitialize(1);

    const auto sized =
        test::CountedAllocations() - test::CountedZeroByteAllocations() - sizedBefore;
    const auto zero = test::CountedZeroByteAllocations() - zeroBefore;

    if (sized != 0) return Fail("sized allocations", sized);
    if (zero != 2) return Fail("zero-byte allocations, expected the check's two", zero);
    if (first != kStateBase || again != kStateBase)
        return Fail("DisablePSGP=1 was not read: state", first == kStateBase ? again : first);
    if (muteReceived != 1) return Fail("the runtime switch was not called with 1", muteReceived);
    if (product.m[3][2] != 3.0f || product.m[2][2] != 4.0f) return Fail("wrong product", 0);
    std::puts("allocation-free start: only the allocator check's two zero-byte requests");
    return 0;
}
