/*
 * Tests the processor queries on the real processor and through a FakeProcessor.
 * InstallFakeProcessor puts the fake in place of the hardware until it is given nullptr. While a
 * fake is installed, Cpuid answers its leaves, IsProcessorFeaturePresent its osFeatures bits,
 * GetSystemInfo its architecture and level, and Xgetbv its xcr0 when leaf 1 allows it. Reports
 * reads a named CPUID bit through the same path unless Processor::Real is asked for. Each test
 * removes its fake before returning, because the fake lives on the test's stack and is held by
 * pointer.
 */
#include "platform/os/processor.h"

#include <gtest/gtest.h>

namespace {

using platform::os::Cpuid;
using platform::os::FakeProcessor;

#if defined(__i386__) || defined(__x86_64__)
// The real processor, compared with what the compiler's own detection says.
TEST(Processor, RealProcessorAnswersMatchTheCompilersView) {
    ASSERT_TRUE(platform::os::CpuidPresent());
    // Leaf 0's eax is the highest standard leaf, and leaf 1 must exist for the feature bits
    // compared below.
    EXPECT_GE(Cpuid(0).eax, 1u);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse") != 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("mmx") != 0);
    // A feature number the function does not know answers 0.
    EXPECT_EQ(IsProcessorFeaturePresent(1234), 0);

    SYSTEM_INFO info;
    GetSystemInfo(&info);
#if defined(__x86_64__)
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#else
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
#endif
    EXPECT_GE(info.wProcessorLevel, 5);  // every processor with CPUID leaf 1 and SSE
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
}
#endif

TEST(Processor, FakeProcessorAnswersEverythingUntilRemoved) {
    FakeProcessor fake;
    // Each entry pairs a leaf number with its eax, ebx, ecx and edx. Leaf 0 reports 1 as the
    // highest standard leaf.
    fake.leaves = {{0, {1, 2, 3, 4}}, {0x80000001u, {0, 0, 0, 0x80000000u}}};
    // osFeatures is a bitmask indexed by PF_ number, so here only the 3DNow! feature is reported.
    fake.osFeatures = uint64_t{1} << PF_3DNOW_INSTRUCTIONS_AVAILABLE;
    fake.architecture = PROCESSOR_ARCHITECTURE_INTEL;
    fake.level = 4;
    platform::os::InstallFakeProcessor(&fake);

    EXPECT_EQ(Cpuid(0).ebx, 2u);
    EXPECT_EQ(Cpuid(0x80000001u).edx, 0x80000000u);
    EXPECT_EQ(Cpuid(7).eax, 0u);  // unlisted leaves answer zeros
    EXPECT_NE(IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE), 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE), 0);
    // A number past the 64 bits of osFeatures answers 0.
    EXPECT_EQ(IsProcessorFeaturePresent(200), 0);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_EQ(info.wProcessorLevel, 4);

    // The change takes effect without reinstalling, because the fake is held by pointer. Cpuid
    // then answers zeros even for listed leaves.
    fake.cpuidPresent = false;
    EXPECT_FALSE(platform::os::CpuidPresent());
    EXPECT_EQ(Cpuid(0).ebx, 0u);

    // Removing the fake restores the real processor's answers.
    platform::os::InstallFakeProcessor(nullptr);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_TRUE(platform::os::CpuidPresent());
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse2") != 0);
#endif
}

// XGETBV answers the fake's XCR0, and only while leaf 1 reports OSXSAVE (a
// real processor without it faults on the instruction); the real processor
// saves the YMM state exactly when the compiler's runtime reports AVX.
TEST(Processor, XgetbvOnlyWithOsxsave) {
    FakeProcessor fake;
    // Leaf 0 says that leaf 1 exists, and bit 27 of leaf 1's ecx is OSXSAVE.
    fake.leaves = {{0, {1, 0, 0, 0}}, {1, {0, 0, 1u << 27, 0}}};
    // 7 sets XCR0 bits 0 to 2; only register 0 returns it, and register 1 answers 0.
    fake.xcr0 = 7;
    platform::os::InstallFakeProcessor(&fake);
    EXPECT_EQ(platform::os::Xgetbv(0), 7u);
    EXPECT_EQ(platform::os::Xgetbv(1), 0u);
    // leaves[1] is the second pair in the vector, which is leaf 1. Clearing its ecx withdraws
    // OSXSAVE.
    fake.leaves[1].second.ecx = 0;
    EXPECT_EQ(platform::os::Xgetbv(0), 0u);
    fake.leaves[1].second.ecx = 1u << 27;
    fake.leaves[0].second.eax = 0;  // leaf 1 is not there to say so
    EXPECT_EQ(platform::os::Xgetbv(0), 0u);
    platform::os::InstallFakeProcessor(nullptr);
#if defined(__i386__) || defined(__x86_64__)
    // Bit 28 of leaf 1's ecx reports AVX, and XCR0 bits 1 and 2 (mask 6) show that SSE and YMM
    // state are saved. Both are needed to match the compiler's avx check.
    const bool avx = (Cpuid(1).ecx >> 28) & 1;
    EXPECT_EQ(avx && (platform::os::Xgetbv(0) & 6) == 6, __builtin_cpu_supports("avx") != 0);
#endif
}

}  // namespace

