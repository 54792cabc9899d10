#include "math/runtime/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "math/runtime/selection_table.h"
#include "v3id/v3id.h"
#include "platform/os/registry.h"
#include "tests/math/runtime/fake_processor.h"
#include "tests/support/fresh_process.h"

namespace v3id {
namespace {

using platform::os::kDirect3DKey;
using runtime::GenericFunction;
using runtime::kSlotCount;
using test::CpuModel;
using test::FakeProcessorScope;

// The selection table, slot by slot: the form the base outcome (state 0), the
// 3DNow! outcome (1), the SSE2 outcome (2) and the SSE outcome (3) leave in
// each slot. "3dnow/ext": the extended 3DNow! form when the processor has
// both extension flags; "amd_sse/portable": the AMD SSE form when it has SSE.
// A 3DNow! entry needs MMX and 3DNow!, else the slot keeps its base form.
// clang-format off
const char* const kSelectionTable[kSlotCount] = {
    /*  0 */ "x87 3dnow sse sse",           /*  1 */ "x87 3dnow sse2 sse",
    /*  2 */ "x87 3dnow sse2 sse",          /*  3 */ "x87 3dnow sse2 sse",
    /*  4 */ "x87 3dnow sse2 sse",          /*  5 */ "x87 3dnow sse sse",
    /*  6 */ "x87 3dnow sse2 sse",          /*  7 */ "x87 3dnow sse2 sse",
    /*  8 */ "portable 3dnow sse sse",      /*  9 */ "portable 3dnow sse sse",
    /* 10 */ "portable 3dnow sse2 sse",     /* 11 */ "portable 3dnow sse2 sse",
    /* 12 */ "portable 3dnow portable portable",
    /* 13 */ "portable 3dnow sse2 sse",
    /* 14 */ "portable 3dnow portable portable",
    /* 15 */ "portable 3dnow/ext portable portable",
    /* 16 */ "portable 3dnow sse2 sse",     /* 17 */ "portable 3dnow sse sse",
    /* 18 */ "portable 3dnow/ext sse2 sse", /* 19 */ "portable 3dnow sse sse",
    /* 20 */ "portable 3dnow sse sse",      /* 21 */ "portable 3dnow sse2 sse",
    /* 22 */ "portable 3dnow sse sse",
    /* 23 */ "portable 3dnow portable portable",
    /* 24 */ "portable 3dnow/ext sse2 sse", /* 25 */ "portable 3dnow sse2 sse",
    /* 26 */ "portable 3dnow portable portable",
    /* 27 */ "portable 3dnow sse2 sse",     /* 28 */ "portable 3dnow sse2 sse",
    /* 29 */ "portable 3dnow portable portable",
    /* 30 */ "portable 3dnow portable portable",
    /* 31 */ "portable 3dnow portable portable",
    /* 32 */ "portable 3dnow portable portable",
    /* 33 */ "portable 3dnow portable portable",
    /* 34 */ "x87 3dnow sse2 sse",
    /* 35 */ "portable 3dnow portable portable",
    /* 36 */ "portable 3dnow portable portable",
    /* 37 */ "portable 3dnow portable portable",
    /* 38 */ "portable 3dnow/ext portable portable",
    /* 39 */ "portable portable portable portable",
    /* 40 */ "portable 3dnow portable portable",
    /* 41 */ "portable 3dnow portable portable",
    /* 42 */ "portable 3dnow portable portable",
    /* 43 */ "portable 3dnow portable portable",
    /* 44 */ "portable 3dnow portable sse",
    /* 45 */ "portable 3dnow portable portable",
    /* 46 */ "portable 3dnow portable portable",
    /* 47 */ "portable 3dnow sse sse",      /* 48 */ "portable 3dnow sse sse",
    /* 49 */ "portable 3dnow sse sse",      /* 50 */ "portable 3dnow sse sse",
    /* 51 */ "portable 3dnow sse sse",      /* 52 */ "portable 3dnow sse sse",
    /* 53 */ "portable 3dnow sse sse",      /* 54 */ "portable 3dnow sse sse",
    /* 55 */ "portable 3dnow portable portable",
    /* 56 */ "portable 3dnow portable portable",
    /* 57 */ "portable 3dnow portable portable",
    /* 58 */ "portable 3dnow sse2 sse",
    /* 59 */ "portable amd_sse/portable sse2 sse",
    /* 60 */ "portable amd_sse/portable sse2 sse",
    /* 61 */ "portable amd_sse/portable sse2 sse",
    /* 62 */ "portable amd_sse/portable sse2 sse",
    /* 63 */ "portable amd_sse/portable sse2 sse",
    /* 64 */ "portable amd_sse/portable sse2 sse",
    /* 65 */ "portable amd_sse/portable sse2 sse",
    /* 66 */ "portable portable portable portable",
    /* 67 */ "portable portable portable portable",
    /* 68 */ "portable amd_sse/portable sse2 sse",
    /* 69 */ "portable portable sse sse",   /* 70 */ "portable portable sse sse",
    /* 71 */ "portable portable portable portable",
    /* 72 */ "portable portable portable portable",
};
// clang-format on

std::string Cell(uint32_t slot, uint32_t state) {
    std::istringstream row(kSelectionTable[slot]);
    std::string cell;
    for (uint32_t column = 0; column <= state; ++column) row >> cell;
    return cell;
}

// The library's name of a cell of the table above.
runtime::FormSource SourceOf(const std::string& cell) {
    using runtime::FormSource;
    if (cell == "x87") return FormSource::X87;
    if (cell == "sse") return FormSource::Sse;
    if (cell == "sse2") return FormSource::Sse2;
    if (cell == "3dnow") return FormSource::Amd3DNow;
    if (cell == "3dnow/ext") return FormSource::Amd3DNowOrExt;
    if (cell == "amd_sse/portable") return FormSource::AmdSseOrPortable;
    EXPECT_EQ(cell, "portable");
    return FormSource::Portable;
}

// A family's form for a slot, or null while the family has none.
GenericFunction FamilyForm(const std::string& family, uint32_t slot) {
    for (const runtime::Family& f : runtime::CompiledFamilies())
        if (family == f.name) return runtime::FormFor(f.forms(), slot);
    return nullptr;
}

// What a slot must hold after a selection that ended in `state` on `cpu`:
// each applicable form of the table in turn replaces the previous one, and a
// family without a form for the slot leaves the previous form in place. With
// `avx`, the AVX forms (and with F16C those that need it) replace them last.
GenericFunction Expected(uint32_t slot, uint32_t state, const CpuModel& cpu, bool avx) {
    GenericFunction expected = runtime::PortableSlot(slot);
    auto take = [&](const std::string& family) {
        if (GenericFunction f = FamilyForm(family, slot)) expected = f;
    };
    if (Cell(slot, 0) == "x87") take("x87");
    if (state == kStateBase) return expected;
    const std::string cell = Cell(slot, state);
    // Leaf-1 bits count only below a highest leaf that is not 0, the
    // 0x80000001 bits only above a highest extended leaf of 0x80000000.
    const bool leaf1 = cpu.highestLeaf != 0;
    const bool extended = cpu.highestExtended > 0x80000000u;
    const bool amd3DNow = leaf1 && cpu.mmx && extended && cpu.amd3DNow;
    if (cell == "sse" || cell == "sse2") take(cell);
    if (cell == "3dnow" && amd3DNow) take("3dnow");
    if (cell == "3dnow/ext" && amd3DNow) {
        take("3dnow");
        if (cpu.amd3DNowExt && cpu.mmxExt) take("3dnow_ext");
    }
    if (cell == "amd_sse/portable" && leaf1 && cpu.sse) take("amd_sse");
    if (avx) {
        take("avx");
        if (cpu.f16c) take("avx_f16c");
    }
    return expected;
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
    const char* name;
    CpuModel cpu;
    std::vector<RegistryValue> registry;
    uint32_t state;
    bool avx = false;  // the AVX forms are expected over the chosen family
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
    return {
        {"no processor feature", Pentium(), {}, kStateBase},
        {"no CPUID at all", noCpuid, {}, kStateBase},
        {"highest standard leaf 0", zeroLeaves, {}, kStateBase},
        {"SSE2 class", Pentium4(), {}, kStateSse2},
        {"SSE2 by CPUID even when the system denies SSE", sse2WithoutOs, {}, kStateSse2},
        {"SSE class", PentiumIII(), {}, kStateSse},
        {"SSE without the system's support", sseWithoutOs, {}, kStateBase},
        {"3DNow! without SSE", K6_2(), {}, kState3DNow},
        {"3DNow! with extensions and SSE", AthlonXP(), {}, kState3DNow},
        {"3DNow! with extensions, SSE and SSE2", Athlon64(), {}, kState3DNow},
        {"3DNow! extension without the MMX extension", extWithoutMmxExt, {}, kState3DNow},
        {"3DNow! reported without MMX", noMmx3DNow, {}, kState3DNow},
        {"3DNow! reported by the system only", osOnly3DNow, {}, kState3DNow},
        {"3DNow! reported without extended leaves", noExtendedLeaves, {}, kState3DNow},
        {"3DNow! with highest standard leaf 0", zeroLeaves3DNow, {}, kState3DNow},
        {"DisablePSGP 1", Pentium4(), {Dword("DisablePSGP", 1)}, kStateBase},
        {"DisablePSGP 1 on a 3DNow! processor", Athlon64(), {Dword("DisablePSGP", 1)}, kStateBase},
        {"DisablePSGP 2 skips 3DNow!", Athlon64(), {Dword("DisablePSGP", 2)}, kStateSse2},
        {"DisablePSGP 2 on a 3DNow!-only processor", K6_2(), {Dword("DisablePSGP", 2)}, kStateBase},
        {"DisablePSGP 2 on an SSE processor", PentiumIII(), {Dword("DisablePSGP", 2)}, kStateSse},
        {"DisablePSGP of another value", Athlon64(), {Dword("DisablePSGP", 3)}, kState3DNow},
        {"DisableV3IDPSGP 0 overrides DisablePSGP 1",
         Pentium4(),
         {Dword("DisablePSGP", 1), Dword("DisableV3IDPSGP", 0)},
         kStateSse2},
        {"DisableV3IDPSGP 1 overrides DisablePSGP 0",
         Pentium4(),
         {Dword("DisablePSGP", 0), Dword("DisableV3IDPSGP", 1)},
         kStateBase},
        {"DisableV3IDPSGP 1 alone", PentiumIII(), {Dword("DisableV3IDPSGP", 1)}, kStateBase},
        {"DisableV3IDPSGP 2 overrides DisablePSGP 1",
         Athlon64(),
         {Dword("DisablePSGP", 1), Dword("DisableV3IDPSGP", 2)},
         kStateSse2},
        {"DisablePSGP as REG_BINARY is ignored",
         Pentium4(),
         {{"DisablePSGP", REG_BINARY, binaryOne}},
         kStateSse2},
        {"DisablePSGP as text is ignored",
         Pentium4(),
         {{"DisablePSGP", REG_SZ, textOne}},
         kStateSse2},
        {"DisableV3IDPSGP as REG_BINARY leaves DisablePSGP in charge",
         Pentium4(),
         {Dword("DisablePSGP", 1), {"DisableV3IDPSGP", REG_BINARY, {0, 0, 0, 0}}},
         kStateBase},
        {"AVX over SSE2", WithAvx(Pentium4()), {}, kStateSse2, true},
        {"AVX over SSE", WithAvx(PentiumIII()), {}, kStateSse, true},
        {"AVX without F16C", avxWithoutF16c, {}, kStateSse2, true},
        {"AVX without OSXSAVE", avxWithoutOsxsave, {}, kStateSse2},
        {"AVX, the system saving no YMM state", avxWithoutYmm, {}, kStateSse2},
        {"AVX, the system saving YMM but not XMM state", avxWithoutXmm, {}, kStateSse2},
        {"OSXSAVE and the YMM state without AVX", ymmWithoutAvx, {}, kStateSse2},
        {"AVX with highest standard leaf 0", avxZeroLeaves, {}, kStateBase},
        {"AVX on a 3DNow! processor", WithAvx(Athlon64()), {}, kState3DNow},
        {"AVX on a processor without SSE", WithAvx(Pentium()), {}, kStateBase},
        {"DisablePSGP 1 keeps AVX out", WithAvx(Pentium4()), {Dword("DisablePSGP", 1)}, kStateBase},
        {"DisablePSGP 2: AVX over the SSE2 forms",
         WithAvx(Athlon64()),
         {Dword("DisablePSGP", 2)},
         kStateSse2,
         true},
        {"DisableV3IDAVX 1", WithAvx(Pentium4()), {Dword("DisableV3IDAVX", 1)}, kStateSse2},
        {"DisableV3IDAVX of another value",
         WithAvx(PentiumIII()),
         {Dword("DisableV3IDAVX", 0x100)},
         kStateSse},
        {"DisableV3IDAVX 0", WithAvx(Pentium4()), {Dword("DisableV3IDAVX", 0)}, kStateSse2, true},
        {"DisableV3IDAVX as text is ignored",
         WithAvx(Pentium4()),
         {{"DisableV3IDAVX", REG_SZ, textOne}},
         kStateSse2,
         true},
    };
}

TEST(VariantSelection, EveryOutcomeFillsEverySlotFromTheTable) {
#if defined(V3ID_X86)
    ASSERT_NE(FamilyForm("x87", 0), nullptr) << "the x87 family has no forms";
#endif
    for (const Scenario& scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        ClearSwitches();
        for (const RegistryValue& value : scenario.registry)
            platform::os::SetRegistryValue(kDirect3DKey, value.name, value.type, value.bytes);
        FakeProcessorScope processor(scenario.cpu);

        DispatchInitialize(0);
        ASSERT_EQ(DispatchInitialize(1), scenario.state);
        EXPECT_EQ(runtime::dispatchState.load(), scenario.state);
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
            EXPECT_EQ(runtime::LoadSlot(runtime::dispatchTable, slot),
                      Expected(slot, scenario.state, scenario.cpu, scenario.avx))
                << "slot " << slot << " " << runtime::SlotName(slot) << ": table says \""
                << kSelectionTable[slot] << "\"";
        }
    }
    DispatchInitialize(0);
    ClearSwitches();
}

// The library's table against the sizes each installation is known by: 45
// slots for SSE, 44 for SSE2 (18 of them the SSE forms), 58 for 3DNow! with 4
// extended, 8 AMD SSE array slots, and the x87 forms in 9 slots; and against
// the table written out above, cell by cell.
TEST(SelectionTable, AgreesWithTheInstallationsAndTheWrittenTable) {
    using runtime::FormSource;
    using runtime::Outcome;
    int sse = 0, sse2 = 0, sse2FromSse = 0, amd3DNow = 0, extended = 0, amdSse = 0, x87 = 0;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        const runtime::SlotSelection& row = runtime::kSelectionTable[slot];
        x87 += row.In(Outcome::Base) == FormSource::X87;
        sse += row.In(Outcome::Sse) != FormSource::Portable;
        sse2 += row.In(Outcome::Sse2) != FormSource::Portable;
        sse2FromSse += row.In(Outcome::Sse2) == FormSource::Sse;
        amd3DNow += row.In(Outcome::Amd3DNow) == FormSource::Amd3DNow ||
                    row.In(Outcome::Amd3DNow) == FormSource::Amd3DNowOrExt;
        extended += row.In(Outcome::Amd3DNow) == FormSource::Amd3DNowOrExt;
        amdSse += row.In(Outcome::Amd3DNow) == FormSource::AmdSseOrPortable;

        EXPECT_EQ(static_cast<uint32_t>(row.slot), slot);
        const FormSource sources[] = {row.base, row.amd3DNow, row.sse2, row.sse};
        for (uint32_t state = 0; state < 4; ++state) {
            EXPECT_EQ(SourceOf(Cell(slot, state)), sources[state])
                << "slot " << slot << ", state " << state << ": " << Cell(slot, state);
        }
    }
    EXPECT_EQ(sse, 45);
    EXPECT_EQ(sse2, 44);
    EXPECT_EQ(sse2FromSse, 18);
    EXPECT_EQ(amd3DNow, 58);
    EXPECT_EQ(extended, 4);
    EXPECT_EQ(amdSse, 8);
    EXPECT_EQ(x87, 9);
}

// The base outcome written out, independent of the model above: the x87
// forms in slots 0 to 7 and 34, every other slot portable.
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

TEST(VariantSelection, DisablePSGPLeavesX87AndPortableForms) {
    ClearSwitches();
    platform::os::SetRegistryDword(kDirect3DKey, "DisablePSGP", 1);
    FakeProcessorScope processor(Athlon64());
    DispatchInitialize(0);
    ASSERT_EQ(DispatchInitialize(1), kStateBase);
    const auto x87 = [](uint32_t slot) { return FamilyForm("x87", slot); };
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
#if defined(V3ID_X86)
        const bool isX87 = slot <= 7 || slot == 34;
#else
        const bool isX87 = false;  // no processor family outside x86
#endif
        EXPECT_EQ(runtime::LoadSlot(runtime::dispatchTable, slot),
                  isX87 ? x87(slot) : runtime::PortableSlot(slot))
            << runtime::SlotName(slot);
    }
    DispatchInitialize(0);
    ClearSwitches();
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
                      FamilyForm(avx ? "avx" : "sse2", slot));
        }
    });
}
#endif

}  // namespace
}  // namespace v3id
