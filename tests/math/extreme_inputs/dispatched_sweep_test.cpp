// Special values through every form of every dispatched operation: one test
// per slot and family, generated from the slot list. Each form must survive every input
// without touching a byte outside its outputs, and must agree with the
// portable form in the class (finite, infinite, NaN) of every output float
// wherever the class does not depend on the family's own choices, or where a
// documented difference says otherwise (documented_differences.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/extreme_inputs/pipeline_sweep.h"
#include "tests/math/extreme_inputs/sweep.h"
#include "tests/support/form_test.h"

namespace v3id::test::special {
namespace {

using runtime::SlotId;

// The portable form, then the form of `family` unless that is the portable
// one: each family is compared with the portable form in its own test.
template <SlotId S>
std::vector<NamedForm<runtime::SlotFunction<S>>> Named(const std::string& family) {
    // The slot's numeric index selects the entry in the portable table and in the family's form
    // table.
    const auto slot = static_cast<uint32_t>(S);
    // The portable form is always first; the sweeps use front() as the reference and compare each
    // later entry with it.
    std::vector<NamedForm<runtime::SlotFunction<S>>> named = {
        {kPortable, reinterpret_cast<runtime::SlotFunction<S>>(runtime::PortableSlot(slot))}};
    // If no family record is found, only the portable form is returned, and the sweep then just
    // compares it with itself.
    if (const runtime::Family* record = FamilyNamed(family))
        named.push_back({family, reinterpret_cast<runtime::SlotFunction<S>>(
                                     runtime::FormFor(record->forms(), slot))});
    return named;
}

// ---- Strided array transforms ----------------------------------------------

struct ArrayLayout {
    // n is the element count. The strides are byte distances between consecutive elements, used
    // directly as offsets into the blocks.
    uint32_t n, inStride, outStride;
};

// Left undefined, so only function types matching the specialization below can be used.
template <class F>
struct ArraySignature;

// (out, outStride, in, inStride, rest..., n): the rest is a matrix, or a
// viewport and three matrices, and the count.
template <class Out, class In, class... Rest>
struct ArraySignature<Out* (*)(Out*, uint32_t, const In*, uint32_t, Rest...)> {
    using F = Out* (*)(Out*, uint32_t, const In*, uint32_t, Rest...);
    static constexpr size_t kElementFloats = sizeof(In) / sizeof(float);
    static constexpr size_t kOutFloats = sizeof(Out) / sizeof(float);
    // A fold over the extra parameters' float counts; with no extra parameters the trailing + 0
    // gives zero.
    static constexpr size_t kRestInputs = (ArgBuilder<Rest>::kFloats + ... + 0);

    // The last element starts at (n - 1) * stride. For example, n 3, stride 32 and a 16-byte
    // element give 80 bytes. n 0 returns 0 instead of letting n - 1 wrap.
    static size_t Extent(uint32_t n, uint32_t stride, size_t element) {
        return n ? size_t(n - 1) * stride + element : 0;
    }

