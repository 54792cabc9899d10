#include "math/runtime/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "v3id/v3id.h"
#include "platform/os/registry.h"
#include "tests/math/runtime/fake_processor.h"
#include "tests/support/fresh_process.h"

namespace v3id {
namespace {

using platform::os::kDirect3DKey;
using runtime::FamilyId;
using runtime::GenericFunction;
using runtime::kSlotCount;
using runtime::SlotId;
using test::CpuModel;
using test::FakeProcessorScope;

// The form a slot holds: a family's form for it, or its portable form.
using Source = std::optional<FamilyId>;
constexpr Source kPortable = std::nullopt;

std::string NameOf(Source source) {
#if defined(V3ID_X86)
    if (source) return runtime::FamilyOf(*source).name;
#endif
    return "portable";
}

// The function `source` offers for `slot`; null when a family has none.
GenericFunction FormOf(Source source, uint32_t slot) {
#if defined(V3ID_X86)
    if (source) return runtime::FormFor(runtime::FamilyOf(*source).forms(), slot);
#endif
    return runtime::PortableSlot(slot);
}

// Every source whose form for `slot` is `function`: exactly one when the
// slot holds a form of its own operation that no other source shares.
std::vector<std::string> SourcesOf(uint32_t slot, GenericFunction function) {
    std::vector<std::string> sources;
    if (runtime::PortableSlot(slot) == function) sources.push_back(NameOf(kPortable));
    for (const runtime::Family& family : runtime::CompiledFamilies())
        if (runtime::FormFor(family.forms(), slot) == function) sources.push_back(family.name);
    return sources;
}

// The slot groups the selection treats alike, by what their operations are.
using Group = std::initializer_list<SlotId>;
bool In(Group group, uint32_t slot) {
    for (SlotId member : group)
        if (static_cast<uint32_t>(member) == slot) return true;
    return false;
}
// The x87 forms, which every outcome starts from: the plain and normal
// transforms of single vectors, the matrix products and Vec3Normalize.
// PlaneTransform takes the x87 Vec4Transform.
constexpr Group kX87Slots = {
    SlotId::Vec2Transform,       SlotId::Vec3Transform,           SlotId::Vec4Transform,
    SlotId::MatrixMultiply,      SlotId::MatrixMultiplyTranspose, SlotId::Vec2TransformNormal,
    SlotId::Vec3TransformNormal, SlotId::Vec3Normalize,           SlotId::PlaneTransform,
};
// The 3DNow! family serves every single-record operation but
// MatrixTransformation; the strided arrays and the pipeline kernels are not
// its own.
bool InAmd3DNowClass(uint32_t slot) {
    return slot <= static_cast<uint32_t>(SlotId::Float16To32Array) &&
           slot != static_cast<uint32_t>(SlotId::MatrixTransformation);
}
// The operations the extended 3DNow! instructions speed up.
constexpr Group kAmd3DNowExtSlots = {
    SlotId::Vec3Unproject,
    SlotId::MatrixInverse,
    SlotId::QuaternionRotationMatrix,
    SlotId::MatrixRotationQuaternion,
};
// The strided transform arrays: AMD's SSE forms within the 3DNow! outcome.
constexpr Group kTransformArraySlots = {
    SlotId::Vec2TransformArray, SlotId::Vec2TransformCoordArray, SlotId::Vec2TransformNormalArray,
    SlotId::Vec3TransformArray, SlotId::Vec3TransformCoordArray, SlotId::Vec3TransformNormalArray,
    SlotId::Vec4TransformArray, SlotId::PlaneTransformArray,
};
// The operations neither SSE-class outcome replaces.
constexpr Group kPortableOnSseClass = {
    SlotId::PlaneFromPointNormal,
    SlotId::Vec3Project,
    SlotId::Vec3Unproject,
    SlotId::QuaternionToAxisAngle,
    SlotId::MatrixTranslation,
    SlotId::QuaternionRotationAxis,
    SlotId::MatrixRotationX,
    SlotId::MatrixRotationY,
    SlotId::MatrixRotationZ,
    SlotId::MatrixScaling,
    SlotId::QuaternionSlerp,
    SlotId::QuaternionBaryCentric,
    SlotId::MatrixTranspose,
    SlotId::MatrixRotationQuaternion,
    SlotId::MatrixTransformation,
    SlotId::MatrixRotationYawPitchRoll,
    SlotId::MatrixAffineTransformation,
    SlotId::MatrixRotationAxis,
    SlotId::QuaternionSquad,
    SlotId::QuaternionSquadSetup,
    SlotId::Vec2Normalize,
    SlotId::QuaternionLn,
    SlotId::QuaternionExp,
    SlotId::Float32To16Array,
    SlotId::Vec3ProjectArray,
    SlotId::Vec3UnprojectArray,
    SlotId::MatrixTransformation2D,
    SlotId::MatrixAffineTransformation2D,
};
// Where the SSE2 outcome installs the SSE family's very function.
constexpr Group kSse2TakesSse = {
    SlotId::Vec2Transform,       SlotId::Vec2TransformNormal, SlotId::Vec4Normalize,
    SlotId::Vec2TransformCoord,  SlotId::Vec2Hermite,         SlotId::QuaternionMultiply,
    SlotId::QuaternionNormalize, SlotId::PlaneIntersectLine,  SlotId::Vec2CatmullRom,
    SlotId::Vec2BaryCentric,     SlotId::Vec3Hermite,         SlotId::Vec3CatmullRom,
    SlotId::Vec3BaryCentric,     SlotId::Vec4Hermite,         SlotId::Vec4CatmullRom,
    SlotId::Vec4BaryCentric,     SlotId::SkinnedMeshUpdate,   SlotId::NPatchTessellate,
};

enum class Avx { No, Yes, WithF16c };

// What a selection is expected to leave: the state DispatchInitialize
// answers, and the forms laid over the base forms.
struct Outcome {
    uint32_t state = kStateBase;
    bool amd3DNow = false;     // the 3DNow! forms
    bool amd3DNowExt = false;  // the extended 3DNow! forms over them
    bool amdSse = false;       // AMD's SSE array forms
    Avx avx = Avx::No;         // the AVX forms over the SSE class
};
constexpr Outcome kBase{};
constexpr Outcome Amd3DNow(bool forms, bool extended, bool amdSse) {
    return {kState3DNow, forms, extended, amdSse};
}
constexpr Outcome Sse2Class(Avx avx = Avx::No) { return {.state = kStateSse2, .avx = avx}; }
constexpr Outcome SseClass(Avx avx = Avx::No) { return {.state = kStateSse, .avx = avx}; }

// The source whose form `slot` must hold after `outcome`.
Source Expected(uint32_t slot, const Outcome& outcome) {
    // Without x86 there is no processor family.
    if (runtime::CompiledFamilies().empty()) return kPortable;
    Source source = In(kX87Slots, slot) ? Source{FamilyId::X87} : kPortable;
    switch (outcome.state) {
        case kState3DNow:
            if (outcome.amd3DNow && InAmd3DNowClass(slot)) source = FamilyId::Amd3DNow;
            if (outcome.amd3DNowExt && In(kAmd3DNowExtSlots, slot)) source = FamilyId::Amd3DNowExt;
            if (outcome.amdSse && In(kTransformArraySlots, slot)) source = FamilyId::AmdSse;
            break;
        case kStateSse:
            if (!In(kPortableOnSseClass, slot)) source = FamilyId::Sse;
            break;
        case kStateSse2:
            // QuaternionInverse has no SSE2-class form.
            if (In(kSse2TakesSse, slot))
                source = FamilyId::Sse;
            else if (!In(kPortableOnSseClass, slot) &&
                     slot != static_cast<uint32_t>(SlotId::QuaternionInverse))
                source = FamilyId::Sse2;
            break;
    }
    // The AVX forms give the results of the forms they replace, so they go
    // only where the SSE class put its own; the F16C conversions may replace
    // a portable form too.
    if (outcome.avx != Avx::No && FormOf(FamilyId::Avx, slot)) {
        EXPECT_TRUE(source == FamilyId::Sse || source == FamilyId::Sse2)
            << runtime::SlotName(slot) << ": an AVX form over " << NameOf(source);
        source = FamilyId::Avx;
    }
    if (outcome.avx == Avx::WithF16c && FormOf(FamilyId::AvxF16c, slot)) source = FamilyId::AvxF16c;
    return source;
}

struct RegistryValue {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
};

RegistryValue Dword(const char* name, DWORD value) {
    std::vector<BYTE> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return {name, REG_DWORD, bytes};
}

void ClearSwitches() {
    for (const char* name :
         {"DisablePSGP", "DisableV3IDPSGP", "DisableMMX", "DisableV3IDAVX", "V3IDDoNotMute"})
        platform::os::DeleteRegistryValue(kDirect3DKey, name);
}

// Processors of the classes the selection tells apart.
CpuModel Pentium() { return {.mmx = true}; }
CpuModel PentiumIII() { return {.mmx = true, .sse = true}; }
CpuModel Pentium4() { return {.mmx = true, .sse = true, .sse2 = true}; }
CpuModel K6_2() { return {.mmx = true, .amd3DNow = true}; }
CpuModel AthlonXP() {
    return {.mmx = true, .sse = true, .amd3DNow = true, .amd3DNowExt = true, .mmxExt = true};
}
CpuModel Athlon64() {
    return {.mmx = true,
            .sse = true,
            .sse2 = true,
            .amd3DNow = true,
            .amd3DNowExt = true,
            .mmxExt = true};
}
// A processor of today: AVX and F16C, the system saving the x87, XMM and YMM
// states.
CpuModel WithAvx(CpuModel cpu) {
    cpu.avx = cpu.osxsave = cpu.f16c = true;
    cpu.xcr0 = 7;
    return cpu;
}

struct Scenario {
    const char* name;  // the test's name: letters and digits only
    CpuModel cpu;
    std::vector<RegistryValue> registry;
    Outcome outcome;
};

std::vector<Scenario> Scenarios() {
    CpuModel noCpuid{.cpuid = false};
    CpuModel zeroLeaves = Pentium4();
    zeroLeaves.highestLeaf = 0;  // leaf-1 bits are not looked at
    CpuModel sse2WithoutOs = Pentium4();
    sse2WithoutOs.osSse = 0;  // the SSE2 decision rests on CPUID alone
    CpuModel sseWithoutOs = PentiumIII();
    sseWithoutOs.osSse = 0;
    CpuModel osOnly3DNow = PentiumIII();
    osOnly3DNow.os3DNow = 1;  // reported by the system, absent from CPUID
    CpuModel noMmx3DNow = AthlonXP();
    noMmx3DNow.mmx = false;
    CpuModel extWithoutMmxExt = AthlonXP();
    extWithoutMmxExt.mmxExt = false;
    CpuModel extWithout3DNow = AthlonXP();
    extWithout3DNow.amd3DNow = false;  // the extension flags alone
    extWithout3DNow.os3DNow = 1;
    CpuModel noExtendedLeaves = Athlon64();
    noExtendedLeaves.highestExtended = 0x80000000;  // the 3DNow! bits are not looked at
    noExtendedLeaves.os3DNow = 1;
    CpuModel zeroLeaves3DNow = AthlonXP();
    zeroLeaves3DNow.highestLeaf = 0;  // no MMX or SSE bits: neither 3DNow! nor AMD SSE forms

    CpuModel avxWithoutF16c = WithAvx(Pentium4());
    avxWithoutF16c.f16c = false;
    CpuModel avxWithoutOsxsave = WithAvx(Pentium4());
    avxWithoutOsxsave.osxsave = false;  // XGETBV is not there to ask
    CpuModel avxWithoutYmm = WithAvx(Pentium4());
    avxWithoutYmm.xcr0 = 3;
    CpuModel avxWithoutXmm = WithAvx(Pentium4());
    avxWithoutXmm.xcr0 = 5;
    CpuModel ymmWithoutAvx = WithAvx(Pentium4());
    ymmWithoutAvx.avx = false;
    CpuModel avxZeroLeaves = WithAvx(Pentium4());
    avxZeroLeaves.highestLeaf = 0;

    const std::vector<BYTE> binaryOne = {1, 0, 0, 0};
    const std::vector<BYTE> textOne = {'1', 0};
    const Outcome full3DNow = Amd3DNow(true, true, true);
    return {
        {"NoProcessorFeature", Pentium(), {}, kBase},
        {"NoCpuidAtAll", noCpuid, {}, kBase},
        {"HighestStandardLeafZero", zeroLeaves, {}, kBase},
        {"Sse2Class", Pentium4(), {}, Sse2Class()},
        {"Sse2ByCpuidEvenWhenTheSystemDeniesSse", sse2WithoutOs, {}, Sse2Class()},
        {"SseClass", PentiumIII(), {}, SseClass()},
        {"SseWithoutTheSystemsSupport", sseWithoutOs, {}, kBase},
        {"Amd3DNowWithoutSse", K6_2(), {}, Amd3DNow(true, false, false)},
        {"Amd3DNowWithExtensionsAndSse", AthlonXP(), {}, full3DNow},
        {"Amd3DNowWithExtensionsSseAndSse2", Athlon64(), {}, full3DNow},
        {"Amd3DNowExtensionWithoutTheMmxExtension",
         extWithoutMmxExt,
         {},
         Amd3DNow(true, false, true)},
        {"Amd3DNowExtensionFlagsWithout3DNow", extWithout3DNow, {}, Amd3DNow(false, false, true)},
        {"Amd3DNowReportedWithoutMmx", noMmx3DNow, {}, Amd3DNow(false, false, true)},
        {"Amd3DNowReportedByTheSystemOnly", osOnly3DNow, {}, Amd3DNow(false, false, true)},
        {"Amd3DNowReportedWithoutExtendedLeaves",
         noExtendedLeaves,
         {},
         Amd3DNow(false, false, true)},
        {"Amd3DNowWithHighestStandardLeafZero", zeroLeaves3DNow, {}, Amd3DNow(false, false, false)},
        {"DisablePSGP1", Pentium4(), {Dword("DisablePSGP", 1)}, kBase},
        {"DisablePSGP1OnAnAmd3DNowProcessor", Athlon64(), {Dword("DisablePSGP", 1)}, kBase},
        {"DisablePSGP2SkipsAmd3DNow", Athlon64(), {Dword("DisablePSGP", 2)}, Sse2Class()},
        {"DisablePSGP2OnAnAmd3DNowOnlyProcessor", K6_2(), {Dword("DisablePSGP", 2)}, kBase},
        {"DisablePSGP2OnAnSseProcessor", PentiumIII(), {Dword("DisablePSGP", 2)}, SseClass()},
        {"DisablePSGPOfAnotherValue", Athlon64(), {Dword("DisablePSGP", 3)}, full3DNow},
        {"DisableV3IDPSGP0OverridesDisablePSGP1",
         Pentium4(),
         {Dword("DisablePSGP", 1), Dword("DisableV3IDPSGP", 0)},
         Sse2Class()},
        {"DisableV3IDPSGP1OverridesDisablePSGP0",
         Pentium4(),
         {Dword("DisablePSGP", 0), Dword("DisableV3IDPSGP", 1)},
         kBase},
        {"DisableV3IDPSGP1Alone", PentiumIII(), {Dword("DisableV3IDPSGP", 1)}, kBase},
        {"DisableV3IDPSGP2OverridesDisablePSGP1",
         Athlon64(),
         {Dword("DisablePSGP", 1), Dword("DisableV3IDPSGP", 2)},
         Sse2Class()},
        {"DisablePSGPAsBinaryIsIgnored",
         Pentium4(),
         {{"DisablePSGP", REG_BINARY, binaryOne}},
         Sse2Class()},
        {"DisablePSGPAsTextIsIgnored", Pentium4(), {{"DisablePSGP", REG_SZ, textOne}}, Sse2Class()},
        {"DisableV3IDPSGPAsBinaryLeavesDisablePSGPInCharge",
         Pentium4(),
         {Dword("DisablePSGP", 1), {"DisableV3IDPSGP", REG_BINARY, {0, 0, 0, 0}}},
         kBase},
        {"AvxOverSse2", WithAvx(Pentium4()), {}, Sse2Class(Avx::WithF16c)},
        {"AvxOverSse", WithAvx(PentiumIII()), {}, SseClass(Avx::WithF16c)},
        {"AvxWithoutF16c", avxWithoutF16c, {}, Sse2Class(Avx::Yes)},
        {"AvxWithoutOsxsave", avxWithoutOsxsave, {}, Sse2Class()},
        {"AvxTheSystemSavingNoYmmState", avxWithoutYmm, {}, Sse2Class()},
        {"AvxTheSystemSavingYmmButNotXmmState", avxWithoutXmm, {}, Sse2Class()},
        {"OsxsaveAndTheYmmStateWithoutAvx", ymmWithoutAvx, {}, Sse2Class()},
        {"AvxWithHighestStandardLeafZero", avxZeroLeaves, {}, kBase},
        {"AvxOnAnAmd3DNowProcessor", WithAvx(Athlon64()), {}, full3DNow},
        {"AvxOnAProcessorWithoutSse", WithAvx(Pentium()), {}, kBase},
        {"DisablePSGP1KeepsAvxOut", WithAvx(Pentium4()), {Dword("DisablePSGP", 1)}, kBase},
        {"DisablePSGP2AvxOverTheSse2Forms",
         WithAvx(Athlon64()),
         {Dword("DisablePSGP", 2)},
         Sse2Class(Avx::WithF16c)},
        {"DisableV3IDAVX1", WithAvx(Pentium4()), {Dword("DisableV3IDAVX", 1)}, Sse2Class()},
        {"DisableV3IDAVXOfAnotherValue",
         WithAvx(PentiumIII()),
         {Dword("DisableV3IDAVX", 0x100)},
         SseClass()},
        {"DisableV3IDAVX0",
         WithAvx(Pentium4()),
         {Dword("DisableV3IDAVX", 0)},
         Sse2Class(Avx::WithF16c)},
        {"DisableV3IDAVXAsTextIsIgnored",
         WithAvx(Pentium4()),
         {{"DisableV3IDAVX", REG_SZ, textOne}},
         Sse2Class(Avx::WithF16c)},
    };
}

// Test names carry the scenario; its bytes say nothing.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// Sets the scenario's switches and runs a fresh selection on its processor.
void Select(const Scenario& scenario) {
    ClearSwitches();
    for (const RegistryValue& value : scenario.registry)
        platform::os::SetRegistryValue(kDirect3DKey, value.name, value.type, value.bytes);
    FakeProcessorScope processor(scenario.cpu);
    DispatchInitialize(0);
    DispatchInitialize(1);
}

void Reset() {
    DispatchInitialize(0);
    ClearSwitches();
}

class Selection : public testing::TestWithParam<Scenario> {
  protected:
    void TearDown() override { Reset(); }
};

// The state the scenario's processor and switches select, and in every slot
// the form of exactly the source the outcome gives it: a function listed for
// that very slot (so of its type), which no other source shares.
TEST_P(Selection, StateAndTheFormOfEverySlot) {
    const Scenario& scenario = GetParam();
    Select(scenario);
    EXPECT_EQ(DispatchInitialize(1), scenario.outcome.state);
    EXPECT_EQ(runtime::dispatchState.load(), scenario.outcome.state);
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        const Source expected = Expected(slot, scenario.outcome);
        ASSERT_NE(FormOf(expected, slot), nullptr)
            << NameOf(expected) << " has no form for " << runtime::SlotName(slot);
        EXPECT_EQ(SourcesOf(slot, runtime::LoadSlot(runtime::dispatchTable, slot)),
                  std::vector<std::string>{NameOf(expected)})
            << "slot " << slot << " " << runtime::SlotName(slot);
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, Selection, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// How many slots each installation fills on the processors of its class: a
// check on the slot groups above that does not depend on them.
TEST(VariantSelection, EachInstallationFillsItsNumberOfSlots) {
#if !defined(V3ID_X86)
    GTEST_SKIP() << "no processor family outside x86";
#endif
    struct Case {
        const char* name;
        Scenario scenario;
        std::vector<std::pair<FamilyId, int>> slotsOf;
    };
    const Case cases[] = {
        {"base", {"", Pentium(), {}, kBase}, {{FamilyId::X87, 9}}},
        {"3DNow!",
         {"", AthlonXP(), {}, Amd3DNow(true, true, true)},
         {{FamilyId::Amd3DNow, 58 - 4}, {FamilyId::Amd3DNowExt, 4}, {FamilyId::AmdSse, 8}}},
        {"SSE2",
         {"", Pentium4(), {}, Sse2Class()},
         {{FamilyId::Sse2, 44 - 18}, {FamilyId::Sse, 18}}},
        {"SSE", {"", PentiumIII(), {}, SseClass()}, {{FamilyId::Sse, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.scenario);
        for (const auto& [family, expected] : c.slotsOf) {
            int count = 0;
            for (uint32_t slot = 0; slot < kSlotCount; ++slot)
                count += runtime::LoadSlot(runtime::dispatchTable, slot) == FormOf(family, slot);
            EXPECT_EQ(count, expected) << NameOf(family);
        }
    }
    Reset();
}

// A form that no outcome installs is dead code, and most likely a slip:
// listed for the wrong slot, or for a family that takes another's form.
TEST(VariantSelection, EveryListedFormIsInstalledBySomeOutcome) {
    std::set<std::pair<uint32_t, GenericFunction>> installed;
    for (const Scenario& scenario : Scenarios()) {
        Select(scenario);
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            installed.insert({slot, runtime::LoadSlot(runtime::dispatchTable, slot)});
    }
    Reset();
    for (const runtime::Family& family : runtime::CompiledFamilies())
        for (const runtime::FormEntry& form : family.forms())
            EXPECT_TRUE(installed.count({form.slot, form.function}))
                << family.name << " " << runtime::SlotName(form.slot);
}

// Every family record: found by its id, named once, and its list gives each
// slot at most one real function (a second entry would never be installed,
// so a slip there would go unnoticed).
TEST(FamilyRecords, EachFamilyOnceEachSlotOncePerFamily) {
    std::vector<std::string> names;
    for (const runtime::Family& family : runtime::CompiledFamilies()) {
        SCOPED_TRACE(family.name);
#if defined(V3ID_X86)
        EXPECT_EQ(&runtime::FamilyOf(family.id), &family);
#endif
        for (const std::string& seen : names) EXPECT_NE(seen, family.name);
        names.push_back(family.name);
        std::vector<int> listed(kSlotCount, 0);
        for (const runtime::FormEntry& entry : family.forms()) {
            ASSERT_LT(entry.slot, kSlotCount);
            EXPECT_NE(entry.function, nullptr) << runtime::SlotName(entry.slot);
            EXPECT_EQ(++listed[entry.slot], 1) << runtime::SlotName(entry.slot) << " twice";
        }
    }
}

TEST(VariantSelection, RegistryIsReadAgainAfterAReset) {
    ClearSwitches();
    FakeProcessorScope processor(Pentium4());
    DispatchInitialize(0);
    EXPECT_EQ(DispatchInitialize(1), kStateSse2);
    platform::os::SetRegistryDword(kDirect3DKey, "DisablePSGP", 1);
    EXPECT_EQ(DispatchInitialize(1), kStateSse2);  // initialised: nothing is read
    DispatchInitialize(0);
    EXPECT_EQ(DispatchInitialize(1), kStateBase);
    DispatchInitialize(0);
    ClearSwitches();
}

TEST(ReadRegistryDword, AnswersOnlyForAValueOfTheExpectedType) {
    struct Case {
        const char* name;
        std::vector<RegistryValue> store;
        uint32_t answer;
        DWORD value;
    };
    const Case cases[] = {
        {"absent", {}, 0, 0},
        {"a REG_DWORD", {Dword("DisablePSGP", 0x12345678)}, 1, 0x12345678},
        {"zero is a value", {Dword("DisablePSGP", 0)}, 1, 0},
        {"REG_BINARY of four bytes", {{"DisablePSGP", REG_BINARY, {1, 0, 0, 0}}}, 0, 0},
        {"short text", {{"DisablePSGP", REG_SZ, {'2', 0}}}, 0, 0},
        {"long text", {{"DisablePSGP", REG_SZ, {'1', '2', '3', '4', '5', '6', 0}}}, 0, 0},
        {"names ignore case", {Dword("disablepsgp", 7)}, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSwitches();
        for (const RegistryValue& v : c.store)
            platform::os::SetRegistryValue(kDirect3DKey, v.name, v.type, v.bytes);
        DWORD value = 0;
        EXPECT_EQ(runtime::ReadRegistryDword(REG_DWORD, "DisablePSGP", &value, 4), c.answer);
        if (c.answer == 1) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Without the key nothing can be read.
    platform::os::SetRegistryDword(kDirect3DKey, "DisablePSGP", 1);
    platform::os::DeleteRegistryKey(kDirect3DKey);
    DWORD value = 0;
    EXPECT_EQ(runtime::ReadRegistryDword(REG_DWORD, "DisablePSGP", &value, 4), 0u);
    platform::os::SetRegistryDword(kDirect3DKey, "DisablePSGP", 0);
    ClearSwitches();
}

TEST(ProcessorQueries, SseSupportFromLeafOne) {
    struct Case {
        const char* name;
        CpuModel cpu;
        uint32_t answer;
    };
    CpuModel sse2Only{.sse2 = true};
    CpuModel zeroLeaves = Pentium4();
    zeroLeaves.highestLeaf = 0;
    CpuModel noOs = Pentium4();
    noOs.osSse = 0;
    const Case cases[] = {
        {"none", Pentium(), 0},
        {"SSE", PentiumIII(), 4},
        {"SSE2 bit alone", sse2Only, 8},
        {"both", Pentium4(), 12},
        {"both, whatever the system says", noOs, 12},
        {"highest leaf 0", zeroLeaves, 0},
        {"no CPUID", {.cpuid = false}, 0},
    };
    for (const Case& c : cases) {
        FakeProcessorScope processor(c.cpu);
        EXPECT_EQ(runtime::QuerySseSupport(), c.answer) << c.name;
    }
}

TEST(ProcessorQueries, AvxSupportNeedsTheSystemToSaveTheYmmState) {
    using runtime::kAvxSupported;
    using runtime::kF16cSupported;
    struct Case {
        const char* name;
        bool avx, osxsave, f16c;
        uint64_t xcr0;
        uint32_t answer;
    };
    const Case cases[] = {
        {"AVX, OSXSAVE, XMM and YMM saved", true, true, false, 6, kAvxSupported},
        {"with F16C and the x87 state", true, true, true, 7, kAvxSupported | kF16cSupported},
        {"every state saved", true, true, true, ~uint64_t{0}, kAvxSupported | kF16cSupported},
        {"no OSXSAVE", true, false, true, 7, 0},
        {"YMM state not saved", true, true, true, 3, 0},
        {"XMM state not saved", true, true, true, 5, 0},
        {"no AVX", false, true, true, 7, 0},
        {"F16C alone is nothing", false, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        CpuModel cpu = Pentium4();
        cpu.avx = c.avx;
        cpu.osxsave = c.osxsave;
        cpu.f16c = c.f16c;
        cpu.xcr0 = c.xcr0;
        FakeProcessorScope processor(cpu);
        EXPECT_EQ(runtime::QueryAvxSupport(), c.answer) << c.name;
    }
    CpuModel zeroLeaves = WithAvx(Pentium4());
    zeroLeaves.highestLeaf = 0;
    for (const CpuModel& cpu : {zeroLeaves, CpuModel{.cpuid = false}}) {
        FakeProcessorScope processor(cpu);
        EXPECT_EQ(runtime::QueryAvxSupport(), 0u);
    }
}

TEST(ProcessorQueries, CpuFeatureFlags) {
    using namespace runtime;
    struct Case {
        const char* name;
        CpuModel cpu;
        uint32_t flags;
    };
    CpuModel zeroLeaves = Athlon64();
    zeroLeaves.highestLeaf = 0;
    CpuModel noExtended = Athlon64();
    noExtended.highestExtended = 0x80000000;
    const uint32_t base = kCpuidPresent | kCpuidLeaf1 | kCpuidExtended;
    const Case cases[] = {
        {"Athlon 64", Athlon64(), base | kMmx | kSse | k3DNow | k3DNowExt | kMmxExt},
        {"K6-2", K6_2(), base | kMmx | k3DNow},
        {"Pentium 4: SSE2 is not a flag", Pentium4(), base | kMmx | kSse},
        {"leaf-1 bits ignored with highest leaf 0", zeroLeaves,
         kCpuidPresent | kCpuidExtended | k3DNow | k3DNowExt | kMmxExt},
        {"extended bits ignored up to 0x80000000", noExtended,
         kCpuidPresent | kCpuidLeaf1 | kMmx | kSse},
    };
    for (const Case& c : cases) {
        FakeProcessorScope processor(c.cpu);
        EXPECT_EQ(QueryCpuFeatures(), c.flags) << c.name;
    }
}

#if defined(__i386__) || defined(__x86_64__)
// This machine, with nothing set: an SSE2 processor without 3DNow! selects
// the SSE2 family.
TEST(VariantSelection, ThisMachineWithNothingSet) {
    V3ID_IN_FRESH_PROCESS({
        for (const char* name :
             {"DisablePSGP", "DisableV3IDPSGP", "DisableMMX", "DisableV3IDAVX", "V3IDDoNotMute"})
            unsetenv(name);
        const bool sse2 = __builtin_cpu_supports("sse2");
        const bool amd3DNow = IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE);
        const uint32_t expected = amd3DNow ? kState3DNow : sse2 ? kStateSse2 : kStateBase;
        EXPECT_EQ(DispatchInitialize(1), expected);
#if defined(__x86_64__)
        EXPECT_TRUE(sse2);
        EXPECT_EQ(expected, kStateSse2)
            << "an x86-64 processor without 3DNow! is of the SSE2 class";
#endif
        // The compiler's runtime asks XGETBV too: both answers must agree.
        const uint32_t slot = static_cast<uint32_t>(runtime::SlotId::Vec4TransformArray);
        const bool avx = __builtin_cpu_supports("avx");
        EXPECT_EQ(runtime::QueryAvxSupport() != 0, avx);
        if (expected == kStateSse2) {
            EXPECT_EQ(runtime::LoadSlot(runtime::dispatchTable, slot),
                      FormOf(avx ? FamilyId::Avx : FamilyId::Sse2, slot));
        }
    });
}
#endif

}  // namespace
}  // namespace v3id
