// The machinery of the special-value sweep: the values, guarded buffers that
// notice every stray byte, the argument builders that turn a slot's signature
// into a call, and the comparison of each family's result classes with the
// portable form's.
//
// Every call is built from one flat list of input floats (the floats of every
// input record and every scalar float argument, in argument order). A sweep
// sets the list to ordinary values and then replaces one position, or one
// whole record, or everything, by a special value.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "v3id/types.h"
#include "v3id/v3id.h"
#include "tests/support/ulp.h"

namespace v3id::test::special {

// ---- The values ------------------------------------------------------------

enum class Kind { kOrdinary, kZero, kDenormal, kMinNormal, kNearOne, kHuge, kInfinity, kNaN };

struct Special {
    float value;
    Kind kind;
    const char* name;
};

inline const std::vector<Special>& Specials() {
    static const std::vector<Special> specials = {
        {0.0f, Kind::kZero, "+0"},
        {-0.0f, Kind::kZero, "-0"},
        {FromBits(0x00000001), Kind::kDenormal, "smallest denormal"},
        {FromBits(0x807FFFFF), Kind::kDenormal, "-largest denormal"},
        {FromBits(0x00800000), Kind::kMinNormal, "smallest normal"},
        {FromBits(0x80800000), Kind::kMinNormal, "-smallest normal"},
        {FromBits(0x3F7FFFFF), Kind::kNearOne, "1-ulp"},
        {FromBits(0x3F800001), Kind::kNearOne, "1+ulp"},
        {FromBits(0xBF800001), Kind::kNearOne, "-(1+ulp)"},
        {std::numeric_limits<float>::max(), Kind::kHuge, "largest finite"},
        {-std::numeric_limits<float>::max(), Kind::kHuge, "-largest finite"},
        {std::numeric_limits<float>::infinity(), Kind::kInfinity, "+inf"},
        {-std::numeric_limits<float>::infinity(), Kind::kInfinity, "-inf"},
        {FromBits(0x7FC00000), Kind::kNaN, "NaN"},
        {FromBits(0xFFC00001), Kind::kNaN, "-NaN"},
    };
    return specials;
}

// Result classes are compared only where they do not depend on choices the
// families are free to make. Huge and infinite inputs are left out: whether
// a sum of huge terms overflows, or whether inf - inf turns up, depends on
// the order of additions (each family's own) and on the x87 family's
// extended-range intermediates.
inline bool ClassesComparable(Kind kind) { return kind != Kind::kHuge && kind != Kind::kInfinity; }

// Ordinary input number i: moderate, nonzero, of both signs, and varied
// enough that ordinary matrices are invertible and ordinary vectors neither
// parallel nor of unit length.
inline float Ordinary(size_t i) {
    return float(int((i * 37 + 11) % 17) - 8) / 8.0f + 0.0625f + float(i % 5) * 0.01f;
}

inline std::vector<float> OrdinaryInputs(size_t count) {
    std::vector<float> inputs(count);
    for (size_t i = 0; i < count; ++i) inputs[i] = Ordinary(i);
    return inputs;
}

enum class Class : uint8_t { kFinite, kInfinite, kNaN };

inline Class ClassOf(float f) {
    if (std::isnan(f)) return Class::kNaN;
    if (std::isinf(f)) return Class::kInfinite;
    return Class::kFinite;
}

inline const char* ClassName(Class c) {
    switch (c) {
        case Class::kFinite:
            return "finite";
        case Class::kInfinite:
            return "infinite";
        case Class::kNaN:
            return "NaN";
    }
    return "?";
}

// ---- Documented differences between families -------------------------------

// How much of the input is special when a difference shows.
enum class Scope { kOneComponent, kWholeRecord };

struct Difference {
    const char* family;
    const char* operation;
    Kind kind;
    Scope scope;
    const char* what;  // what the family gives where the portable form differs
};

// Defined in documented_differences.cpp.
const std::vector<Difference>& DocumentedDifferences();

inline const Difference* FindDifference(std::string_view family, std::string_view operation,
                                        Kind kind, Scope scope) {
    for (const Difference& d : DocumentedDifferences())
        if (family == d.family && operation == d.operation && kind == d.kind && scope == d.scope)
            return &d;
    return nullptr;
}

// ---- Guarded buffers -------------------------------------------------------

// A heap block of exactly guard + size + guard bytes (so the address
// sanitizer also sees a write past the far guard), filled with a pattern.
// Only the ranges marked writable may change during the call.
class Block {
  public:
    static constexpr size_t kGuard = 32;
    static constexpr unsigned char kFill = 0xA5;

