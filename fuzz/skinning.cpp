// SkinnedMeshUpdate over random vertex layouts: strides, direction vectors
// anywhere in the vertex (overlapping ones included), direction counts up to
// and beyond 65, the tail copied first and last, copy offsets anywhere up to
// (and, as a caller's error, beyond) the stride, influence streams with valid
// bone indices and every kind of terminator, aligned and unaligned matrix
// arrays, and source equal to destination. Every form runs with the portable
// table and with each family in the table (the portable form transforms
// through it). Each destination byte must end up as the documented write
// order leaves it: computed components near their exact value, tail bytes
// equal to the source, every other byte untouched.
#include <algorithm>
#include <array>
#include <limits>

#include "fuzz/fuzz_support.h"

namespace v3id::fuzz {
namespace {

using runtime::SlotId;

// Who writes a destination byte last, per the documented order.
enum class Writer : uint8_t { None, Tail, Position, Direction };
struct Provenance {
    Writer writer = Writer::None;
    uint32_t direction = 0;  // for Writer::Direction
    uint32_t component = 0;  // 0..2, for computed components
};

struct Case {
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t directionCount = 0;
    uint32_t copyOffset = 0;
    int32_t copyTailFirst = 0;
    bool inPlace = false;
    std::vector<uint32_t> directionOffsets;
    std::vector<unsigned char> source;
    std::vector<float> influences;
    uint32_t boneCount = 0;
    std::vector<Matrix> positionMatrices;
    std::vector<Matrix> directionMatrices;  // empty: pass null
    size_t matrixOffset = 0;                // bytes before each matrix array in its block
};

uint32_t ChooseDirectionCount(Input& input) {
    const uint8_t kind = input.Byte() % 8;
    if (kind < 4) return kind;                   // 0 to 3, 1 being the fused loop
    if (kind < 7) return 63 + input.Byte() % 6;  // 63 to 68: around the 65 per pass
    return input.Byte() % 140;                   // well beyond: several passes
}

Case ReadCase(Input& input) {
    Case c;
    c.vertexCount = input.Byte() % 7;
    c.directionCount = ChooseDirectionCount(input);
    c.copyTailFirst = input.Bit() ? int32_t(input.U32() | 1) : 0;
    c.inPlace = input.Byte() % 4 == 0;
    const bool packed = c.inPlace || input.Bit();
    if (packed) {
        // Direction vectors one after another behind the position.
        const uint32_t gap = 4 * (input.Byte() % 4);
        c.stride = 12 + 12 * c.directionCount + gap + 4 * (input.Byte() % 8);
        for (uint32_t j = 0; j < c.directionCount; ++j)
            c.directionOffsets.push_back(12 + gap + 12 * j);
    } else {
        // Anywhere in the vertex, overlapping each other and the position.
        c.stride = 12 + 4 * (input.Byte() % 24);
        for (uint32_t j = 0; j < c.directionCount; ++j)
            c.directionOffsets.push_back(4 * (input.Byte() % ((c.stride - 12) / 4 + 1)));
    }
    const uint8_t tail = input.Byte();
    if (tail % 8 == 0)
        c.copyOffset = c.stride + 1 + input.Byte() % 16;  // beyond the stride: the caller's error
    else if (tail % 8 == 1)
        c.copyOffset = input.Byte() % (c.stride + 1);  // any byte
    else
        c.copyOffset = 4 * (input.Byte() % (c.stride / 4 + 1));

    c.boneCount = 1 + input.Byte() % 6;
    c.matrixOffset = 4 * (input.Byte() % 4);
    const bool separateDirections = input.Bit();

    // The fuzzer's bytes run out soonest for the things read last (past the
    // end everything is 0), so what decides the values comes first: the
    // influences, the matrices, the positions, the direction vectors, and
    // last the filler bytes of the vertices.
    const float terminators[] = {-1.0f, -1e-45f, -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), -3.5e30f};
    for (uint32_t v = 0; v < c.vertexCount; ++v) {
        const uint32_t count = input.Byte() % 5;
        for (uint32_t k = 0; k < count; ++k) {
            // 2 * index + weight, the weight a multiple of 2^-14 in [0, 2):
            // exact, so the decoded index is the one meant.
            const uint32_t index = input.Byte() % c.boneCount;
            const float weight = float(input.U16() % 32768) / 16384.0f;
            c.influences.push_back(float(2 * index) + weight);
        }
        c.influences.push_back(terminators[input.Byte() % 5]);
    }

