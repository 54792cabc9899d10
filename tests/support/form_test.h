// One test harness per operation, run once per processor family.
//
//   using MatrixMultiplyForms = test::FormTest<runtime::SlotId::MatrixMultiply>;
//   TEST_P(MatrixMultiplyForms, AgreesWithTheDoubleReference) {
//       Matrix out;
//       form()(&out, &a, &b);
//       EXPECT_TRUE(RecordWithinTolerance(out, expected, tolerance(OperationKind::Transform), m));
//   }
//   V3ID_FOR_EVERY_FORM(MatrixMultiplyForms);
//
// The suite gets one instance per family that has a form of the slot, named
// after the family ("portable" first), so a failure names its family and
// `--gtest_filter='*/sse2'` runs one family alone. The list of instances is
// the same on every x86 machine; a family this machine cannot execute (AVX on
// a processor without it) skips with the reason.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "tests/support/tolerance.h"

namespace v3id::test {

inline constexpr const char* kPortable = "portable";

// "portable", then every compiled family that has a form of `slot`.
inline std::vector<std::string> FamiliesWithAFormOf(runtime::SlotId slot) {
    std::vector<std::string> names{kPortable};
    for (const runtime::Family& family : runtime::CompiledFamilies())
        if (runtime::FormFor(family.forms(), static_cast<uint32_t>(slot)))
            names.push_back(family.name);
    return names;
}

// The record of a compiled family by name; null for "portable".
inline const runtime::Family* FamilyNamed(const std::string& name) {
    for (const runtime::Family& family : runtime::CompiledFamilies())
        if (name == family.name) return &family;
    return nullptr;
}

// The record types of an operation's function type: Output, the record its
// first parameter points to, and for the transforms by a matrix, single and
// strided, Input.
template <typename F>
struct RecordsOf;
template <typename R, typename Out, typename... Rest>
struct RecordsOf<R (*)(Out*, Rest...)> {
    using Output = Out;
};
template <typename Out, typename In>
struct RecordsOf<Out* (*)(Out*, const In*, const Matrix*)> {
    using Output = Out;
    using Input = In;
};
template <typename Out, typename In>
struct RecordsOf<Out* (*)(Out*, uint32_t, const In*, uint32_t, const Matrix*, uint32_t)> {
    using Output = Out;
    using Input = In;
};

template <runtime::SlotId S>
class FormTest : public ::testing::TestWithParam<std::string> {
  public:
    static constexpr runtime::SlotId kSlot = S;
    using Function = runtime::SlotFunction<S>;

    static std::vector<std::string> Families() { return FamiliesWithAFormOf(S); }
    // The same without "portable": for comparisons against the portable form.
    static std::vector<std::string> FamiliesBesidesPortable() {
        std::vector<std::string> names = Families();
        names.erase(names.begin());
        return names;
    }

    // Another family's form of the slot, for bit-for-bit claims between
    // families; null where that family has none or cannot run here.
    static Function formOf(const std::string& name) {
        if (name == kPortable) return portableForm();
        const runtime::Family* record = FamilyNamed(name);
        if (record == nullptr || !record->canRunHere()) return nullptr;
        return reinterpret_cast<Function>(
            runtime::FormFor(record->forms(), static_cast<uint32_t>(S)));
    }

  protected:
    void SetUp() override {
        const runtime::Family* record = FamilyNamed(family());
        if (record == nullptr) {
            ASSERT_TRUE(portable()) << "no family is named " << family();
            form_ = reinterpret_cast<Function>(runtime::PortableSlot(static_cast<uint32_t>(S)));
            return;
        }
        if (!record->canRunHere()) GTEST_SKIP() << "this processor cannot execute " << family();
        form_ =
            reinterpret_cast<Function>(runtime::FormFor(record->forms(), static_cast<uint32_t>(S)));
        ASSERT_NE(form_, nullptr) << family() << " has no form of this slot";
    }

    const std::string& family() const { return GetParam(); }
    bool portable() const { return family() == kPortable; }
    // The form under test.
    Function form() const { return form_; }
    // The portable form, for comparisons against it.
    static Function portableForm() {
        return reinterpret_cast<Function>(runtime::PortableSlot(static_cast<uint32_t>(S)));
    }
    // How far this family's result may stray, from the one table.
    FormTolerance tolerance(OperationKind kind) const { return ToleranceOf(family(), kind); }

    // The portable form lies within `portableUlps` of the double reference
    // (one rounding, unless it rounds intermediate values); a family's form
    // lies within its tolerance of both the portable form's result and the
    // reference. `magnitude` is the size of the terms.
    template <typename Record>
    ::testing::AssertionResult Agrees(const Record& actual, const Record& portableResult,
                                      const Record& reference, float magnitude, OperationKind kind,
                                      uint32_t portableUlps = 1) const {
        if (portable()) return PortableAgainstReference(actual, reference, portableUlps);
        auto result = RecordWithinTolerance(actual, portableResult, tolerance(kind), magnitude);
        if (!result) return result << " (against the portable form)";
        result = RecordWithinTolerance(actual, reference, tolerance(kind), magnitude);
        if (!result) return result << " (against the double reference)";
        return result;
    }

  private:
    Function form_ = nullptr;
};

// An instance's name: its family's.
inline std::string FamilyOfInstance(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

}  // namespace v3id::test

// Instantiates a FormTest suite once per family that has a form of its slot.
#define V3ID_FOR_EVERY_FORM(Suite)                                                  \
    INSTANTIATE_TEST_SUITE_P(Family, Suite, ::testing::ValuesIn(Suite::Families()), \
                             ::v3id::test::FamilyOfInstance)

// Instantiates a FormTest suite once per family that has a form of its slot,
// but not for the portable form: for claims made against the portable form.
#define V3ID_FOR_EVERY_FAMILY_BESIDES_PORTABLE(Suite)                                              \
    INSTANTIATE_TEST_SUITE_P(Family, Suite, ::testing::ValuesIn(Suite::FamiliesBesidesPortable()), \
                             ::v3id::test::FamilyOfInstance)

// Instantiates a FormTest suite only for the named families: for claims that
// belong to those families alone (the x87 forms round once, the AVX forms give
// the bits of the forms they replace). Give such claims a suite name of their
// own, an alias of the operation's fixture:
//   using MatrixMultiplyOnX87 = MatrixMultiplyForms;
//   TEST_P(MatrixMultiplyOnX87, RoundsOnceFromExtendedPrecision) { ... }
//   V3ID_FOR_FAMILIES(MatrixMultiplyOnX87, "x87");
#define V3ID_FOR_FAMILIES(Suite, ...)                                       \
    INSTANTIATE_TEST_SUITE_P(Family, Suite, ::testing::Values(__VA_ARGS__), \
                             ::v3id::test::FamilyOfInstance)