    Block(size_t size, size_t misalign)
        : lead_(kGuard + misalign),
          size_(size),
          bytes_(lead_ + size + kGuard, kFill),
          writable_(bytes_.size(), false) {}

    unsigned char* data() { return bytes_.data() + lead_; }
    const unsigned char* data() const { return bytes_.data() + lead_; }
    size_t size() const { return size_; }

    void AllowWrite(size_t offset, size_t length) {
        for (size_t i = 0; i < length; ++i) writable_[lead_ + offset + i] = true;
    }
    void ForbidAll() { writable_.assign(writable_.size(), false); }
    void Seal() { snapshot_ = bytes_; }

    // The offset (from data()) of the first byte that changed outside the
    // writable ranges: negative in the leading guard.
    std::optional<ptrdiff_t> StrayWrite() const {
        for (size_t i = 0; i < bytes_.size(); ++i)
            if (!writable_[i] && bytes_[i] != snapshot_[i]) return ptrdiff_t(i) - ptrdiff_t(lead_);
        return std::nullopt;
    }

    float FloatAt(size_t offset) const {
        float f;
        std::memcpy(&f, data() + offset, sizeof f);
        return f;
    }

  private:
    size_t lead_;
    size_t size_;
    std::vector<unsigned char> bytes_;
    std::vector<bool> writable_;
    std::vector<unsigned char> snapshot_;
};

// ---- One call --------------------------------------------------------------

// What a call left behind: the class of every output float (in argument
// order, then a float result), whether a pointer result was null, and the
// first stray write.
struct Observation {
    bool null = false;
    std::vector<Class> classes;
    std::string stray;
};

// The blocks of one call. Inputs are blocks with nothing writable, so a write
// into an input record counts as stray too.
struct Frame {
    Frame(const std::vector<float>& in, size_t misalign) : inputs(in), misalign(misalign) {}

    // Records may sit anywhere a float may; pointer arrays keep the natural
    // alignment of pointers (`aligned`).
    Block& NewBlock(size_t size, const char* what, bool output, bool aligned = false) {
        blocks.push_back({std::make_unique<Block>(size, aligned ? 0 : misalign), what, output});
        return *blocks.back().block;
    }
    float Next() { return inputs.at(cursor++); }
    void SealAll() {
        for (auto& b : blocks) b.block->Seal();
    }
    std::string Strays() const {
        for (size_t i = 0; i < blocks.size(); ++i)
            if (auto at = blocks[i].block->StrayWrite()) {
                std::ostringstream s;
                s << "stray write at byte " << *at << " of " << blocks[i].what
                  << " (argument block " << i << ", " << blocks[i].block->size() << " bytes)";
                return s.str();
            }
        return {};
    }
    void CollectOutputClasses(std::vector<Class>& classes) const {
        for (const auto& b : blocks) {
            if (!b.output || !b.floats) continue;
            for (size_t o = 0; o + sizeof(float) <= b.block->size(); o += sizeof(float))
                classes.push_back(ClassOf(b.block->FloatAt(o)));
        }
    }

