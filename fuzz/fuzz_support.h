// Shared by the fuzz targets: reading numbers out of the fuzzer's bytes,
// exactly sized buffers whose untouched bytes can be checked afterwards, the
// forms to run (every form of a slot, and every family installed in the
// table for the operations built from other operations), and the error
// bounds that decide when two forms disagree.
//
// The bounds: the forms of an operation compute the same formula with sums
// in another order, extended or single precision, and reciprocals refined
// from an estimate. Each result is therefore compared with an exact value
// (double precision) within kUnits units of 2^-24 of the magnitudes that
// went into it (the sum of the absolute values of its terms), not of the
// result itself, so that cancellation does not make a correct form look
// wrong. Where that magnitude is so large against the value that no form can
// be expected to get a digit right (a w of a coordinate transform lost in
// rounding), or outside the range where the reciprocal estimates work,
// the element is not compared; it is still checked for memory safety.
//
// Single precision also has a range, and the forms reach a result through
// intermediates of their own (a product of matrices, a component before its
// division by w, a bone's transformed point before its weight). Such an
// intermediate can overflow although the exact result is in range, and an
// infinity times a zero weight or entry is NaN, so one overflow can reach
// every component behind it. Each computed quantity therefore also carries
// its peak, the largest magnitude of any single-precision intermediate
// behind it: beyond kPeakLimit the element is not compared. Below the
// smallest normal float an intermediate keeps no digits under 2^-126 (and
// the 3DNow! unit flushes it to zero), an absolute error that later products
// can scale up: each quantity carries that error too, its floor, and the
// floor is added to the bound. Both are zero-cost for values in range: the
// bound stays what the magnitudes give.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "v3id/types.h"
#include "v3id/v3id.h"
#include "tests/support/forms.h"

namespace v3id::fuzz {

// Units of 2^-24 allowed against the magnitude of the terms. Four products
// summed in any order cost at most about 4 units on each side of the
// comparison; a reciprocal estimate with one Newton-Raphson step about 3;
// the rest is headroom. A wrong element, a wrong stride or a wrong matrix
// entry misses by whole units of the value, far beyond this.
inline constexpr double kUnits = 32.0;
inline constexpr double kEpsilon = 0x1p-24;

// Magnitudes beyond which results are not compared: overflow, and the range
// where a reciprocal estimate gives zero or infinity, differ by design
// between the forms.
inline constexpr double kLargest = 0x1p100;
inline constexpr double kSmallestDivisor = 0x1p-60;
inline constexpr double kLargestDivisor = 0x1p60;

// An intermediate whose magnitude (the sum of the absolute values of its
// terms, in double) reaches this may overflow in single precision: FLT_MAX
// is just below 2^128, and the margin covers the rounding of the terms and
// of the sums on the way (and the refinement of a reciprocal estimate).
inline constexpr double kPeakLimit = 0x1p124;

// The absolute error one single-precision operation may make when its
// result falls below the smallest normal float: at most that float (flushed
// to zero), whatever the form.
inline constexpr double kUnderflow = 0x1p-126;

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The fuzzer's bytes as a stream of numbers; past the end everything is 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U16() { return Byte() | uint32_t(Byte()) << 8; }
    uint32_t U32() { return U16() | U16() << 16; }
    bool Bit() { return Byte() & 1; }
    size_t Remaining() const { return size_ - at_; }