    // inputs: the n elements' floats, then the rest's.
    static Observation Call(F fn, const std::vector<float>& inputs, ArrayLayout layout,
                            size_t misalign) {
        // The element loop below must draw from the frame before the extra arguments are built,
        // matching the input order described above.
        Frame frame(inputs, misalign);
        frame.count = layout.n;
        Block& out = frame.NewBlock(Extent(layout.n, layout.outStride, sizeof(Out)),
                                    "the output array", true);
        frame.blocks.back().floats = false;
        // Only each element's own bytes are writable, so a write into the gap between strided
        // elements shows up as a stray.
        for (uint32_t k = 0; k < layout.n; ++k)
            out.AllowWrite(size_t(k) * layout.outStride, sizeof(Out));
        Block& in =
            frame.NewBlock(Extent(layout.n, layout.inStride, sizeof(In)), "the input array", false);
        for (uint32_t k = 0; k < layout.n; ++k)
            for (size_t c = 0; c < kElementFloats; ++c) {
                const float v = frame.Next();
                std::memcpy(in.data() + size_t(k) * layout.inStride + c * sizeof(float), &v,
                            sizeof v);
            }
        // A braced initializer evaluates left to right, so the extra arguments take their floats
        // in parameter order after the elements.
        std::tuple<Rest...> rest{ArgBuilder<Rest>::Make(frame)...};
        // Sealing comes only after every input has been written into its block.
        frame.SealAll();
        Out* const outPointer = reinterpret_cast<Out*>(out.data());
        // std::apply spreads the built extra arguments after the four fixed array parameters.
        Out* const r = std::apply(
            [&](auto... a) {
                return fn(outPointer, layout.outStride, reinterpret_cast<const In*>(in.data()),
                          layout.inStride, a...);
            },
            rest);
        Observation seen;
        if (r != outPointer) seen.stray = "the result is not the output pointer";
        // Classes are recorded element by element, then component by component, which is the same
        // order the sweep builds its expected kinds.
        for (uint32_t k = 0; k < layout.n; ++k)
            for (size_t c = 0; c < kOutFloats; ++c)
                seen.classes.push_back(
                    ClassOf(out.FloatAt(size_t(k) * layout.outStride + c * sizeof(float))));
        // A wrong return pointer takes priority; strays are reported only if that check passed.
        if (seen.stray.empty()) seen.stray = frame.Strays();
        return seen;
    }
};

// For example, this produces "n 3, strides in 32 out 32".
std::string Describe(ArrayLayout layout) {
    return "n " + std::to_string(layout.n) + ", strides in " + std::to_string(layout.inStride) +
           " out " + std::to_string(layout.outStride);
}

template <SlotId S>
void SweepArray(const std::string& operation,
                const std::vector<NamedForm<runtime::SlotFunction<S>>>& forms) {
    using Sig = ArraySignature<runtime::SlotFunction<S>>;
    const auto& specials = Specials();
    Report report(operation);
    // These are element sizes in bytes; a layout stride equal to them means the elements are
    // packed.
    constexpr uint32_t in = Sig::kElementFloats * sizeof(float);
    constexpr uint32_t out = Sig::kOutFloats * sizeof(float);
    // Counts on both sides of every family's batching threshold and with
    // every remainder; strides equal to the element and with gaps.
    const ArrayLayout layouts[] = {
        {17, in, out},    {13, in + 4, out + 8}, {11, in + 12, out + 4},
        {5, in, out + 4}, {3, 32, 32},           {1, in, out},
    };
    // Counts calls so that the misalignment cycles through 0, 4, 8 and 12 bytes.
    size_t call = 0;

    auto runAll = [&](const std::vector<float>& inputs, ArrayLayout layout,
                      const std::vector<Kind>& kinds, Scope scope, const std::string& input) {
        const size_t misalign = (call++ % 4) * sizeof(float);
        const std::string where = input + " (" + Describe(layout) + ")";
        // The portable form runs once per input set, and that observation is reused for form 0.
        const Observation portable = Sig::Call(forms.front().function, inputs, layout, misalign);
        for (size_t f = 0; f < forms.size(); ++f) {
            const Observation seen =
                f == 0 ? portable : Sig::Call(forms[f].function, inputs, layout, misalign);
            CompareWithPortable(report, forms[f].family, portable, seen, kinds, scope, where);
        }
    };

    // n = 0 writes nothing at all.
    runAll(OrdinaryInputs(Sig::kRestInputs), {0, in, out}, {}, Scope::kOneComponent, "no elements");

    for (const ArrayLayout layout : layouts) {
        const size_t elementInputs = size_t(layout.n) * Sig::kElementFloats;
        const std::vector<float> ordinary = OrdinaryInputs(elementInputs + Sig::kRestInputs);
        // Gives every output float of every element the same kind.
        auto sameKind = [&](Kind kind) {
            return std::vector<Kind>(size_t(layout.n) * Sig::kOutFloats, kind);
        };
        runAll(ordinary, layout, sameKind(Kind::kOrdinary), Scope::kOneComponent,
               "ordinary inputs");

        // Every special value in every component, in every lane position of
        // a batch: element k gets special (k + shift) mod count.
        for (size_t c = 0; c < Sig::kElementFloats; ++c)
            for (size_t shift = 0; shift < specials.size(); ++shift) {
                std::vector<float> inputs = ordinary;
                std::vector<Kind> kinds;
                for (uint32_t k = 0; k < layout.n; ++k) {
                    // For example, with five specials and shift 2, element 0 gets special 2 and
                    // element 4 gets special 1.
                    const Special& s = specials[(k + shift) % specials.size()];
                    // Only component c of each element is replaced; the other components stay
                    // ordinary.
                    inputs[k * Sig::kElementFloats + c] = s.value;
                    // Every output float of element k is expected to carry that element's special
                    // kind.
                    kinds.insert(kinds.end(), Sig::kOutFloats, s.kind);
                }
                runAll(inputs, layout, kinds, Scope::kOneComponent,
                       "special values in element component " + std::to_string(c) +
                           ", rotated by " + std::to_string(shift));
            }

        for (const Special& s : specials) {
            // In each position of the matrices and the viewport.
            for (size_t p = 0; p < Sig::kRestInputs; ++p) {
                std::vector<float> inputs = ordinary;
                inputs[elementInputs + p] = s.value;
                runAll(inputs, layout, sameKind(s.kind), Scope::kOneComponent,
                       std::string(s.name) + " in matrix/viewport float " + std::to_string(p));
            }
            // Whole elements, and whole matrices.
            std::vector<float> inputs = ordinary;
            std::fill(inputs.begin(), inputs.begin() + elementInputs, s.value);
            runAll(inputs, layout, sameKind(s.kind), Scope::kWholeRecord,
                   std::string(s.name) + " in every element float");
            // Slides a 16-float window over the inputs after the elements while a full window
            // fits; 48 extra floats give windows at 0, 16 and 32.
            for (size_t m = elementInputs; m + 16 <= inputs.size(); m += 16) {
                inputs = ordinary;
                std::fill(inputs.begin() + m, inputs.begin() + m + 16, s.value);
                runAll(inputs, layout, sameKind(s.kind), Scope::kWholeRecord,
                       std::string(s.name) + " in a whole matrix at float " +
                           std::to_string(m - elementInputs));
            }
            // Passing empty kinds when every input is special gives no per-float expectations for
            // this call.
            runAll(std::vector<float>(ordinary.size(), s.value), layout, {}, Scope::kWholeRecord,
                   std::string(s.name) + " in every input");
        }
    }
}

// ---- Half-float conversions --------------------------------------------------

struct HalfCase {
    uint32_t bits;  // a float's pattern, or a half's
    Kind kind;
};

// Floats around the edges of the half format besides the general specials.
std::vector<HalfCase> FloatsForHalves() {
    std::vector<HalfCase> cases;
    // Each general special is stored as its float bit pattern, with its kind.
    for (const Special& s : Specials()) cases.push_back({Bits(s.value), s.kind});
    const HalfCase edges[] = {
        {Bits(65504.0f), Kind::kOrdinary},
        {Bits(65519.99609375f), Kind::kOrdinary},
        {Bits(65520.0f), Kind::kHuge},
        {Bits(131008.0f), Kind::kHuge},
        {Bits(131040.0f), Kind::kHuge},
        {0x38800000, Kind::kOrdinary},  // 2^-14
        {0x33800000, Kind::kDenormal},
        {0x33000000, Kind::kDenormal},  // 2^-24, 2^-25
        {Bits(-6.0975552e-05f), Kind::kDenormal},
        {Bits(1.0f), Kind::kOrdinary},
    };
    cases.insert(cases.end(), std::begin(edges), std::end(edges));
    return cases;
}

std::vector<HalfCase> HalvesForFloats() {
    const uint32_t halves[] = {0x0000, 0x8000, 0x0001, 0x8001, 0x03FF, 0x0400, 0x3BFF,
                               0x3C00, 0x3C01, 0x7BFF, 0x7C00, 0x7FFF, 0xFFFF, 0xFC00};
    std::vector<HalfCase> cases;
    // Every half input is marked ordinary, so any difference from the portable output fails unless
    // a difference is documented for that kind.
    for (uint32_t h : halves) cases.push_back({h, Kind::kOrdinary});
    return cases;
}

// Runs a conversion of n elements whose inputs are the cases rotated by
// `shift`; compares every output bit pattern with the portable form's,
// unless a documented difference covers the element's kind.
template <class From, class To>
void SweepConversion(const std::string& operation, To* (*portableForm)(To*, const From*, uint32_t),
                     const std::vector<NamedForm<To* (*)(To*, const From*, uint32_t)>>& forms,
                     const std::vector<HalfCase>& cases) {
    Report report(operation);
    size_t call = 0;
    // The counts cover zero and values on both sides of multiples of 4, 8 and 16.
    const uint32_t counts[] = {0, 1, 3, 4, 5, 7, 8, 9, 16, 17, 31};
    for (uint32_t n : counts)
        for (size_t shift = 0; shift < cases.size(); ++shift) {
            // The misalignment alternates between 0 and 4 bytes from call to call.
            const size_t misalign = (call++ % 2) * sizeof(float);
            std::vector<To> expected;
            std::vector<Kind> kinds;
            // The portable run has to come first because it fills expected, which the later runs
            // compare against.
            auto run = [&](To* (*fn)(To*, const From*, uint32_t), const std::string& family) {
                Block in(n * sizeof(From), misalign), out(n * sizeof(To), misalign);
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t bits = cases[(k + shift) % cases.size()].bits;
                    // Float inputs copy the whole 32-bit pattern, while half inputs keep only its
                    // low 16 bits.
                    if constexpr (sizeof(From) == 4) {
                        std::memcpy(in.data() + k * sizeof(From), &bits, sizeof bits);
                    } else {
                        const uint16_t half = static_cast<uint16_t>(bits);
                        std::memcpy(in.data() + k * sizeof(From), &half, sizeof half);
                    }
                }
                // The whole contiguous output is writable, since these conversions take no stride.
                out.AllowWrite(0, n * sizeof(To));
                in.Seal();
                out.Seal();
                To* const outPointer = reinterpret_cast<To*>(out.data());
                To* const r = fn(outPointer, reinterpret_cast<const From*>(in.data()), n);
                const std::string where =
                    family + ", n " + std::to_string(n) + ", rotated by " + std::to_string(shift);
                if (r != outPointer) report.Fail(where + ": the result is not the output pointer");
                if (auto at = in.StrayWrite())
                    report.Fail(where + ": stray write at byte " + std::to_string(*at) +
                                " of the input");
                if (auto at = out.StrayWrite())
                    report.Fail(where + ": stray write at byte " + std::to_string(*at) +
                                " of the output");
                std::vector<To> got(n);
                // With n 0 nothing is copied.
                if (n) std::memcpy(got.data(), out.data(), n * sizeof(To));
                // The portable run only records its output and is never compared with itself.
                if (family == "portable") {
                    expected = got;
                    return;
                }
                for (uint32_t k = 0; k < n; ++k) {
                    const Kind kind = cases[(k + shift) % cases.size()].kind;
                    if (got[k] != expected[k] &&
                        !FindDifference(family, operation, kind, Scope::kOneComponent)) {
                        std::ostringstream s;
                        s << where << ": element " << k << " is 0x" << std::hex << uint32_t(got[k])
                          << ", the portable form's 0x" << uint32_t(expected[k]);
                        report.Fail(s.str());
                        // Only the first mismatching element of each run is reported.
                        break;
                    }
                }
            };
            run(portableForm, "portable");
            // Starts at 1 because entry 0 is the portable form, which has already run.
            for (size_t f = 1; f < forms.size(); ++f) run(forms[f].function, forms[f].family);
        }
}

// Picks the sweep for each slot at compile time, so only the matching branch is instantiated for a
// given function type.
template <SlotId S>
void SweepSlot(const std::string& operation, const std::string& family) {
    const auto forms = Named<S>(family);
    if constexpr (S == SlotId::Float32To16Array) {
        SweepConversion<float, Half>(operation, forms.front().function, forms, FloatsForHalves());
    } else if constexpr (S == SlotId::Float16To32Array) {
        SweepConversion<Half, float>(operation, forms.front().function, forms, HalvesForFloats());
    } else if constexpr (S == SlotId::SkinnedMeshUpdate) {
        SweepSkinnedMeshUpdate(forms);
    } else if constexpr (S == SlotId::NPatchTessellate) {
        SweepNPatchTessellate(forms);
    } else if constexpr (static_cast<uint32_t>(S) >=
                             static_cast<uint32_t>(SlotId::Vec2TransformArray) &&
                         static_cast<uint32_t>(S) <=
                             static_cast<uint32_t>(SlotId::PlaneTransformArray)) {
        SweepArray<S>(operation, forms);
    } else {
        // Every slot not named above goes through the general form sweep.
        SweepForms(operation, forms);
    }
}

// One test per slot and family. The table holds the portable forms
// throughout, so a portable form that composes other operations is portable
// all the way down.
#define V3ID_SPECIAL_VALUE_TEST(index, Name, Result, Params, Args) \
    using Name##Sweep = FormTest<SlotId::Name>;                    \
    TEST_P(Name##Sweep, SpecialValues) {                           \
        DispatchInitialize(0);                                     \
        SweepSlot<SlotId::Name>(#Name, family());                  \
    }                                                              \
    V3ID_FOR_EVERY_FORM(Name##Sweep);
// Expands the macro once per slot, giving a fixture alias and a parameterised test that calls
// DispatchInitialize(0) before sweeping that slot for the test's family.
V3ID_DISPATCH_SLOTS(V3ID_SPECIAL_VALUE_TEST)
#undef V3ID_SPECIAL_VALUE_TEST

}  // namespace
}  // namespace v3id::test::special