    struct Entry {
        std::unique_ptr<Block> block;
        const char* what;
        bool output;
        bool floats = true;
    };
    const std::vector<float>& inputs;
    size_t cursor = 0;
    size_t misalign;
    uint32_t count = 0;  // the element count of an array call
    std::vector<Entry> blocks;
};

template <class T>
inline constexpr bool kFloatRecord =
    std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> ||
    std::is_same_v<T, Quaternion> || std::is_same_v<T, Plane> || std::is_same_v<T, Color> ||
    std::is_same_v<T, Matrix> || std::is_same_v<T, float>;

// ArgBuilder<A>: how many input floats argument type A takes, and how to
// make it from the frame.
template <class A>
struct ArgBuilder;

template <class T>
requires kFloatRecord<T>
struct ArgBuilder<const T*> {
    static constexpr size_t kFloats = sizeof(T) / sizeof(float);
    static const T* Make(Frame& frame) {
        Block& block = frame.NewBlock(sizeof(T), "an input record", false);
        float values[kFloats];
        for (float& v : values) v = frame.Next();
        std::memcpy(block.data(), values, sizeof values);
        return reinterpret_cast<const T*>(block.data());
    }
};

template <class T>
requires kFloatRecord<T>
struct ArgBuilder<T*> {
    static constexpr size_t kFloats = 0;
    static T* Make(Frame& frame) {
        Block& block = frame.NewBlock(sizeof(T), "an output record", true);
        block.AllowWrite(0, sizeof(T));
        return reinterpret_cast<T*>(block.data());
    }
};

template <>
struct ArgBuilder<float> {
    static constexpr size_t kFloats = 1;
    static float Make(Frame& frame) { return frame.Next(); }
};

// A viewport of 640 x 480 at (0, 0); its depth range comes from the inputs.
template <>
struct ArgBuilder<const D3DVIEWPORT9*> {
    static constexpr size_t kFloats = 2;
    static const D3DVIEWPORT9* Make(Frame& frame) {
        Block& block = frame.NewBlock(sizeof(D3DVIEWPORT9), "the viewport", false);
        D3DVIEWPORT9 viewport{0, 0, 640, 480, 0.0f, 0.0f};
        viewport.MinZ = frame.Next();
        viewport.MaxZ = frame.Next();
        std::memcpy(block.data(), &viewport, sizeof viewport);
        return reinterpret_cast<const D3DVIEWPORT9*>(block.data());
    }
};

// The element count of an array call (always its last argument).
template <>
struct ArgBuilder<uint32_t> {
    static constexpr size_t kFloats = 0;
    static uint32_t Make(Frame& frame) { return frame.count; }
};

// The operations that may answer null (and must then leave their first
// output untouched).
inline bool MayReturnNull(std::string_view operation) {
    return operation == "MatrixInverse" || operation == "PlaneIntersectLine";
}

template <class F>
struct Signature;

template <class R, class... A>
struct Signature<R (*)(A...)> {
    static constexpr size_t kInputs = (ArgBuilder<A>::kFloats + ... + 0);
    // (offset, length) of every argument that takes input floats.
    static std::vector<std::pair<size_t, size_t>> Records() {
        std::vector<std::pair<size_t, size_t>> records;
        size_t offset = 0;
        for (size_t n : {ArgBuilder<A>::kFloats...}) {
            if (n) records.push_back({offset, n});
            offset += n;
        }
        return records;
    }

    static Observation Call(R (*fn)(A...), std::string_view operation,
                            const std::vector<float>& inputs, size_t misalign) {
        Frame frame(inputs, misalign);
        std::tuple<A...> args{ArgBuilder<A>::Make(frame)...};
        frame.SealAll();
        Observation seen;
        if constexpr (std::is_void_v<R>) {
            std::apply(fn, args);
        } else if constexpr (std::is_same_v<R, float>) {
            const float r = std::apply(fn, args);
            frame.CollectOutputClasses(seen.classes);
            seen.classes.push_back(ClassOf(r));
            seen.stray = frame.Strays();
            return seen;
        } else {
            const R r = std::apply(fn, args);
            if (r == nullptr && MayReturnNull(operation)) {
                seen.null = true;
                frame.blocks[0].block->ForbidAll();  // a null answer leaves the output as it was
                frame.blocks[0].floats = false;
            } else if (static_cast<const void*>(r) != static_cast<const void*>(std::get<0>(args))) {
                seen.stray = "the result is not the output pointer";
            }
        }
        frame.CollectOutputClasses(seen.classes);
        if (seen.stray.empty()) seen.stray = frame.Strays();
        return seen;
    }
};

// ---- Reporting -------------------------------------------------------------

// Collects failures of one test; reports the first few in full and counts
// the rest, so one broken form does not bury the others.
class Report {
  public:
    explicit Report(std::string operation) : operation_(std::move(operation)) {}
    ~Report() {
        if (suppressed_)
            ADD_FAILURE() << operation_ << ": " << suppressed_ << " further failures not shown";
    }
    // V3ID_SWEEP_SHOW_ALL=1 in the environment shows every failure.
    void Fail(const std::string& message) {
        static const bool showAll = std::getenv("V3ID_SWEEP_SHOW_ALL") != nullptr;
        if (++failures_ <= kShown || showAll)
            ADD_FAILURE() << operation_ << ": " << message;
        else
            ++suppressed_;
    }
    const std::string& operation() const { return operation_; }

