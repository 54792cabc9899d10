#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "math/plane_color/noise_tables.h"
#include "v3id/v3id.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using noise::kGradients;
using noise::kPermutation;
using noise::kTableSize;

float Noise(float x, float y, float z) {
    const Vector3 p{x, y, z};
    return PerlinNoise(&p);
}

// ---- The tables ------------------------------------------------------------

TEST(NoiseTables, PermutationHoldsBytesAndRepeatsItsStart) {
    ASSERT_EQ(kTableSize, 514);
    std::array<int, 256> seen{};
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(kPermutation[i], 0);
        ASSERT_LE(kPermutation[i], 255);
        ++seen[kPermutation[i]];
    }
    for (int i = 256; i < kTableSize; ++i) EXPECT_EQ(kPermutation[i], kPermutation[i - 256]) << i;
    // Not a strict permutation: 253 never occurs, 0 occurs at entries 0 and 253.
    EXPECT_EQ(seen[253], 0);
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(kPermutation[0], 0);
    EXPECT_EQ(kPermutation[253], 0);
    for (int v = 1; v < 256; ++v) {
        if (v != 253) {
            EXPECT_EQ(seen[v], 1) << v;
        }
    }
    // A few rows from different parts of the table.
    const int starts[][4] = {{0, 0, 1, 109},    {35, 254, 14, 166}, {127, 127, 82, 129},
                             {175, 4, 128, 64}, {200, 44, 201, 2},  {252, 162, 0, 35}};
    for (const auto& s : starts)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(kPermutation[s[0] + k], s[1 + k]) << s[0] + k;
    EXPECT_EQ(kPermutation[255], 255);
    EXPECT_EQ(kPermutation[511], 255);
    EXPECT_EQ(kPermutation[512], 0);
    EXPECT_EQ(kPermutation[513], 1);
}

TEST(NoiseTables, GradientsStartWithTheFixedRowsAndRepeat) {
    const float fixed[4][3] = {{0.761481f, -0.178833f, 0.623030f},
                               {-0.340531f, -0.664845f, 0.664845f},
                               {-0.079363f, 0.989390f, -0.121690f},
                               {-0.264218f, 0.428462f, -0.864065f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(test::Bits(kGradients[i].x), test::Bits(fixed[i][0])) << i;
        EXPECT_EQ(test::Bits(kGradients[i].y), test::Bits(fixed[i][1])) << i;
        EXPECT_EQ(test::Bits(kGradients[i].z), test::Bits(fixed[i][2])) << i;
    }
    for (int i = 256; i < kTableSize; ++i) {
        EXPECT_EQ(test::Bits(kGradients[i].x), test::Bits(kGradients[i - 256].x)) << i;
        EXPECT_EQ(test::Bits(kGradients[i].y), test::Bits(kGradients[i - 256].y)) << i;
        EXPECT_EQ(test::Bits(kGradients[i].z), test::Bits(kGradients[i - 256].z)) << i;
    }
}

// The float nearest some six-decimal number: printing it with six decimals
// and reading that back gives the same float.
bool IsSixDecimal(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(f));
    return std::strtof(text, nullptr) == f;
}

TEST(NoiseTables, GradientsAreUnitSixDecimalAndSpreadOverEveryOctant) {
    std::array<int, 8> octants{};
    for (int i = 0; i < 256; ++i) {
        const auto& g = kGradients[i];
        const double length = std::sqrt(double(g.x) * g.x + double(g.y) * g.y + double(g.z) * g.z);
        EXPECT_NEAR(length, 1.0, 1e-6) << i;
        EXPECT_TRUE(IsSixDecimal(g.x) && IsSixDecimal(g.y) && IsSixDecimal(g.z)) << i;
        ++octants[(g.x < 0 ? 1 : 0) | (g.y < 0 ? 2 : 0) | (g.z < 0 ? 4 : 0)];
    }
    for (int o = 0; o < 8; ++o) {
        EXPECT_GE(octants[o], 26) << "octant " << o;
        EXPECT_LE(octants[o], 37) << "octant " << o;
    }
    // Every direction has a gradient nearby: no hole in the sphere.
    for (int k = 0; k < 500; ++k) {
        // Fibonacci-sphere probes, evenly spread.
        const double z = 1 - (2 * k + 1) / 500.0, r = std::sqrt(1 - z * z);
        const double phi = k * 2.399963229728653;
        const double px = r * std::cos(phi), py = r * std::sin(phi);
        double best = -1;
        for (int i = 0; i < 256; ++i)
            best =
                std::fmax(best, px * kGradients[i].x + py * kGradients[i].y + z * kGradients[i].z);
        EXPECT_GT(best, std::cos(0.35)) << "probe " << k;  // within 20 degrees
    }
}

// ---- PerlinNoise -----------------------------------------------------------

// Written from the definition: hash the cell corners, dot each corner's
// gradient with the offset from that corner, blend with the cubic fade.
double ReferenceNoise(double x, double y, double z) {
    double f[3];
    int cell[3];
    const double p[3] = {x + 10000.0, y + 10000.0, z + 10000.0};
    for (int a = 0; a < 3; ++a) {
        const double whole = std::trunc(p[a]);
        f[a] = p[a] - whole;
        cell[a] = static_cast<int>(std::fmod(whole, 256.0));
    }
    auto corner = [&](int i, int j, int k) {
        const int hashed = kPermutation[(cell[0] + i) & 255];
        const int row = kPermutation[hashed + ((cell[1] + j) & 255)] + ((cell[2] + k) & 255);
        const auto& g = kGradients[row];
        return g.x * (f[0] - i) + g.y * (f[1] - j) + g.z * (f[2] - k);
    };
    auto fade = [](double t) { return t * t * (3 - 2 * t); };
    double sum = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const double weight = (i ? fade(f[0]) : 1 - fade(f[0])) *
                                      (j ? fade(f[1]) : 1 - fade(f[1])) *
                                      (k ? fade(f[2]) : 1 - fade(f[2]));
                sum += weight * corner(i, j, k);
            }
    return 1.5 * sum;
}

