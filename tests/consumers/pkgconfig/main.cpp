// Built with nothing but a compiler line and pkg-config:
//   g++ -std=c++17 main.cpp $(pkg-config --cflags --libs v3id)
#include <v3id/v3id.h>

#include <cmath>
#include <cstdio>

int main() {
    // Normalising (3, 4, 0) gives (0.6, 0.8, 0); its half-float round trip
    // stays within the format's precision.
    const v3id::Vector3 v{3.0f, 4.0f, 0.0f};
    v3id::Vector3 unit;
    v3id::Vec3Normalize(&unit, &v);
    if (std::fabs(unit.x - 0.6f) > 1e-3f || std::fabs(unit.y - 0.8f) > 1e-3f || unit.z != 0.0f) {
        std::printf("pkgconfig: normalised to (%g, %g, %g), expected (0.6, 0.8, 0)\n", unit.x,
                    unit.y, unit.z);
        return 1;
    }
    v3id::Half packed[3];
    float unpacked[3];
    v3id::Float32To16Array(packed, &unit.x, 3);
    v3id::Float16To32Array(unpacked, packed, 3);
    if (std::fabs(unpacked[0] - unit.x) > 1e-3f || std::fabs(unpacked[1] - unit.y) > 1e-3f) {
        std::printf("pkgconfig: half round trip gave (%g, %g)\n", unpacked[0], unpacked[1]);
        return 1;
    }
    std::printf("pkgconfig: dispatch state %u\n", v3id::DispatchInitialize(1));
    return 0;
}