  private:
    static constexpr int kShown = 12;
    std::string operation_;
    int failures_ = 0;
    int suppressed_ = 0;
};

// Checks one family's observation against the portable form's. `kinds`
// gives the kind of special input behind each output float (all the same
// for single calls, per element for arrays); an empty vector means the
// classes are not compared at all.
inline void CompareWithPortable(Report& report, const std::string& family,
                                const Observation& portable, const Observation& form,
                                const std::vector<Kind>& kinds, Scope scope,
                                const std::string& input) {
    if (!form.stray.empty()) report.Fail(family + ", " + input + ": " + form.stray);
    if (family == "portable" || kinds.empty()) return;
    auto excused = [&](Kind kind) {
        return !ClassesComparable(kind) ||
               FindDifference(family, report.operation(), kind, scope) != nullptr;
    };
    if (form.null != portable.null) {
        if (!excused(kinds.front()))
            report.Fail(family + ", " + input + ": result is " + (form.null ? "null" : "not null") +
                        ", the portable form's is " + (portable.null ? "null" : "not null"));
        return;
    }
    if (form.classes.size() != portable.classes.size()) return;  // one of them answered null
    for (size_t i = 0; i < form.classes.size(); ++i) {
        const Kind kind = kinds[std::min(i, kinds.size() - 1)];
        if (form.classes[i] != portable.classes[i] && !excused(kind)) {
            report.Fail(family + ", " + input + ": output float " + std::to_string(i) + " is " +
                        ClassName(form.classes[i]) + ", the portable form's is " +
                        ClassName(portable.classes[i]));
            return;
        }
    }
}

// ---- The sweep of a single-record operation --------------------------------

template <class F>
struct NamedForm {
    std::string family;
    F function;
};

// Runs every form on: the ordinary inputs; each special value in each input
// position; each special value filling each whole input record; each
// special value in every position at once. Classes are compared with the
// portable form (the first form) in the first three.
template <class F>
void SweepForms(const std::string& operation, const std::vector<NamedForm<F>>& forms) {
    using Sig = Signature<F>;
    Report report(operation);
    const std::vector<float> ordinary = OrdinaryInputs(Sig::kInputs);
    size_t call = 0;

    auto runAll = [&](const std::vector<float>& inputs, std::optional<Kind> kind, Scope scope,
                      const std::string& input) {
        const size_t misalign = (call++ % 4) * sizeof(float);
        const Observation portable = Sig::Call(forms.front().function, operation, inputs, misalign);
        std::vector<Kind> kinds;
        if (kind) kinds.push_back(*kind);
        for (const auto& form : forms) {
            const Observation seen = &form == &forms.front()
                                         ? portable
                                         : Sig::Call(form.function, operation, inputs, misalign);
            CompareWithPortable(report, form.family, portable, seen, kinds, scope, input);
        }
    };

    runAll(ordinary, Kind::kOrdinary, Scope::kOneComponent, "ordinary inputs");
    for (const Special& s : Specials()) {
        for (size_t p = 0; p < Sig::kInputs; ++p) {
            std::vector<float> inputs = ordinary;
            inputs[p] = s.value;
            runAll(inputs, s.kind, Scope::kOneComponent,
                   std::string(s.name) + " in input float " + std::to_string(p));
        }
        for (const auto& [offset, length] : Sig::Records()) {
            if (length < 2) continue;  // a scalar was covered above
            std::vector<float> inputs = ordinary;
            for (size_t i = 0; i < length; ++i) inputs[offset + i] = s.value;
            runAll(inputs, s.kind, Scope::kWholeRecord,
                   std::string(s.name) + " in every float of the record at input float " +
                       std::to_string(offset));
        }
        runAll(std::vector<float>(Sig::kInputs, s.value), std::nullopt, Scope::kWholeRecord,
               std::string(s.name) + " in every input");
    }
}

}  // namespace v3id::test::special