    // Mostly numbers of moderate size, where every form is expected to agree;
    // now and then small dyadic values (exact sums, cancellation) and any bit
    // pattern at all (zeros, denormals, huge values, infinities, NaNs).
    float Float() {
        const uint8_t kind = Byte();
        if (kind < 200) {
            const uint32_t bits = U16();
            const int exponent = int(bits & 0x1F) - 12;  // 2^-12 .. 2^19
            const float mantissa = 1.0f + float(bits >> 5) / 2048.0f;
            const float value = std::ldexp(mantissa, exponent);
            return (kind & 1) ? -value : value;
        }
        if (kind < 240) return float(int8_t(Byte())) / 4.0f;
        float f;
        const uint32_t bits = U32();
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // A float in [-limit, limit] with a fraction, for normals and weights.
    float Bounded(float limit) { return (float(U16()) / 32767.5f - 1.0f) * limit; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A heap buffer of exactly the bytes a call may touch (so that the address
// sanitizer catches the first byte beyond), filled with a known pattern.
// `Mark` records the bytes the call is allowed to write; `CheckUntouched`
// then finds any other byte changed.
class Buffer {
  public:
    explicit Buffer(size_t size, uint8_t fill = 0xA5)
        : bytes_(size, fill), allowed_(size, false), fill_(fill) {}

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    std::vector<unsigned char>& bytes() { return bytes_; }

    void Mark(size_t offset, size_t length) {
        for (size_t i = 0; i < length; ++i) allowed_[offset + i] = true;
    }

    // For a buffer that was given contents after construction: the bytes
    // outside the marked ranges must still equal `before`.
    void CheckUntouched(const std::vector<unsigned char>& before, const std::string& who) const {
        for (size_t i = 0; i < bytes_.size(); ++i)
            if (!allowed_[i] && bytes_[i] != before[i])
                Fail(who + ": wrote byte " + std::to_string(i) + " outside its output elements");
    }

    void CheckUntouched(const std::string& who) const {
        for (size_t i = 0; i < bytes_.size(); ++i)
            if (!allowed_[i] && bytes_[i] != fill_)
                Fail(who + ": wrote byte " + std::to_string(i) + " outside its output elements");
    }

  private:
    std::vector<unsigned char> bytes_;
    std::vector<bool> allowed_;
    uint8_t fill_;
};

inline float LoadFloat(const unsigned char* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

inline void StoreFloat(unsigned char* p, float f) { std::memcpy(p, &f, sizeof f); }

inline bool Finite(double x) { return std::isfinite(x) && std::fabs(x) < kLargest; }

// Whether every single-precision intermediate of magnitude up to `peak`
// stays finite.
inline bool InFloatRange(double peak) { return peak < kPeakLimit; }

// Checks one computed component against its exact value. `magnitude` is the
// sum of the absolute values of the terms behind it (already divided by the
// divisor, for a coordinate transform); NaN or beyond range means "do not
// compare". `floor` is the absolute error underflow may have added on the
// way (see above); twice it goes into the bound, the doubling covering the
// rounding of the floor's own propagation.
inline void CheckNear(float actual, double exact, double magnitude, const std::string& who,
                      double floor = 0.0) {
    if (!Finite(exact) || !Finite(magnitude) || !std::isfinite(floor)) return;
    const double bound = kUnits * kEpsilon * magnitude + 0x1p-120 + 2.0 * floor;
    if (!(std::fabs(double(actual) - exact) <= bound)) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: got %.9g, expected %.9g within %.3g", who.c_str(),
                      double(actual), exact, bound);
        Fail(text);
    }
}

// ---- Forms and tables -----------------------------------------------------

// Puts the portable form in every slot and forgets the selection, so each
// run starts from the same table whatever the previous input did.
inline void PortableTable() { runtime::CopyPortableForms(runtime::dispatchTable); }

// Runs `body(name)` with the portable table and with one family this machine
// can run installed over it (the input chooses which), so that operations
// built from other operations also run over that family's forms for their
// parts. One family per input keeps the runs quick; the fuzzer's inputs
// soon cover them all.
template <typename Body>
void ForEachTable(uint8_t choice, Body body) {
    PortableTable();
    body(std::string("portable table"));
    std::vector<const runtime::Family*> runnable;
    for (const runtime::Family& family : runtime::CompiledFamilies())
        if (family.canRunHere() && !family.forms().empty()) runnable.push_back(&family);
    if (!runnable.empty()) {
        const runtime::Family& family = *runnable[choice % runnable.size()];
        runtime::InstallForms(runtime::dispatchTable, family.forms());
        body(std::string(family.name) + " table");
    }
    PortableTable();
}

// ---- Matrices in double ---------------------------------------------------

struct Exact {
    double m[4][4];
};

inline Exact ToExact(const Matrix& m) {
    Exact e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e.m[r][c] = m.m[r][c];
    return e;
}

inline Exact Identity() {
    Exact e{};
    for (int i = 0; i < 4; ++i) e.m[i][i] = 1.0;
    return e;
}

inline Exact Product(const Exact& a, const Exact& b) {
    Exact p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) p.m[r][c] += a.m[r][k] * b.m[k][c];
    return p;
}

inline Exact Absolute(const Exact& a) {
    Exact p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p.m[r][c] = std::fabs(a.m[r][c]);
    return p;
}

// Inverse by Gauss-Jordan with partial pivoting; false when singular.
inline bool Invert(const Exact& m, Exact& inverse) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m.m[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (!(std::fabs(a[pivot][c]) > 0.0)) return false;
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double p = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inverse.m[r][c] = a[r][c + 4];
    return true;
}

inline double NormInf(const Exact& m) {
    double best = 0.0;
    for (int r = 0; r < 4; ++r) {
        double s = 0.0;
        for (int c = 0; c < 4; ++c) s += std::fabs(m.m[r][c]);
        best = std::max(best, s);
    }
    return best;
}

inline double MaxEntry(const Exact& m) {
    double best = 0.0;
    for (const auto& row : m.m)
        for (double x : row) best = std::max(best, x);
    return best;
}

inline Exact Plus(const Exact& a, const Exact& b, double constant = 0.0) {
    Exact p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p.m[r][c] = a.m[r][c] + b.m[r][c] + constant;
    return p;
}

inline Exact Filled(double x) {
    Exact e;
    for (auto& row : e.m)
        for (double& entry : row) entry = x;
    return e;
}

// A matrix as the forms hold it in single precision: its exact value, the
// magnitudes its rounding is measured against, its floor and its peak (see
// the top of this file). The peak is one number for the whole matrix: an
// infinite entry, times a zero, is NaN in every column it reaches.
struct Tracked {
    Exact value;
    Exact magnitude;
    Exact floor;
    double peak = 0.0;
};

inline Tracked Track(const Exact& value) {
    return {value, Absolute(value), Exact{}, MaxEntry(Absolute(value))};
}

inline Tracked TrackedIdentity() { return Track(Identity()); }

// a * b formed in single precision: every term and partial sum is below the
// product of the magnitudes, and each of the 16 entries' four products and
// three sums may each lose one underflow.
inline Tracked Multiply(const Tracked& a, const Tracked& b) {
    Tracked p;
    p.value = Product(a.value, b.value);
    p.magnitude = Product(a.magnitude, b.magnitude);
    p.floor = Plus(Plus(Product(a.floor, b.magnitude), Product(a.magnitude, b.floor)),
                   Product(a.floor, b.floor), 7.0 * kUnderflow);
    p.peak = std::max({a.peak, b.peak, MaxEntry(p.magnitude)});
    return p;
}

// The exact row vector (v0, v1, v2, v3) . m, with the magnitude of each
// column's terms taken from m's magnitudes (|m| itself, or a larger matrix
// that accounts for the rounding of a product of matrices), and each
// column's floor and peak.
struct Transformed {
    double value[4];
    double magnitude[4];
    double floor[4];
    double peak[4];
};

inline Transformed Transform(const double v[4], const Tracked& m) {
    Transformed t{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            t.value[c] += v[r] * m.value.m[r][c];
            t.magnitude[c] += std::fabs(v[r]) * m.magnitude.m[r][c];
            t.floor[c] += std::fabs(v[r]) * m.floor.m[r][c];
        }
        t.floor[c] += 7.0 * kUnderflow;  // four products, three sums
        t.peak[c] = std::max(m.peak, t.magnitude[c]);
    }
    return t;
}

// The exact component c of a coordinate transform (x, y or z divided by w),
// the magnitude its error is measured against, its floor and its peak (that
// of the component and of w before the division, and of the quotient).
// False when the element is not to be compared: its w lost in rounding or
// underflow, outside the range of the reciprocal estimates, or an
// intermediate beyond the float range.
struct Coord {
    double value;
    double magnitude;
    double floor;
    double peak;
};

inline bool ExactCoord(const Transformed& t, int c, Coord& out) {
    const double w = t.value[3];
    const double aw = std::fabs(w);
    if (!(aw > kSmallestDivisor && aw < kLargestDivisor)) return false;
    if (4.0 * kUnits * kEpsilon * t.magnitude[3] >= aw) return false;
    if (8.0 * t.floor[3] >= aw) return false;  // w lost in underflow
    out.value = t.value[c] / w;
    out.magnitude =
        (t.magnitude[c] + std::fabs(out.value) * t.magnitude[3]) / aw + std::fabs(out.value);
    // The floors of x and w, through the division; the quotient may lose
    // one more underflow.
    out.floor = (t.floor[c] + std::fabs(out.value) * t.floor[3]) / aw + kUnderflow;
    out.peak = std::max({t.peak[c], t.peak[3], out.magnitude});
    return InFloatRange(out.peak);
}

// Checks the first `count` components of a coordinate transform's result
// against the exact transform `t`.
inline void CheckCoord(const float* actual, int count, const Transformed& t,
                       const std::string& who) {
    for (int c = 0; c < count; ++c) {
        Coord coord;
        if (ExactCoord(t, c, coord))
            CheckNear(actual[c], coord.value, coord.magnitude,
                      who + " component " + std::to_string(c), coord.floor);
    }
}

inline void CheckPlain(const float* actual, int count, const Transformed& t,
                       const std::string& who) {
    for (int c = 0; c < count; ++c)
        if (InFloatRange(t.peak[c]))
            CheckNear(actual[c], t.value[c], t.magnitude[c],
                      who + " component " + std::to_string(c), t.floor[c]);
}

// The 3DNow! unit has no denormals: a denormal operand counts as zero and a
// denormal result becomes zero. Multiplied by a huge value, a denormal input
// is not negligible, so where such a form (or a table holding them, or the
// AMD SSE array forms, which finish on the 3DNow! single forms) meets one,
// its results are not compared with the exact values.
inline bool FlushesDenormals(const std::string& formOrTable) {
    return formOrTable.find("3dnow") != std::string::npos ||
           formOrTable.find("amd_sse") != std::string::npos;
}

inline bool AnyDenormal(const float* f, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::fpclassify(f[i]) == FP_SUBNORMAL) return true;
    return false;
}

inline bool AllFinite(const float* f, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

}  // namespace v3id::fuzz
