// Fake processors for selection tests: CPUID leaves and the operating
// system's answers built from a handful of features, and a scope that
// installs one and gives the real processor back at its end.
#pragma once

#include <cstdint>

#include "platform/os/processor.h"

namespace v3id::test {

struct CpuModel {
    bool cpuid = true;
    uint32_t highestLeaf = 1;               // EAX of leaf 0
    uint32_t highestExtended = 0x80000001;  // EAX of leaf 0x80000000
    bool mmx = false, sse = false, sse2 = false;
    bool amd3DNow = false, amd3DNowExt = false, mmxExt = false;
    bool avx = false, osxsave = false, f16c = false;  // leaf 1, ECX bits 28, 27, 29
    uint64_t xcr0 = 0;  // what XGETBV(0) answers when OSXSAVE is reported
    // What the operating system reports, by default what the processor has.
    int osSse = -1, os3DNow = -1;  // -1: follow the processor
    WORD architecture = PROCESSOR_ARCHITECTURE_INTEL;
    WORD level = 6;
};

inline platform::os::FakeProcessor MakeFakeProcessor(const CpuModel& model) {
    platform::os::FakeProcessor fake;
    fake.cpuidPresent = model.cpuid;
    fake.architecture = model.architecture;
    fake.level = model.level;
    fake.xcr0 = model.xcr0;
    // The bit names are checked against the processor's numbering in
    // tests/platform/os/processor_test.cpp.
    namespace cpuid = platform::os::cpuid;
    auto bit = [](bool has, platform::os::CpuidBit b) { return has ? 1u << b.bit : 0u; };
    const uint32_t leaf1Edx =
        bit(model.mmx, cpuid::kMmx) | bit(model.sse, cpuid::kSse) | bit(model.sse2, cpuid::kSse2);
    const uint32_t leaf1Ecx = bit(model.osxsave, cpuid::kOsxsave) | bit(model.avx, cpuid::kAvx) |
                              bit(model.f16c, cpuid::kF16c);
    const uint32_t extendedEdx = bit(model.amd3DNow, cpuid::k3DNow) |
                                 bit(model.amd3DNowExt, cpuid::k3DNowExt) |
                                 bit(model.mmxExt, cpuid::kMmxExt);
    // "AuthenticAMD" in EBX, EDX, ECX: no decision may depend on it.
    fake.leaves = {
        {0, {model.highestLeaf, 0x68747541, 0x444D4163, 0x69746E65}},
        {1, {0x00000F48, 0, leaf1Ecx, leaf1Edx}},
        {0x80000000u, {model.highestExtended, 0, 0, 0}},
        {0x80000001u, {0, 0, 0, extendedEdx}},
    };
    // The system learns the features from CPUID too, so by default it sees
    // only what the highest leaves let it see.
    const bool leaf1 = model.cpuid && model.highestLeaf != 0;
    const bool extended = model.cpuid && model.highestExtended > 0x80000000u;
    const bool osSse = model.osSse < 0 ? leaf1 && model.sse : model.osSse != 0;
    const bool os3DNow = model.os3DNow < 0 ? extended && model.amd3DNow : model.os3DNow != 0;
    auto set = [&](DWORD feature, bool on) {
        if (on) fake.osFeatures |= uint64_t{1} << feature;
    };
    set(PF_MMX_INSTRUCTIONS_AVAILABLE, leaf1 && model.mmx);
    set(PF_XMMI_INSTRUCTIONS_AVAILABLE, osSse);
    set(PF_XMMI64_INSTRUCTIONS_AVAILABLE, osSse && leaf1 && model.sse2);
    set(PF_3DNOW_INSTRUCTIONS_AVAILABLE, os3DNow);
    return fake;
}

class FakeProcessorScope {
  public:
    explicit FakeProcessorScope(const CpuModel& model) : fake_(MakeFakeProcessor(model)) {
        platform::os::InstallFakeProcessor(&fake_);
    }
    ~FakeProcessorScope() { platform::os::InstallFakeProcessor(nullptr); }
    FakeProcessorScope(const FakeProcessorScope&) = delete;
    FakeProcessorScope& operator=(const FakeProcessorScope&) = delete;

  private:
    platform::os::FakeProcessor fake_;
};

}  // namespace v3id::test
