// Running a vector operation over every form this machine can run, and how
// far each processor family may stray from the portable form.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "math/runtime/dispatch.h"
#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id::test {

struct Tolerance {
    uint32_t ulps;
    float absolute;  // for results that cancel to near zero
};

// The portable form carries its sums in double and rounds once, so it lies
// within one ulp of a double reference.
inline constexpr Tolerance kPortableTolerance = {1, 1e-12f};

// Products and sums only. x87 keeps extended precision and rounds once, like
// the portable form; the other families sum in single precision in another
// order. The absolute part covers cancellation: test inputs are of order 1
// to 10, so a single-precision sum of four such products errs by a few 1e-6.
inline Tolerance ArithmeticTolerance(const std::string& family) {
    if (family == "portable") return kPortableTolerance;
    if (family == "x87") return {2, 1e-6f};
    return {4, 4e-6f};
}

// With a reciprocal or a reciprocal square root. SSE forms use an estimate
// with one Newton-Raphson step (about 22 good bits); the 3DNow! forms use the
// full-precision two-step refinement; the x87 normalisation takes a table
// lookup without refinement, good to 1.5e-6 relative (about 13 ulps).
inline Tolerance ReciprocalTolerance(const std::string& family) {
    if (family == "portable") return kPortableTolerance;
    if (family == "x87") return {32, 4e-6f};
    if (family == "3dnow" || family == "3dnow_ext") return {4, 4e-6f};
    return {8, 4e-6f};
}

template <typename F>
struct OutputOf;
template <typename R, typename Out, typename... Rest>
struct OutputOf<R (*)(Out*, Rest...)> {
    using type = Out;
};

// Runs every form of slot S on `args` (after the output pointer). The portable
// result must be within kPortableTolerance of `expected`; every other form's
// within its family's tolerance of the portable result. Each form must return
// its output pointer.
template <runtime::SlotId S, typename Record, typename... Args>
void ExpectEveryForm(Tolerance (*tolerance)(const std::string&), const Record& expected,
                     Args... args) {
    static_assert(std::is_same_v<typename OutputOf<runtime::SlotFunction<S>>::type, Record>);
    Record portable{};
    for (const auto& form : FormsOf<S>()) {
        Record out;
        std::memset(&out, 0xCD, sizeof out);
        EXPECT_EQ(form.function(&out, args...), &out) << form.family;
        if (form.family == "portable") {
            portable = out;
            EXPECT_TRUE(
                RecordNearUlps(out, expected, kPortableTolerance.ulps, kPortableTolerance.absolute))
                << runtime::SlotName(static_cast<uint32_t>(S));
        } else {
            const Tolerance t = tolerance(form.family);
            EXPECT_TRUE(RecordNearUlps(out, portable, t.ulps, t.absolute))
                << runtime::SlotName(static_cast<uint32_t>(S)) << " in the " << form.family
                << " form";
        }
    }
}

}  // namespace v3id::test
