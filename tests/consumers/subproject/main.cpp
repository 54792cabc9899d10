// The parent's program: C++17, the library's public headers only, no macro
// of the library's own build.
#include <v3id/v3id.h>

#include <cmath>
#include <cstdio>

static_assert(__cplusplus == 201703L, "the library must not raise the parent's language standard");
#if __has_include("math/runtime/dispatch.h")
#error "the library's internal headers must stay out of the parent's reach"
#endif
#ifdef V3ID_X86
#error "the library must not define macros in the parent's code"
#endif

int main() {
    // A quarter turn about Z takes X to Y.
    v3id::Matrix rotation;
    v3id::MatrixRotationZ(&rotation, 1.5707963f);
    const v3id::Vector3 x{1.0f, 0.0f, 0.0f};
    v3id::Vector3 turned;
    v3id::Vec3TransformNormal(&turned, &x, &rotation);
    if (std::fabs(turned.x) > 1e-4f || std::fabs(turned.y - 1.0f) > 1e-4f ||
        std::fabs(turned.z) > 1e-4f) {
        std::printf("subproject: X turned to (%g, %g, %g), expected (0, 1, 0)\n", turned.x,
                    turned.y, turned.z);
        return 1;
    }
    std::printf("subproject: dispatch state %u\n", v3id::DispatchInitialize(1));
    return 0;
}
