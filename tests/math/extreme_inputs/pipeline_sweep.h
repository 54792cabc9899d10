// The special-value sweep of the two geometry-pipeline kernels, whose
// arguments (vertex buffers, pointer arrays, influence streams, sample
// lists) do not fit the record-by-record builders of sweep.h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/extreme_inputs/sweep.h"
#include "tests/support/reference_pipeline.h"

namespace v3id::test::special {

// ---- SkinnedMeshUpdate -------------------------------------------------------

struct SkinLayout {
    // The number of vertices. With three or more, vertex 2 gets an empty influence list in
    // CallSkinning, so the two-vertex layout never exercises that case.
    uint32_t vertexCount;
    // Directions per vertex; this fixes the stride. For example, 2 directions give 16 + 32 + 8 =
    // 56 bytes, and 65 give 16 + 1040 + 8 = 1064.
    uint32_t directionCount;
    // When false, CallSkinning passes null for the direction matrices. The direction matrix block
    // is still filled from the inputs, so the flat input layout is the same either way.
    bool separateDirectionMatrices;
    // Passed unchanged as the kernel's last argument; the layouts use 0 and 1.
    int32_t tailFirst;
};

// A vertex: position at 0, direction j at 16 + 16j (each followed by four
// bytes nobody writes), then an 8-byte tail copied from the source.
struct SkinGeometry {
    // The tail starts right after the last direction slot. With 1 direction, copyOffset is 32 and
    // stride is 40.
    explicit SkinGeometry(const SkinLayout& layout)
        : copyOffset(16 + 16 * layout.directionCount), stride(copyOffset + 8) {}
    // Passed to the kernel as the copy offset. After the call, the bytes from here to the stride
    // must equal the source vertex's bytes.
    uint32_t copyOffset;
    uint32_t stride;
    // Offset within one vertex; add k * stride to address vertex k.
    static uint32_t DirectionOffset(uint32_t j) { return 16 + 16 * j; }
};

// Each matrix array holds this many matrices. Bone indices k mod 3 and (k + 1) mod 3 stay below
// it.
constexpr uint32_t kBones = 3;

// The flat inputs: every vertex's position and directions, then the
// position matrices and the direction matrices, then two weights a vertex.
inline size_t VertexFloats(const SkinLayout& l) { return 3 + 3 * size_t(l.directionCount); }
// Index of the first matrix float. For layout {5, 2}, VertexFloats is 9, so this is 45.
inline size_t MatrixInputsAt(const SkinLayout& l) { return l.vertexCount * VertexFloats(l); }
// The matrices take 2 * 16 * 3 = 96 floats: position matrices at 0..47, then direction matrices at
// 48..95. For {5, 2} the weights start at 141.
inline size_t WeightInputsAt(const SkinLayout& l) { return MatrixInputsAt(l) + 2 * 16 * kBones; }
// Two weights per vertex; for {5, 2} the total is 141 + 10 = 151.
inline size_t SkinInputCount(const SkinLayout& l) { return WeightInputsAt(l) + 2 * l.vertexCount; }

// The order of frame.Next() calls here (vertices, then matrices, then weights) must match the
// index helpers above. Otherwise the sweep's input positions would land in the wrong arguments.
inline Observation CallSkinning(runtime::SlotFunction<runtime::SlotId::SkinnedMeshUpdate> fn,
                                const SkinLayout& layout, const std::vector<float>& inputs,
                                size_t misalign) {
    const SkinGeometry g(layout);
    const uint32_t n = layout.vertexCount, count = layout.directionCount;
    Frame frame(inputs, misalign);
    // The source vertices are an input, so nothing in them is writable and any write to them
    // counts as stray.
    Block& source = frame.NewBlock(size_t(n) * g.stride, "the source vertices", false);
    // The destination is marked as output, but only the ranges allowed in the vertex loop may
    // change.
    Block& destination = frame.NewBlock(size_t(n) * g.stride, "the destination vertices", true);
    Block& positionMatrices =
        frame.NewBlock(kBones * sizeof(Matrix), "the position matrices", false);
    Block& directionMatrices =
        frame.NewBlock(kBones * sizeof(Matrix), "the direction matrices", false);
    // Room for one pointer even when there are none, so that a count of 0
    // that writes anyway is seen.
    const size_t pointerBytes = std::max<size_t>(count, 1) * sizeof(void*);
    // The pointer arrays are not misaligned. They become writable only when count is nonzero, so
    // with count 0 the single pointer's fill pattern must survive the call.
    Block& sourcePointers =
        frame.NewBlock(pointerBytes, "the source direction pointers", false, true);
    Block& destinationPointers =
        frame.NewBlock(pointerBytes, "the destination direction pointers", false, true);
    // Classes are read per component below, never through CollectOutputClasses, so no block is
    // treated as a run of floats.
    for (Frame::Entry& e : frame.blocks) e.floats = false;

    // Each vertex consumes 3 + 3 * count inputs, which is VertexFloats.
    for (uint32_t k = 0; k < n; ++k) {
        unsigned char* vertex = source.data() + size_t(k) * g.stride;
        for (uint32_t c = 0; c < 3; ++c) {
            const float v = frame.Next();
            std::memcpy(vertex + 4 * c, &v, sizeof v);
        }
        for (uint32_t j = 0; j < count; ++j)
            for (uint32_t c = 0; c < 3; ++c) {
                const float v = frame.Next();
                std::memcpy(vertex + SkinGeometry::DirectionOffset(j) + 4 * c, &v, sizeof v);
            }
        // Each tail byte is (k * 31 + b) truncated to a byte. Since 31 is odd, the pattern differs
        // from vertex to vertex, so a tail copied from the wrong vertex fails the comparison
        // below.
        for (uint32_t b = g.copyOffset; b < g.stride; ++b) vertex[b] = uint8_t(k * 31 + b);
        // Only the 12 bytes of each triple are writable. The four bytes after the position and
        // after each direction stay forbidden, so a 16-byte store there is caught as stray.
        destination.AllowWrite(size_t(k) * g.stride, 12);
        for (uint32_t j = 0; j < count; ++j)
            destination.AllowWrite(size_t(k) * g.stride + SkinGeometry::DirectionOffset(j), 12);
        destination.AllowWrite(size_t(k) * g.stride + g.copyOffset, g.stride - g.copyOffset);
    }
    // Position matrices come first, then direction matrices, at 16 floats per bone. The sweep's
    // matrix index m therefore covers bones 0..2 of the position matrices and then bones 0..2 of
    // the direction matrices.
    for (Block* m : {&positionMatrices, &directionMatrices})
        for (size_t i = 0; i < kBones * 16; ++i) {
            const float v = frame.Next();
            std::memcpy(m->data() + 4 * i, &v, sizeof v);
        }
    // Vertex k: bones k mod 3 and (k + 1) mod 3 with the vertex's two
    // weights, except vertex 2, whose list is empty.
    std::vector<float> stream;
    // Each entry is 2 * bone + weight, and -1 ends a vertex's list. Vertex 1 with weights 0.25 and
    // 0.75 gives 2.25, 4.75, -1. Vertex 2's two weights are still consumed, so the input positions
    // stay fixed.
    for (uint32_t k = 0; k < n; ++k) {
        const float w0 = frame.Next(), w1 = frame.Next();
        if (k != 2) {
            stream.push_back(float(2 * (k % kBones)) + w0);
            stream.push_back(float(2 * ((k + 1) % kBones)) + w1);
        }
        stream.push_back(-1.0f);
    }
    // The influence block is sized to the stream built above and has nothing writable.
    Block& influences = frame.NewBlock(stream.size() * sizeof(float), "the influences", false);
    frame.blocks.back().floats = false;
    std::memcpy(influences.data(), stream.data(), stream.size() * sizeof(float));

    // The start addresses point into vertex 0 and are kept so that the pointer advance can be
    // checked after the call.
    std::vector<const Vector3*> sourceStart(count);
    std::vector<Vector3*> destinationStart(count);
    for (uint32_t j = 0; j < count; ++j) {
        sourceStart[j] =
            reinterpret_cast<const Vector3*>(source.data() + SkinGeometry::DirectionOffset(j));
        destinationStart[j] =
            reinterpret_cast<Vector3*>(destination.data() + SkinGeometry::DirectionOffset(j));
    }
    // With count 0 nothing is copied, and the blocks keep their fill pattern.
    if (count) {
        std::memcpy(sourcePointers.data(), sourceStart.data(), count * sizeof(void*));
        std::memcpy(destinationPointers.data(), destinationStart.data(), count * sizeof(void*));
        sourcePointers.AllowWrite(0, count * sizeof(void*));
        destinationPointers.AllowWrite(0, count * sizeof(void*));
    }
    // Sealing after all the filling means the stray check compares against the filled contents,
    // not the bare pattern.
    frame.SealAll();

    fn(reinterpret_cast<const Matrix*>(positionMatrices.data()),
       layout.separateDirectionMatrices ? reinterpret_cast<const Matrix*>(directionMatrices.data())
                                        : nullptr,
       source.data(), destination.data(), n, g.stride,
       reinterpret_cast<const Vector3**>(sourcePointers.data()),
       reinterpret_cast<Vector3**>(destinationPointers.data()), count, g.copyOffset,
       reinterpret_cast<const float*>(influences.data()), layout.tailFirst);

    Observation seen;
    // Stray writes are checked first. Each check below runs only while no stray has been found, so
    // the classes may be partial when one is reported.
    seen.stray = frame.Strays();
    const size_t advance = size_t(n) * g.stride;
    // Each pointer must end exactly n * stride past its start; for n = 5 and stride 56, that is
    // 280 bytes.
    for (uint32_t j = 0; j < count && seen.stray.empty(); ++j) {
        const Vector3* s;
        Vector3* d;
        std::memcpy(&s, sourcePointers.data() + j * sizeof(void*), sizeof s);
        std::memcpy(&d, destinationPointers.data() + j * sizeof(void*), sizeof d);
        if (reinterpret_cast<const unsigned char*>(s) !=
                reinterpret_cast<const unsigned char*>(sourceStart[j]) + advance ||
            reinterpret_cast<unsigned char*>(d) !=
                reinterpret_cast<unsigned char*>(destinationStart[j]) + advance)
            seen.stray = "direction pointer " + std::to_string(j) + " did not move by n * stride";
    }
    // Classes are gathered as 3 position floats and then 3 per direction. That makes VertexFloats
    // per vertex, matching the length sameKind gives.
    for (uint32_t k = 0; k < n && seen.stray.empty(); ++k) {
        const size_t v = size_t(k) * g.stride;
        if (std::memcmp(destination.data() + v + g.copyOffset, source.data() + v + g.copyOffset,
                        g.stride - g.copyOffset) != 0)
            seen.stray = "the tail of vertex " + std::to_string(k) + " is not the source's";
        for (uint32_t c = 0; c < 3; ++c)
            seen.classes.push_back(ClassOf(destination.FloatAt(v + 4 * c)));
        for (uint32_t j = 0; j < count; ++j)
            for (uint32_t c = 0; c < 3; ++c)
                seen.classes.push_back(
                    ClassOf(destination.FloatAt(v + SkinGeometry::DirectionOffset(j) + 4 * c)));
    }
    return seen;
}

// `forms`: the portable form first.
inline void SweepSkinnedMeshUpdate(
    const std::vector<NamedForm<runtime::SlotFunction<runtime::SlotId::SkinnedMeshUpdate>>>&
        forms) {
    ScopedTransforms transforms;  // the portable form composes the exact single transforms
    const auto& specials = Specials();
    Report report("SkinnedMeshUpdate");
    size_t call = 0;

    // Direction counts 0, 1 (the fused loop), 2 and the most there may be.
    const SkinLayout layouts[] = {
        {5, 2, true, 0}, {5, 2, false, 1}, {6, 1, true, 1}, {5, 0, true, 0}, {2, 65, true, 1},
    };
    for (const SkinLayout& layout : layouts) {
        const std::string described =
            "vertices " + std::to_string(layout.vertexCount) + ", directions " +
            std::to_string(layout.directionCount) +
            (layout.separateDirectionMatrices ? "" : ", one matrix array") +
            (layout.tailFirst ? ", tail first" : "");
        // Each vertex has as many output floats as input floats, so one count serves both.
        const size_t outFloats = VertexFloats(layout);
        std::vector<float> ordinary = OrdinaryInputs(SkinInputCount(layout));
        // Weights in [0, 2): 0.25 and 0.75 of the ordinary values' spread.
        for (size_t i = WeightInputsAt(layout); i < ordinary.size(); ++i)
            ordinary[i] = (i % 2) ? 0.75f : 0.25f;
        auto runAll = [&](const std::vector<float>& inputs, const std::vector<Kind>& kinds,
                          Scope scope, const std::string& input) {
            // The misalignment cycles through 0, 4, 8 and 12 bytes across calls. Every form in one
            // runAll call shares it.
            const size_t misalign = (call++ % 4) * sizeof(float);
            const Observation portable =
                CallSkinning(forms.front().function, layout, inputs, misalign);
            // Form 0 reuses the portable observation; CompareWithPortable still reports its stray
            // writes before skipping the class comparison.
            for (size_t f = 0; f < forms.size(); ++f) {
                const Observation seen =
                    f == 0 ? portable : CallSkinning(forms[f].function, layout, inputs, misalign);
                CompareWithPortable(report, forms[f].family, portable, seen, kinds, scope,
                                    input + " (" + described + ")");
            }
        };
        auto sameKind = [&](Kind kind) {
            return std::vector<Kind>(layout.vertexCount * outFloats, kind);
        };
        runAll(ordinary, sameKind(Kind::kOrdinary), Scope::kOneComponent, "ordinary inputs");
        // Layouts with more than 2 directions probe only the first 6 floats of each vertex and
        // skip the per-float matrix probes, which keeps the number of calls down.
        const bool small = layout.directionCount <= 2;

        for (size_t shift = 0; shift < specials.size(); ++shift) {
            // Vertex k carries special (k + shift) in one component of its
            // position or of one direction.
            for (size_t c = 0; c < (small ? outFloats : 6); ++c) {
                std::vector<float> inputs = ordinary;
                std::vector<Kind> kinds;
                // Vertex k carries specials[(k + shift) % 15]; with shift 3, vertex 4 gets entry
                // 7, "1+ulp". Every output float of that vertex is tagged with its kind.
                for (uint32_t k = 0; k < layout.vertexCount; ++k) {
                    const Special& s = specials[(k + shift) % specials.size()];
                    inputs[k * outFloats + c] = s.value;
                    kinds.insert(kinds.end(), outFloats, s.kind);
                }
                runAll(inputs, kinds, Scope::kOneComponent,
                       "special values in vertex float " + std::to_string(c) + ", rotated by " +
                           std::to_string(shift));
            }
            // A weight of each vertex; a weight too large for the bone
            // index would name a bone that is not there.
            const Special& s = specials[shift];
            // This comparison is false for NaN, so NaN weights are swept; the largest finite value
            // and +inf are skipped.
            if (!(s.value >= 2.0f)) {
                for (size_t w = 0; w < 2; ++w) {
                    std::vector<float> inputs = ordinary;
                    for (uint32_t k = 0; k < layout.vertexCount; ++k)
                        inputs[WeightInputsAt(layout) + 2 * k + w] = s.value;
                    runAll(inputs, sameKind(s.kind), Scope::kOneComponent,
                           std::string(s.name) + " as weight " + std::to_string(w));
                }
            }
        }
        for (const Special& s : specials) {
            // Each float of bone 1's two matrices, then whole matrices.
            if (small)
                for (size_t p = 0; p < 16; ++p)
                    for (size_t m : {size_t(16), size_t(16 * (kBones + 1))}) {
                        // Offset 16 is bone 1 of the position matrices, and 16 * (kBones + 1) = 64
                        // is bone 1 of the direction matrices.
                        std::vector<float> inputs = ordinary;
                        inputs[MatrixInputsAt(layout) + m + p] = s.value;
                        runAll(inputs, sameKind(s.kind), Scope::kOneComponent,
                               std::string(s.name) + " in matrix float " + std::to_string(m + p));
                    }
            for (size_t m = 0; m < 2 * kBones; ++m) {
                std::vector<float> inputs = ordinary;
                // m runs over all six matrices: three position matrices, then three direction
                // matrices.
                std::fill_n(inputs.begin() + MatrixInputsAt(layout) + 16 * m, 16, s.value);
                runAll(inputs, sameKind(s.kind), Scope::kWholeRecord,
                       std::string(s.name) + " in the whole matrix " + std::to_string(m));
            }
            // Every position, direction and matrix float becomes special while the weights stay
            // ordinary. The empty kinds mean only stray writes are checked.
            std::vector<float> inputs = ordinary;
            std::fill_n(inputs.begin(), WeightInputsAt(layout), s.value);
            runAll(inputs, {}, Scope::kWholeRecord,
                   std::string(s.name) + " in every vertex and matrix float");
        }
    }
}

// ---- NPatchTessellate --------------------------------------------------------

// The flat inputs: the three normals (9 floats), the three corners (size
// floats each), then the samples (two floats each).
inline Observation CallNPatch(runtime::SlotFunction<runtime::SlotId::NPatchTessellate> fn,
                              uint32_t size, uint32_t samples, const std::vector<float>& inputs,
                              size_t misalign) {
    Frame frame(inputs, misalign);
    // The order of the fill calls defines the flat input layout: 9 normal floats, then each
    // corner, then the samples.
    auto fill = [&](size_t floats, const char* what) -> Block& {
        Block& b = frame.NewBlock(floats * sizeof(float), what, false);
        for (size_t i = 0; i < floats; ++i) {
            const float v = frame.Next();
            std::memcpy(b.data() + 4 * i, &v, sizeof v);
        }
        return b;
    };
    Block& normals = fill(9, "the corner normals");
    Block& corner1 = fill(size, "corner 1");
    Block& corner2 = fill(size, "corner 2");
    Block& corner3 = fill(size, "corner 3");
    Block& sampleList = fill(2 * size_t(samples), "the samples");
    // The output holds samples * size floats, and all of it is writable; it is the only block read
    // for classes.
    Block& out =
        frame.NewBlock(size_t(samples) * size * sizeof(float), "the output vertices", true);
    out.AllowWrite(0, out.size());
    frame.SealAll();
    fn(reinterpret_cast<const Vector3*>(normals.data()),
       reinterpret_cast<const Vector2*>(sampleList.data()), samples,
       reinterpret_cast<float*>(out.data()), reinterpret_cast<const float*>(corner1.data()),
       reinterpret_cast<const float*>(corner2.data()),
       reinterpret_cast<const float*>(corner3.data()), size);
    Observation seen;
    frame.CollectOutputClasses(seen.classes);
    seen.stray = frame.Strays();
    return seen;
}

// `forms`: the portable form first.
inline void SweepNPatchTessellate(
    const std::vector<NamedForm<runtime::SlotFunction<runtime::SlotId::NPatchTessellate>>>& forms) {
    const auto& specials = Specials();
    Report report("NPatchTessellate");
    size_t call = 0;
    constexpr uint32_t kSamples = 9;

    for (const uint32_t size : {3u, 7u, 68u}) {
        // For vertex size 7, the samples start at input 9 + 21 = 30.
        const size_t sampleAt = 9 + 3 * size_t(size);
        std::vector<float> ordinary = OrdinaryInputs(sampleAt + 2 * kSamples);
        // u is at most 0.3 and v at most 0.3, so u + v stays at or below 0.6.
        for (uint32_t k = 0; k < kSamples; ++k) {  // inside the triangle
            ordinary[sampleAt + 2 * k] = 0.1f * float(k % 4);
            ordinary[sampleAt + 2 * k + 1] = 0.15f * float(k % 3);
        }
        ordinary[sampleAt] = 0.0f;  // and its corners
        ordinary[sampleAt + 1] = 1.0f;
        auto runAll = [&](const std::vector<float>& inputs, const std::vector<Kind>& kinds,
                          Scope scope, const std::string& input) {
            const size_t misalign = (call++ % 4) * sizeof(float);
            const std::string where = input + " (vertex size " + std::to_string(size) + ")";
            const Observation portable =
                CallNPatch(forms.front().function, size, kSamples, inputs, misalign);
            for (size_t f = 0; f < forms.size(); ++f) {
                const Observation seen =
                    f == 0 ? portable
                           : CallNPatch(forms[f].function, size, kSamples, inputs, misalign);
                CompareWithPortable(report, forms[f].family, portable, seen, kinds, scope, where);
            }
        };
        auto sameKind = [&](Kind kind) { return std::vector<Kind>(size_t(kSamples) * size, kind); };
        runAll(ordinary, sameKind(Kind::kOrdinary), Scope::kOneComponent, "ordinary inputs");
        {
            // A sample count of 0 writes nothing.
            const Observation none = CallNPatch(forms.front().function, size, 0, ordinary, 0);
            for (const auto& form : forms) {
                const Observation seen = CallNPatch(form.function, size, 0, ordinary, 0);
                if (!seen.stray.empty()) report.Fail(form.family + ", no samples: " + seen.stray);
            }
            (void)none;
        }

        for (const Special& s : specials) {
            // Normals and corners: every float (for the largest vertex, the
            // position and a few attributes).
            for (size_t p = 0; p < sampleAt; ++p) {
                // The position within the record: 0 for the normals, otherwise the float's index
                // inside its corner.
                const size_t inCorner = p < 9 ? 0 : (p - 9) % size;
                // For size 68, corner floats 6..66 are skipped; floats 0..5 and 67 are kept. For
                // example, p = 147 gives (147 - 9) % 68 = 2, which is kept.
                if (size > 7 && inCorner >= 6 && inCorner != size - 1) continue;
                std::vector<float> inputs = ordinary;
                inputs[p] = s.value;
                runAll(inputs, sameKind(s.kind), Scope::kOneComponent,
                       std::string(s.name) + " in input float " + std::to_string(p));
            }
            // r = 0 fills the 9 normal floats, and r = 1..3 fills the whole of corner r.
            for (size_t r = 0; r < 4; ++r) {  // all normals, or one whole corner
                std::vector<float> inputs = ordinary;
                const size_t from = r == 0 ? 0 : 9 + (r - 1) * size;
                std::fill_n(inputs.begin() + from, r == 0 ? 9 : size, s.value);
                runAll(inputs, sameKind(s.kind), Scope::kWholeRecord,
                       std::string(s.name) +
                           (r == 0 ? " in every normal float"
                                   : " in every float of corner " + std::to_string(r)));
            }
            // The samples become special too, and the empty kinds mean only stray writes are
            // checked.
            runAll(std::vector<float>(ordinary.size(), s.value), {}, Scope::kWholeRecord,
                   std::string(s.name) + " in every input");
        }
        // Samples: sample k's u (or v) is special (k + shift).
        for (size_t c = 0; c < 2; ++c)
            for (size_t shift = 0; shift < specials.size(); ++shift) {
                std::vector<float> inputs = ordinary;
                std::vector<Kind> kinds;
                // Sample k's size output floats are all tagged with the kind of the special placed
                // in it.
                for (uint32_t k = 0; k < kSamples; ++k) {
                    const Special& s = specials[(k + shift) % specials.size()];
                    inputs[sampleAt + 2 * k + c] = s.value;
                    kinds.insert(kinds.end(), size, s.kind);
                }
                runAll(inputs, kinds, Scope::kOneComponent,
                       std::string(c ? "v" : "u") + " of each sample special, rotated by " +
                           std::to_string(shift));
            }
    }
}

}  // namespace v3id::test::special