    c.positionMatrices.resize(c.boneCount);
    for (Matrix& m : c.positionMatrices)
        for (auto& row : m.m)
            for (float& f : row) f = input.Float();
    if (separateDirections) {
        c.directionMatrices.resize(c.boneCount);
        for (Matrix& m : c.directionMatrices)
            for (auto& row : m.m)
                for (float& f : row) f = input.Float();
    }

    std::vector<float> positions, directions;
    for (uint32_t v = 0; v < c.vertexCount; ++v)
        for (uint32_t k = 0; k < 3; ++k) positions.push_back(input.Float());
    for (uint32_t v = 0; v < c.vertexCount; ++v)
        for (size_t j = 0; j < c.directionOffsets.size(); ++j)
            for (uint32_t k = 0; k < 3; ++k) directions.push_back(input.Float());
    c.source.assign(size_t(c.vertexCount) * c.stride, 0);
    for (unsigned char& b : c.source) b = input.Byte();
    const float* nextPosition = positions.data();
    const float* nextDirection = directions.data();
    for (uint32_t v = 0; v < c.vertexCount; ++v) {
        unsigned char* vertex = c.source.data() + size_t(v) * c.stride;
        for (uint32_t k = 0; k < 3; ++k) StoreFloat(vertex + 4 * k, *nextPosition++);
        for (uint32_t offset : c.directionOffsets)
            for (uint32_t k = 0; k < 3; ++k) StoreFloat(vertex + offset + 4 * k, *nextDirection++);
    }
    return c;
}

// The exact position and direction vectors of one vertex, with the
// magnitudes their errors are measured against and their floors;
// `comparable` false where a position's w is lost in rounding or an
// intermediate may overflow. Each bone's transformed point or vector is an
// intermediate of its own: it can overflow even where its weight is zero
// (and infinity times zero is NaN), so its peak is not scaled by the weight.
struct Expected {
    double position[3] = {0, 0, 0};
    double positionMagnitude[3] = {0, 0, 0};
    double positionFloor[3] = {0, 0, 0};
    double positionPeak[3] = {0, 0, 0};
    bool positionComparable = true;
    std::vector<std::array<double, 3>> directions;
    std::vector<std::array<double, 3>> directionMagnitudes;
    std::vector<std::array<double, 3>> directionFloors;
    std::vector<std::array<double, 3>> directionPeaks;
};

Expected Model(const Case& c, uint32_t vertex, size_t& stream) {
    Expected e;
    e.directions.assign(c.directionCount, {0, 0, 0});
    e.directionMagnitudes.assign(c.directionCount, {0, 0, 0});
    e.directionFloors.assign(c.directionCount, {0, 0, 0});
    e.directionPeaks.assign(c.directionCount, {0, 0, 0});
    const unsigned char* source = c.source.data() + size_t(vertex) * c.stride;
    double p[4] = {LoadFloat(source), LoadFloat(source + 4), LoadFloat(source + 8), 1.0};
    for (; c.influences[stream] >= 0.0f; ++stream) {
        const float influence = c.influences[stream];
        const uint32_t index = uint32_t(influence) / 2;
        const double t = double(influence) - 2.0 * index;
        const Exact pm = ToExact(c.positionMatrices[index]);
        const Exact dm = ToExact(c.directionMatrices.empty() ? c.positionMatrices[index]
                                                             : c.directionMatrices[index]);
        const Transformed tp = Transform(p, Track(pm));
        for (int k = 0; k < 3; ++k) {
            Coord coord{};
            if (!ExactCoord(tp, k, coord)) e.positionComparable = false;
            e.position[k] += t * coord.value;
            e.positionMagnitude[k] += t * coord.magnitude;
            // The weighted point and the running sum: one underflow each.
            e.positionFloor[k] += t * coord.floor + 2.0 * kUnderflow;
            e.positionPeak[k] = std::max({e.positionPeak[k], coord.peak, e.positionMagnitude[k]});
        }
        for (uint32_t j = 0; j < c.directionCount; ++j) {
            const unsigned char* d = source + c.directionOffsets[j];
            const double v[4] = {LoadFloat(d), LoadFloat(d + 4), LoadFloat(d + 8), 0.0};
            const Transformed td = Transform(v, Track(dm));
            for (int k = 0; k < 3; ++k) {
                e.directions[j][k] += t * td.value[k];
                e.directionMagnitudes[j][k] += t * td.magnitude[k];
                e.directionFloors[j][k] += t * td.floor[k] + 2.0 * kUnderflow;
                e.directionPeaks[j][k] =
                    std::max({e.directionPeaks[j][k], td.peak[k], e.directionMagnitudes[j][k]});
            }
        }
    }
    ++stream;  // the terminator
    return e;
}

// Which writer leaves each byte of one destination vertex, in the order the
// kernel writes: tail (first or last), position, direction vectors 0, 1, ...
std::vector<Provenance> WriteOrder(const Case& c) {
    std::vector<Provenance> bytes(c.stride);
    // In place the tail is copied onto itself: whatever the vertex holds at
    // that moment stays.
    auto tail = [&]() {
        if (c.inPlace) return;
        for (uint32_t b = c.copyOffset; b < c.stride; ++b) bytes[b] = {Writer::Tail, 0, 0};
    };
    if (c.copyTailFirst) tail();
    for (uint32_t b = 0; b < 12; ++b) bytes[b] = {Writer::Position, 0, b / 4};
    for (uint32_t j = 0; j < c.directionCount; ++j)
        for (uint32_t b = 0; b < 12; ++b)
            bytes[c.directionOffsets[j] + b] = {Writer::Direction, j, b / 4};
    if (!c.copyTailFirst) tail();
    return bytes;
}

// Whether any float the kernel computes with is a denormal (see
// FlushesDenormals).
bool CaseHasDenormal(const Case& c) {
    for (const auto* matrices : {&c.positionMatrices, &c.directionMatrices})
        for (const Matrix& m : *matrices)
            if (AnyDenormal(&m.m[0][0], 16)) return true;
    for (uint32_t v = 0; v < c.vertexCount; ++v) {
        const unsigned char* vertex = c.source.data() + size_t(v) * c.stride;
        for (uint32_t k = 0; k < 3; ++k) {
            const float f = LoadFloat(vertex + 4 * k);
            if (AnyDenormal(&f, 1)) return true;
        }
        for (uint32_t offset : c.directionOffsets)
            for (uint32_t k = 0; k < 3; ++k) {
                const float f = LoadFloat(vertex + offset + 4 * k);
                if (AnyDenormal(&f, 1)) return true;
            }
    }
    return false;
}

template <typename Function>
void RunForm(const Case& c, Function function, const std::string& who,
             const std::vector<Expected>& expected, const std::vector<Provenance>& order,
             bool compareValues) {
    const size_t bytes = c.source.size();
    // The matrix arrays in blocks of exactly their size, at the chosen
    // offset from a 16-byte boundary.
    auto block = [&](const std::vector<Matrix>& matrices) {
        std::vector<unsigned char> b(c.matrixOffset + matrices.size() * sizeof(Matrix));
        if (!matrices.empty())
            std::memcpy(b.data() + c.matrixOffset, matrices.data(),
                        matrices.size() * sizeof(Matrix));
        return b;
    };
    const std::vector<unsigned char> positionBlock = block(c.positionMatrices);
    const std::vector<unsigned char> directionBlock = block(c.directionMatrices);
    const std::vector<float> influences = c.influences;

    std::vector<unsigned char> sourceBuffer = c.source;
    Buffer destination(bytes, 0xEE);
    if (c.inPlace) destination.bytes() = c.source;
    unsigned char empty[16];
    unsigned char* destinationBase = bytes ? destination.data() : empty;
    const unsigned char* sourceBase =
        c.inPlace ? destinationBase : (bytes ? sourceBuffer.data() : empty);
    const std::vector<unsigned char> destinationBefore = destination.bytes();

    std::vector<const Vector3*> sourceDirections;
    std::vector<Vector3*> destinationDirections;
    for (uint32_t offset : c.directionOffsets) {
        sourceDirections.push_back(reinterpret_cast<const Vector3*>(sourceBase + offset));
        destinationDirections.push_back(reinterpret_cast<Vector3*>(destinationBase + offset));
    }
    const auto sourceDirectionsBefore = sourceDirections;
    const auto destinationDirectionsBefore = destinationDirections;

    function(reinterpret_cast<const Matrix*>(positionBlock.data() + c.matrixOffset),
             c.directionMatrices.empty()
                 ? nullptr
                 : reinterpret_cast<const Matrix*>(directionBlock.data() + c.matrixOffset),
             sourceBase, destinationBase, c.vertexCount, c.stride, sourceDirections.data(),
             destinationDirections.data(), c.directionCount, c.copyOffset, influences.data(),
             c.copyTailFirst);

    if (!c.inPlace && sourceBuffer != c.source) Fail(who + ": wrote into the source vertices");
    if (!influences.empty() &&
        std::memcmp(influences.data(), c.influences.data(), influences.size() * sizeof(float)) != 0)
        Fail(who + ": wrote into the influence stream");
    const uintptr_t moved = uintptr_t(c.vertexCount) * c.stride;
    for (uint32_t j = 0; j < c.directionCount; ++j) {
        if (reinterpret_cast<uintptr_t>(sourceDirections[j]) !=
                reinterpret_cast<uintptr_t>(sourceDirectionsBefore[j]) + moved ||
            reinterpret_cast<uintptr_t>(destinationDirections[j]) !=
                reinterpret_cast<uintptr_t>(destinationDirectionsBefore[j]) + moved)
            Fail(who + ": direction pointer " + std::to_string(j) + " not moved by count * stride");
    }

    for (uint32_t v = 0; v < c.vertexCount; ++v) {
        const size_t base = size_t(v) * c.stride;
        const std::string vertex = who + " vertex " + std::to_string(v);
        for (uint32_t b = 0; b < c.stride; ++b) {
            const Provenance& p = order[b];
            const unsigned char got = destination.data()[base + b];
            if (p.writer == Writer::None) {
                if (got != destinationBefore[base + b])
                    Fail(vertex + ": wrote byte " + std::to_string(b) +
                         " that nothing should write");
            } else if (p.writer == Writer::Tail) {
                if (got != c.source[base + b])
                    Fail(vertex + ": tail byte " + std::to_string(b) +
                         " not copied from the source");
            } else if (b % 4 == 0 && b + 4 <= c.stride) {
                // A computed component, compared where all four bytes survive.
                bool whole = true;
                for (uint32_t k = 1; k < 4; ++k)
                    whole = whole && order[b + k].writer == p.writer &&
                            order[b + k].direction == p.direction &&
                            order[b + k].component == p.component;
                if (!whole || !compareValues) continue;
                const float actual = LoadFloat(destination.data() + base + b);
                const Expected& e = expected[v];
                if (p.writer == Writer::Position) {
                    if (e.positionComparable && InFloatRange(e.positionPeak[p.component]))
                        CheckNear(actual, e.position[p.component], e.positionMagnitude[p.component],
                                  vertex + " position component " + std::to_string(p.component),
                                  e.positionFloor[p.component]);
                } else if (InFloatRange(e.directionPeaks[p.direction][p.component])) {
                    CheckNear(actual, e.directions[p.direction][p.component],
                              e.directionMagnitudes[p.direction][p.component],
                              vertex + " direction " + std::to_string(p.direction) + " component " +
                                  std::to_string(p.component),
                              e.directionFloors[p.direction][p.component]);
                }
            }
        }
    }
}

}  // namespace
}  // namespace v3id::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace v3id::fuzz;
    using v3id::runtime::SlotId;
    Input input(data, size);
    const uint8_t table = input.Byte();
    const Case c = ReadCase(input);
    std::vector<Expected> expected;
    size_t stream = 0;
    for (uint32_t v = 0; v < c.vertexCount; ++v) expected.push_back(Model(c, v, stream));
    const std::vector<Provenance> order = WriteOrder(c);
    const bool denormal = CaseHasDenormal(c);
    for (const auto& form : v3id::test::FormsOf<SlotId::SkinnedMeshUpdate>()) {
        ForEachTable(table, [&](const std::string& tableName) {
            RunForm(c, form.function,
                    "SkinnedMeshUpdate (" + form.family + " form, " + tableName + ")", expected,
                    order,
                    !(denormal && (FlushesDenormals(form.family) || FlushesDenormals(tableName))));
        });
    }
    return 0;
}
