#include "platform/os/processor.h"

#include <gtest/gtest.h>

namespace {

using platform::os::Cpuid;
using platform::os::FakeProcessor;

#if defined(__i386__) || defined(__x86_64__)
// The real processor, compared with what the compiler's own detection says.
TEST(Processor, RealProcessorAnswersMatchTheCompilersView) {
    ASSERT_TRUE(platform::os::CpuidPresent());
    EXPECT_GE(Cpuid(0).eax, 1u);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse") != 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("mmx") != 0);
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
    fake.leaves = {{0, {1, 2, 3, 4}}, {0x80000001u, {0, 0, 0, 0x80000000u}}};
    fake.osFeatures = uint64_t{1} << PF_3DNOW_INSTRUCTIONS_AVAILABLE;
    fake.architecture = PROCESSOR_ARCHITECTURE_INTEL;
    fake.level = 4;
    platform::os::InstallFakeProcessor(&fake);

    EXPECT_EQ(Cpuid(0).ebx, 2u);
    EXPECT_EQ(Cpuid(0x80000001u).edx, 0x80000000u);
    EXPECT_EQ(Cpuid(7).eax, 0u);  // unlisted leaves answer zeros
    EXPECT_NE(IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE), 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE), 0);
    EXPECT_EQ(IsProcessorFeaturePresent(200), 0);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_EQ(info.wProcessorLevel, 4);

    fake.cpuidPresent = false;
    EXPECT_FALSE(platform::os::CpuidPresent());
    EXPECT_EQ(Cpuid(0).ebx, 0u);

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
    fake.leaves = {{0, {1, 0, 0, 0}}, {1, {0, 0, 1u << 27, 0}}};
    fake.xcr0 = 7;
    platform::os::InstallFakeProcessor(&fake);
    EXPECT_EQ(platform::os::Xgetbv(0), 7u);
    EXPECT_EQ(platform::os::Xgetbv(1), 0u);
    fake.leaves[1].second.ecx = 0;
    EXPECT_EQ(platform::os::Xgetbv(0), 0u);
    fake.leaves[1].second.ecx = 1u << 27;
    fake.leaves[0].second.eax = 0;  // leaf 1 is not there to say so
    EXPECT_EQ(platform::os::Xgetbv(0), 0u);
    platform::os::InstallFakeProcessor(nullptr);
#if defined(__i386__) || defined(__x86_64__)
    const bool avx = (Cpuid(1).ecx >> 28) & 1;
    EXPECT_EQ(avx && (platform::os::Xgetbv(0) & 6) == 6, __builtin_cpu_supports("avx") != 0);
#endif
}

}  // namespace