TEST(PerlinNoise, IsZeroAtEveryLatticePoint) {
    const float points[][3] = {
        {0, 0, 0}, {1, 2, 3}, {-7, 5, 100}, {255, -255, 4096}, {-9999, 123456, 7}};
    for (const auto& p : points) EXPECT_EQ(Noise(p[0], p[1], p[2]), 0.0f) << p[0] << " " << p[1];
}

TEST(PerlinNoise, AtACellCentreIsTheMeanOfTheCornerContributions) {
    // All fades are 0.5 at (0.5, 0.5, 0.5), in the cell of lattice 10000.
    const int x = 10000 & 255, y = x, z = x;
    double sum = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const int a = kPermutation[(x + i) & 255];
                const auto& g = kGradients[kPermutation[a + ((y + j) & 255)] + ((z + k) & 255)];
                sum += g.x * (0.5 - i) + g.y * (0.5 - j) + g.z * (0.5 - k);
            }
    EXPECT_TRUE(test::NearUlps(Noise(0.5f, 0.5f, 0.5f), float(1.5 * sum / 8), 1));
}

TEST(PerlinNoise, MatchesTheReferenceEverywhereInRange) {
    // Sample points drawn in float arithmetic throughout, so the reference
    // sees exactly the floats the function does.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * 0x1p-24f;
    };
    for (int n = 0; n < 2000; ++n) {
        const float x = next() * 600 - 300, y = next() * 40 - 20, z = next() * 2e5f - 9000;
        EXPECT_TRUE(test::NearUlpsOrAbs(Noise(x, y, z), float(ReferenceNoise(x, y, z)), 2, 1e-7f))
            << x << " " << y << " " << z;
    }
}

TEST(PerlinNoise, RepeatsEvery256AlongEachAxis) {
    // Fractions with few bits, so that moving by 256 keeps them exact.
    const float points[][3] = {
        {0.375f, 0.6875f, 0.125f}, {-5.25f, 12.5f, 3.75f}, {100.125f, -0.5f, 9.0625f}};
    for (const auto& p : points) {
        const float v = Noise(p[0], p[1], p[2]);
        EXPECT_NE(v, 0.0f);
        EXPECT_EQ(Noise(p[0] + 256, p[1], p[2]), v);
        EXPECT_EQ(Noise(p[0], p[1] - 512, p[2]), v);
        EXPECT_EQ(Noise(p[0], p[1], p[2] + 1024), v);
    }
}

TEST(PerlinNoise, IsContinuousAcrossCellFaces) {
    // Just either side of a lattice plane the values nearly agree, and so
    // do the slopes.
    for (float face : {1.0f, 17.0f, -3.0f, 200.0f}) {
        const float below = std::nextafter(face, -1e9f), above = std::nextafter(face, 1e9f);
        const float h = 1.0f / 1024;
        // The noise's slope stays below 4: the values may differ by no more
        // than the gap between the two samples allows.
        EXPECT_NEAR(Noise(0.3f, below, 0.6f), Noise(0.3f, above, 0.6f), 4 * (above - below))
            << face;
        const double slopeBelow = (Noise(0.3f, face, 0.6f) - Noise(0.3f, face - h, 0.6f)) / h;
        const double slopeAbove = (Noise(0.3f, face + h, 0.6f) - Noise(0.3f, face, 0.6f)) / h;
        EXPECT_NEAR(slopeBelow, slopeAbove, 0.05) << face;
    }
}

TEST(PerlinNoise, OutsideItsRangeTheValueIsDefined) {
    // Beyond the 32-bit range of the integer part the lattice still repeats
    // every 256 cells, as if the integer part were taken without limit; the
    // conversion never leaves its defined range.
    const float far[] = {3e9f, -3e9f, 1e20f, -1e20f, 3.4e38f, -3.4e38f, 4294967296.0f + 65536};
    for (float x : far) {
        const double reduced = std::fmod(double(x) + 10000.0, 256.0) - 10000.0;
        EXPECT_EQ(Noise(x, 0.3f, 0.7f), Noise(float(reduced), 0.3f, 0.7f)) << x;
        EXPECT_TRUE(std::isfinite(Noise(0.25f, x, -0.5f))) << x;
    }
    // Infinite or NaN coordinates have no cell: the value is NaN.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(Noise(bad, 0.5f, 0.5f)));
        EXPECT_TRUE(std::isnan(Noise(0.5f, bad, 0.5f)));
        EXPECT_TRUE(std::isnan(Noise(0.5f, 0.5f, bad)));
    }
    // Below -10000 (still in the 32-bit range) the fraction turns negative:
    // the value loses continuity but stays finite.
    EXPECT_TRUE(std::isfinite(Noise(-20000.3f, 1.5f, 2.5f)));
    EXPECT_TRUE(std::isfinite(Noise(-2147483648.0f, 1.5f, 2.5f)));
}

}  // namespace
}  // namespace v3id
