// Three-dimensional gradient noise on the integer lattice, blended with the
// cubic fade 3f^2 - 2f^3. Not dispatched; reads only constant tables.
#include <cmath>
#include <cstdint>
#include <limits>

#include "math/plane_color/noise_tables.h"
#include "v3id/v3id.h"

namespace v3id {

namespace noise {

namespace {

// Sixteen entries a row.
// clang-format off
constexpr int32_t kPermutationBase[256] = {
      0,   1, 109,   3, 175,   5,  24,   7, 178, 236,  37, 240, 149,  13, 152,  15,
     17, 198, 190,  22, 225, 130,  19,  23, 195,  25,  74,  27,  85,  29,  66,  31,
    191,  33, 188, 254,  14, 166, 233, 120, 235,  41,  28, 144,  40,  45,  21,  47,
    205, 248,   8, 110, 163,  53, 105,  55, 154,  57,  71,  59, 244, 212,  16, 174,
    177,  65, 183, 156,  84,  69, 185, 168, 119,  88,  11, 158,  96, 170,  62,  79,
    121,  81,  67,  83, 199, 160, 136,  87, 210, 134,  36,  91, 242,  93, 161, 164,
     18, 232, 241, 216,  56, 101,  51, 103, 189,  54, 138, 107, 252, 202, 102, 111,
    122, 113,  48, 115,  72, 228,  58, 226,  39, 184,  89, 123, 135, 125, 100, 127,
     82, 129,  46, 131, 157, 133, 148, 196, 181, 137, 108, 139, 237, 141,  90, 143,
     43, 145, 187, 147, 142,  12, 238, 192, 180, 153,  75, 155, 176, 132, 222, 186,
     42,  94, 116, 230,  95, 165, 194, 167, 118, 169,  77, 171,  80, 173,  63,   4,
    128,  64, 140,  60, 112,  86, 124,  30,  34,  70, 159, 146, 224, 104,  10,  32,
    151, 193,  76, 246, 182, 197,  78, 206,  44, 201,   2, 203, 249, 150, 250, 207,
    234, 209,  73, 211,  61, 213, 251, 215,  99, 217,  26, 219,  50, 221, 126, 223,
    172, 208, 106, 227, 117, 229,  52, 231,  97,  38,  20, 200,   9, 220, 114, 239,
    218,  98,   6, 243, 179, 245,  92, 247,  49, 204,  68, 214, 162,   0,  35, 255,
};
// clang-format on

constexpr Gradient kGradientBase[256] = {
#include "math/plane_color/noise_gradients.inc"
};

// Entries 256-513 repeat entries 0-257.
template <typename T>
constexpr std::array<T, kTableSize> Repeated(const T (&base)[256]) {
    std::array<T, kTableSize> table{};
    for (int i = 0; i < kTableSize; ++i) table[i] = base[i & 255];
    return table;
}

}  // namespace

constexpr std::array<int32_t, kTableSize> kPermutation = Repeated(kPermutationBase);
constexpr std::array<Gradient, kTableSize> kGradients = Repeated(kGradientBase);

}  // namespace noise

namespace {

// One coordinate's place on the lattice: the cell and the next one (0-255),
// the fraction inside the cell and its fade.
struct Axis {
    int cell, next;
    double fraction, fade;
};

Axis Locate(float coordinate) {
    // Kept in double: the offset must not cost the fraction its precision.
    double t = double(coordinate) + 10000.0;
    // The noise is meant for t in [0, 2^31), where the 32-bit truncation
    // below is what defines it. Further out a float->int conversion would be
    // undefined, so a finite t is first reduced modulo 256 -- exact, and the
    // same cell and fraction an unbounded integer part would give, since the
    // noise repeats every 256 cells. An infinite or NaN t has no cell at all:
    // its fraction is NaN, so the noise there is NaN.
    if (!(std::fabs(t) < 2147483648.0)) {
        if (!std::isfinite(t))
            return {0, 1, std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::quiet_NaN()};
        t = std::fmod(t, 256.0);
    }
    const int32_t i = static_cast<int32_t>(t);  // toward zero
    const double f = t - i;
    const int cell = i & 255;
    return {cell, (cell + 1) & 255, f, f * f * (3.0 - 2.0 * f)};
}

double Contribution(int index, double dx, double dy, double dz) {
    const noise::Gradient& g = noise::kGradients[index];
    return g.x * dx + g.y * dy + g.z * dz;
}

double Lerp(double t, double a, double b) { return a + t * (b - a); }

}  // namespace

// 0 at every lattice point, period 256 along each axis, continuous with a
// continuous gradient while every coordinate stays above -10000. Any input is
// safe: see Locate for coordinates beyond that range.
float PerlinNoise(const Vector3* p) {
    const Axis x = Locate(p->x), y = Locate(p->y), z = Locate(p->z);
    const auto& perm = noise::kPermutation;
    const int a = perm[x.cell], b = perm[x.next];
    const int aa = perm[a + y.cell], ba = perm[b + y.cell];
    const int ab = perm[a + y.next], bb = perm[b + y.next];
    const double fx = x.fraction, fy = y.fraction, fz = z.fraction;

    const double d000 = Contribution(aa + z.cell, fx, fy, fz);
    const double d100 = Contribution(ba + z.cell, fx - 1, fy, fz);
    const double d010 = Contribution(ab + z.cell, fx, fy - 1, fz);
    const double d110 = Contribution(bb + z.cell, fx - 1, fy - 1, fz);
    const double d001 = Contribution(aa + z.next, fx, fy, fz - 1);
    const double d101 = Contribution(ba + z.next, fx - 1, fy, fz - 1);
    const double d011 = Contribution(ab + z.next, fx, fy - 1, fz - 1);
    const double d111 = Contribution(bb + z.next, fx - 1, fy - 1, fz - 1);

    const double u = x.fade, v = y.fade, w = z.fade;
    const double n = Lerp(w, Lerp(v, Lerp(u, d000, d100), Lerp(u, d010, d110)),
                          Lerp(v, Lerp(u, d001, d101), Lerp(u, d011, d111)));
    return static_cast<float>(1.5 * n);
}

}  // namespace v3id
