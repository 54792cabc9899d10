// NPatchTessellate over vertex sizes from 3 to well beyond 68, any sample
// list (inside the triangle, on its corners and edges, far outside it, any
// bit pattern), unit and other normals. Every form is compared with the
// exact patch; the corners, normals and samples are read from buffers of
// exactly their size and the output goes to a buffer of exactly sample count
// times vertex size floats.
#include <array>
#include <cmath>

#include "fuzz/fuzz_support.h"

namespace v3id::fuzz {
namespace {

using runtime::SlotId;

// A control point: exact value, the magnitudes of its terms, the floor of
// each component and the peak of every intermediate behind it (one number:
// the dot product g is shared by the three components, and an infinite g
// times a zero normal component is NaN).
struct Point {
    double value[3];
    double magnitude[3];
    double floor[3] = {0, 0, 0};
    double peak = 0.0;
};

// b + s * ((a - b) - ((a - b) . n) n), and the magnitudes of its terms.
Point TangentPlaneControlPoint(const double a[3], const double b[3], const double n[3]) {
    const double s = 1.0 / 3.0;
    double d[3], size[3], g = 0.0, gSize = 0.0;
    for (int k = 0; k < 3; ++k) {
        d[k] = a[k] - b[k];
        size[k] = std::fabs(a[k]) + std::fabs(b[k]);
        g += d[k] * n[k];
        gSize += size[k] * std::fabs(n[k]);
    }
    Point p;
    p.peak = gSize;
    for (int k = 0; k < 3; ++k) {
        p.value[k] = b[k] + s * (d[k] - g * n[k]);
        p.magnitude[k] = std::fabs(b[k]) + s * (size[k] + gSize * std::fabs(n[k]));
        // g: three products and two sums; g * n, the difference, the scaling
        // and the sum: one each.
        p.floor[k] = 5.0 * kUnderflow * std::fabs(n[k]) + 4.0 * kUnderflow;
        p.peak = std::max({p.peak, size[k] + gSize * std::fabs(n[k]), p.magnitude[k]});
    }
    return p;
}

}  // namespace
}  // namespace v3id::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace v3id::fuzz;
    using v3id::Vector2;
    using v3id::Vector3;
    using v3id::runtime::SlotId;
    Input input(data, size);

    const uint8_t sizeKind = input.Byte();
    const uint32_t vertexSize = sizeKind < 200 ? 3 + sizeKind % 66        // 3 to 68
                                               : 69 + input.Byte() % 72;  // beyond 68
    const uint32_t sampleCount = input.Byte() % 24;

    const bool unitNormals = input.Byte() % 4 != 0;
    std::vector<Vector3> normals(3);
    for (Vector3& n : normals) {
        if (unitNormals) {
            n = {input.Bounded(1.0f), input.Bounded(1.0f), input.Bounded(1.0f)};
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (length > 1e-3f) n = {n.x / length, n.y / length, n.z / length};
        } else {
            n = {input.Float(), input.Float(), input.Float()};
        }
    }
    std::vector<std::vector<float>> corners(3, std::vector<float>(vertexSize));
    for (auto& corner : corners)
        for (float& f : corner) f = input.Float();
    std::vector<Vector2> samples(sampleCount);
    for (Vector2& s : samples) {
        const uint8_t kind = input.Byte() % 8;
        if (kind < 5) {  // inside the triangle
            const float u = float(input.U16() % 1025) / 1024.0f;
            const float v = float(input.U16() % 1025) / 1024.0f * (1.0f - u);
            s = {u, v};
        } else if (kind == 5) {  // a corner or an edge midpoint
            const Vector2 special[] = {{0, 1}, {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 0.5f}, {0.5f, 0}};
            s = special[input.Byte() % 6];
        } else if (kind == 6) {  // outside, moderately
            s = {input.Bounded(4.0f), input.Bounded(4.0f)};
        } else {
            s = {input.Float(), input.Float()};
        }
    }

    // The exact patch.
    double p[3][3], n[3][3];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
            p[c][k] = corners[c][k];
            n[c][k] = (&normals[c].x)[k];
        }
    Point cp[10];
    for (int k = 0; k < 3; ++k) {
        cp[0].value[k] = p[0][k];
        cp[6].value[k] = p[1][k];
        cp[9].value[k] = p[2][k];
        cp[0].magnitude[k] = std::fabs(p[0][k]);
        cp[6].magnitude[k] = std::fabs(p[1][k]);
        cp[9].magnitude[k] = std::fabs(p[2][k]);
        for (int i : {0, 6, 9}) cp[i].peak = std::max(cp[i].peak, cp[i].magnitude[k]);
    }
    cp[1] = TangentPlaneControlPoint(p[1], p[0], n[0]);
    cp[2] = TangentPlaneControlPoint(p[2], p[0], n[0]);
    cp[3] = TangentPlaneControlPoint(p[0], p[1], n[1]);
    cp[5] = TangentPlaneControlPoint(p[0], p[2], n[2]);
    cp[7] = TangentPlaneControlPoint(p[2], p[1], n[1]);
    cp[8] = TangentPlaneControlPoint(p[1], p[2], n[2]);
    for (int k = 0; k < 3; ++k) {
        double edges = 0.0, edgeSize = 0.0, edgeFloor = 0.0;
        for (int i : {1, 2, 3, 5, 7, 8}) {
            edges += cp[i].value[k];
            edgeSize += cp[i].magnitude[k];
            edgeFloor += cp[i].floor[k];
            cp[4].peak = std::max(cp[4].peak, cp[i].peak);
        }
        const double cornerSize = std::fabs(p[0][k]) + std::fabs(p[1][k]) + std::fabs(p[2][k]);
        const double centreFactor = double(0.166666f);
        cp[4].value[k] = edges * 0.25 - (p[0][k] + p[1][k] + p[2][k]) * centreFactor;
        cp[4].magnitude[k] = edgeSize * 0.25 + cornerSize / 6.0;
        // Five sums of edges, two of corners, two scalings, the difference.
        cp[4].floor[k] = edgeFloor * 0.25 + 10.0 * kUnderflow;
        cp[4].peak = std::max({cp[4].peak, edgeSize, cornerSize});
    }

    // A control point beyond the float range is infinite (or NaN) in every
    // form, and even a zero weight then gives NaN: not compared. So is one
    // with an intermediate beyond it.
    bool positionsComparable = true;
    double controlPeak = 0.0;
    for (const Point& point : cp) {
        for (int k = 0; k < 3; ++k)
            positionsComparable = positionsComparable && Finite(point.magnitude[k]);
        controlPeak = std::max(controlPeak, point.peak);
    }
    positionsComparable = positionsComparable && InFloatRange(controlPeak);

    // Buffers of exactly their size.
    const std::vector<float> cornerCopies[3] = {corners[0], corners[1], corners[2]};
    const std::vector<Vector3> normalCopy = normals;
    const std::vector<Vector2> sampleCopy = samples;
    for (const auto& form : v3id::test::FormsOf<SlotId::NPatchTessellate>()) {
        const std::string who = "NPatchTessellate (" + form.family + " form, vertex size " +
                                std::to_string(vertexSize) + ")";
        std::vector<float> out(size_t(sampleCount) * vertexSize, -7.0f);
        float emptyOut[4];
        Vector2 emptySamples[1];
        form.function(normals.data(), sampleCount ? samples.data() : emptySamples, sampleCount,
                      out.empty() ? emptyOut : out.data(), corners[0].data(), corners[1].data(),
                      corners[2].data(), vertexSize);
        for (int c = 0; c < 3; ++c)
            if (std::memcmp(corners[c].data(), cornerCopies[c].data(),
                            vertexSize * sizeof(float)) != 0)
                Fail(who + ": wrote into a corner");
        if (std::memcmp(normals.data(), normalCopy.data(), 3 * sizeof(Vector3)) != 0 ||
            (sampleCount &&
             std::memcmp(samples.data(), sampleCopy.data(), sampleCount * sizeof(Vector2)) != 0))
            Fail(who + ": wrote into its normals or samples");

        for (uint32_t s = 0; s < sampleCount; ++s) {
            const double u = samples[s].x, v = samples[s].y, w = 1.0 - u - v;
            const double au = std::fabs(u), av = std::fabs(v);
            const double aw = 1.0 + au + av;  // bounds |w| and the rounding of w
            const double weight[10] = {v * v * v,     3 * v * v * w, 3 * v * v * u, 3 * v * w * w,
                                       6 * u * v * w, 3 * u * u * v, w * w * w,     3 * u * w * w,
                                       3 * u * u * w, u * u * u};
            const double weightSize[10] = {av * av * av,     3 * av * av * aw, 3 * av * av * au,
                                           3 * av * aw * aw, 6 * au * av * aw, 3 * au * au * av,
                                           aw * aw * aw,     3 * au * aw * aw, 3 * au * au * aw,
                                           au * au * au};
            // A weight is a product of three of u, v, w and a constant up to
            // 6, formed in any order: each partial product is below the
            // peak, and an underflow in one is scaled by the factors still
            // to come (three steps).
            const double largest = std::max({au, av, aw});  // aw >= 1
            const double weightPeak = 6.0 * largest * largest * largest;
            const double weightFloor = 3.0 * 6.0 * largest * largest * kUnderflow;
            const float* vertex = out.data() + size_t(s) * vertexSize;
            const std::string at = who + " sample " + std::to_string(s);
            const bool weightsInRange = InFloatRange(weightPeak);
            for (int k = 0; k < 3 && positionsComparable && weightsInRange; ++k) {
                double value = 0.0, magnitude = 0.0,
                       floor = 19.0 * kUnderflow;  // ten products, nine sums
                for (int i = 0; i < 10; ++i) {
                    value += weight[i] * cp[i].value[k];
                    magnitude += weightSize[i] * cp[i].magnitude[k];
                    floor += weightFloor * cp[i].magnitude[k] + weightSize[i] * cp[i].floor[k];
                }
                CheckNear(vertex[k], value, magnitude, at + " position " + std::to_string(k),
                          floor);
            }
            // w = 1 - u - v is formed first: beyond the float range it is
            // infinite, and a zero corner attribute then gives NaN.
            for (uint32_t k = 3; k < vertexSize && InFloatRange(aw); ++k) {
                const double a3 = corners[2][k], a1 = corners[0][k], a2 = corners[1][k];
                const double value = u * a3 + v * a1 + w * a2;
                const double magnitude =
                    au * std::fabs(a3) + av * std::fabs(a1) + aw * std::fabs(a2);
                // Three products, two sums, and w's own difference scaled by a2.
                const double floor = 5.0 * kUnderflow + 2.0 * kUnderflow * std::fabs(a2);
                CheckNear(vertex[k], value, magnitude, at + " attribute " + std::to_string(k),
                          floor);
            }
        }
    }
    return 0;
}
