// Built with the library as a subproject: a few dispatched calls through
// whatever forms this processor selects must give the results of small
// integers (exactly, except for the division of the coordinate transform,
// which some forms make with a refined estimate).
#include <v3id/v3id.h>

#include <cmath>
#include <cstdio>

int main() {
    using namespace v3id;
    const uint32_t state = DispatchInitialize(1);
    Matrix scale, move, product, inverse;
    MatrixScaling(&scale, 2, 4, 8);
    MatrixTranslation(&move, 1, 2, 3);
    MatrixMultiply(&product, &scale, &move);
    float determinant = 0;
    if (MatrixInverse(&inverse, &determinant, &scale) == nullptr || determinant != 64.0f ||
        product.m[3][2] != 3.0f || product.m[2][2] != 8.0f) {
        std::printf("parent: wrong results in dispatch state %u\n", state);
        return 1;
    }
    Vector3 v{1, 1, 1}, moved;
    Vec3TransformCoord(&moved, &v, &product);
    const auto near = [](float value, float expected) {
        return std::fabs(value - expected) <= 1e-5f * expected;
    };
    if (!near(moved.x, 3.0f) || !near(moved.y, 6.0f) || !near(moved.z, 11.0f)) {
        std::printf("parent: wrong transform in dispatch state %u\n", state);
        return 1;
    }
    std::printf("parent: dispatch state %u\n", state);
    return 0;
}
