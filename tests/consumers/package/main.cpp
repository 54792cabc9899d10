// Uses the installed package from C++17 next to a math/types.h of its own,
// and computes through the dispatch table.
#include <math/types.h>
#include <v3id/v3id.h>

#include <cmath>
#include <cstdio>

// __cplusplus is 201703L only when compiling as C++17. This catches compile options from the
// package that switch the consumer to another standard.
static_assert(__cplusplus == 201703L,
              "the package must not raise the consumer's language standard");
// Only the consumer's own math/types.h defines this macro. If another math/types.h were found
// first, the name would be undeclared and this line would not compile.
static_assert(GAME_MATH_TYPES == 1, "the game's own math/types.h is the one on its path");
#ifdef V3ID_X86
#error "the package must not define macros in its consumers"
#endif

int main() {
    // DispatchInitialize returns kStateUninitialised when the table did not fill. In that case the
    // math calls below cannot be trusted to run.
    const uint32_t state = v3id::DispatchInitialize(1);
    if (state == v3id::kStateUninitialised) {
        std::puts("package: the dispatch table did not initialise");
        return 1;
    }
    const game::Vec3 mine{1.0f, 2.0f, 3.0f};
    const v3id::Vector3 in{mine.x, mine.y, mine.z};
    v3id::Matrix translation;
    v3id::MatrixTranslation(&translation, 10.0f, 20.0f, 30.0f);
    v3id::Vector3 out;
    // Translating (1, 2, 3) by (10, 20, 30) should give (11, 22, 33), within 1e-4 on each axis.
    v3id::Vec3TransformCoord(&out, &in, &translation);
    if (std::fabs(out.x - 11.0f) > 1e-4f || std::fabs(out.y - 22.0f) > 1e-4f ||
        std::fabs(out.z - 33.0f) > 1e-4f) {
        std::printf("package: translated point is (%g, %g, %g), expected (11, 22, 33)\n", out.x,
                    out.y, out.z);
        return 1;
    }
    std::printf("package: dispatch state %u\n", state);
    return 0;
}
