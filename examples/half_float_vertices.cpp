// Packing vertex data into 16-bit floats, half the memory, and measuring
// what it costs in precision.
//
// The vertices of a sphere of radius 2 (position, unit normal, texture
// coordinates: eight floats each) go through Float32To16Array into halves
// and back through Float16To32Array. The 16-bit format keeps 11 significant
// bits: a value from 2^-14 up is off by at most 2^-11 of itself, a smaller
// one by at most 2^-24 (the spacing of the format's denormals). The largest
// magnitude is 131008; the format has no infinity and no NaN, so larger
// values and non-finite ones saturate (keep world positions far below that).
//
// The program prints the largest error of each attribute and checks it
// against those bounds, and that packing the unpacked values again gives the
// same halves. It exits with 1 if not.
#include <cmath>
#include <cstdio>
#include <vector>

#include <v3id/v3id.h>

using namespace v3id;

namespace {

struct Vertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};
constexpr uint32_t kFloatsPerVertex = sizeof(Vertex) / sizeof(float);

constexpr float kPi = 3.14159265f;

std::vector<Vertex> Sphere(float radius, int rings, int segments) {
    std::vector<Vertex> vertices;
    for (int r = 0; r <= rings; ++r) {
        const float v = float(r) / float(rings);
        const float polar = v * kPi;
        for (int s = 0; s <= segments; ++s) {
            const float u = float(s) / float(segments);
            const float azimuth = u * 2 * kPi;
            const Vector3 n = {std::sin(polar) * std::cos(azimuth), std::cos(polar),
                               std::sin(polar) * std::sin(azimuth)};
            vertices.push_back({{radius * n.x, radius * n.y, radius * n.z}, n, {u, v}});
        }
    }
    return vertices;
}

// The most a value may move through the 16-bit format.
double Bound(float x) {
    const double magnitude = std::fabs(double(x));
    return magnitude >= std::ldexp(1.0, -14) ? magnitude * std::ldexp(1.0, -11)
                                             : std::ldexp(1.0, -24);
}

}  // namespace

int main() {
    const std::vector<Vertex> vertices = Sphere(2.0f, 32, 64);
    const uint32_t count = uint32_t(vertices.size()) * kFloatsPerVertex;
    // A Vertex is eight consecutive floats, so the whole buffer converts as
    // one float array.
    const float* floats = &vertices[0].position.x;

    std::vector<Half> packed(count);
    Float32To16Array(packed.data(), floats, count);

    std::vector<float> unpacked(count);
    Float16To32Array(unpacked.data(), packed.data(), count);

    // Largest error per attribute, and whether any value broke its bound.
    const char* const kNames[] = {"position", "normal", "uv"};
    const uint32_t kFirst[] = {0, 3, 6, 8};  // first float of each attribute
    double largest[3] = {0, 0, 0};
    int failures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t component = i % kFloatsPerVertex;
        const int attribute = component < kFirst[1] ? 0 : component < kFirst[2] ? 1 : 2;
        const double error = std::fabs(double(unpacked[i]) - double(floats[i]));
        if (error > largest[attribute]) largest[attribute] = error;
        if (error > Bound(floats[i])) {
            std::printf("value %u: %.9g became %.9g\n", i, floats[i], unpacked[i]);
            ++failures;
        }
    }

    // Every half converts to a float exactly, so packing the unpacked
    // values again must give the very same halves.
    std::vector<Half> repacked(count);
    Float32To16Array(repacked.data(), unpacked.data(), count);
    if (repacked != packed) ++failures;

    std::printf("%zu vertices: %zu bytes as floats, %zu bytes as halves\n", vertices.size(),
                count * sizeof(float), count * sizeof(Half));
    for (int a = 0; a < 3; ++a) std::printf("largest error of %-8s %.3g\n", kNames[a], largest[a]);
    // A unit normal keeps about three decimal digits: fine for lighting.
    if (largest[1] > std::ldexp(1.0, -11)) ++failures;

    std::printf("%s\n", failures == 0 ? "half floats as expected" : "WRONG RESULTS");
    return failures == 0 ? 0 : 1;
}