namespace {

using platform::os::CpuidBit;
using platform::os::Processor;
using platform::os::Reports;
namespace cpuid = platform::os::cpuid;

// A bit counts only when its leaf is within the highest leaf of its range:
// a processor answers leaves above that in no useful way.
TEST(Processor, ReportsReadsTheNamedBitWithinTheHighestLeaf) {
    // Each case builds a fake from the highest standard and extended leaves and the three
    // registers a bit can be read from.
    struct Case {
        const char* name;
        uint32_t highestStandard, highestExtended, leaf1Ecx, leaf1Edx, extendedEdx;
        CpuidBit bit;
        bool expected;
    };
    const Case cases[] = {
        {"SSE in EDX", 1, 0, 0, 1u << 25, 0, cpuid::kSse, true},
        {"SSE2 is a different bit", 1, 0, 0, 1u << 25, 0, cpuid::kSse2, false},
        {"F16C in ECX", 1, 0, 1u << 29, 0, 0, cpuid::kF16c, true},
        {"F16C not read from EDX", 1, 0, 0, 1u << 29, 0, cpuid::kF16c, false},
        {"leaf 1 above the highest", 0, 0, 0, 1u << 25, 0, cpuid::kSse, false},
        {"3DNow! in the extended leaf", 1, 0x80000001u, 0, 0, 1u << 31, cpuid::k3DNow, true},
        {"extended leaf not there", 1, 0x80000000u, 0, 0, 1u << 31, cpuid::k3DNow, false},
        {"MMX of leaf 1 is not AMD's copy", 1, 0x80000001u, 0, 1u << 23, 0, cpuid::kMmxExtendedLeaf,
         false},
    };
    for (const Case& c : cases) {
        FakeProcessor fake;
        // Leaves 0 and 0x80000000 carry the highest leaf of each range. A highestStandard of 0
        // hides leaf 1, and a highestExtended of 0x80000000 hides leaf 0x80000001, even though
        // their bits stay set.
        fake.leaves = {{0, {c.highestStandard, 0, 0, 0}},
                       {1, {0, 0, c.leaf1Ecx, c.leaf1Edx}},
                       {0x80000000u, {c.highestExtended, 0, 0, 0}},
                       {0x80000001u, {0, 0, 0, c.extendedEdx}}};
        platform::os::InstallFakeProcessor(&fake);
        EXPECT_EQ(Reports(c.bit), c.expected) << c.name;
        // Without CPUID no bit counts, even one that the same leaves reported just before.
        fake.cpuidPresent = false;
        EXPECT_FALSE(Reports(c.bit)) << c.name << ", without CPUID";
        platform::os::InstallFakeProcessor(nullptr);
    }
}

// Code about to execute instructions asks the real processor: a fake one
// that claims everything must not change that answer.
TEST(Processor, RealProcessorIsAskedPastTheFake) {
    // These real answers are taken before any fake exists, to compare with the answers asked for
    // past the fake.
    const bool sse2 = Reports(cpuid::kSse2, Processor::Real);
    const bool amd3DNow = Reports(cpuid::k3DNow, Processor::Real);
    const bool avx = platform::os::AvxStateUsable(Processor::Real);
    FakeProcessor fake;
    // Every bit of leaf 1 and of the extended leaf is set, and xcr0 is 7, so the fake claims every
    // feature and the AVX state.
    fake.leaves = {{0, {1, 0, 0, 0}},
                   {1, {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}},
                   {0x80000000u, {0x80000001u, 0, 0, 0}},
                   {0x80000001u, {0, 0, 0, 0xFFFFFFFFu}}};
    fake.xcr0 = 7;
    platform::os::InstallFakeProcessor(&fake);
    EXPECT_TRUE(Reports(cpuid::k3DNow));
    EXPECT_TRUE(platform::os::AvxStateUsable());
    // Processor::Real bypasses the installed fake.
    EXPECT_EQ(Reports(cpuid::kSse2, Processor::Real), sse2);
    EXPECT_EQ(Reports(cpuid::k3DNow, Processor::Real), amd3DNow);
    EXPECT_EQ(platform::os::AvxStateUsable(Processor::Real), avx);
    platform::os::InstallFakeProcessor(nullptr);
#if defined(__i386__) || defined(__x86_64__)
    // The answers captured before the fake also agree with the compiler's own detection.
    EXPECT_EQ(sse2, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(avx, __builtin_cpu_supports("avx") != 0);
#endif
}

}  // namespace
