// Runs a block in a newly started copy of the test binary, for tests that
// must see the library as a process sees it before its first call. (Each
// ctest case already runs in its own process; this keeps such tests correct
// when the whole binary is run at once too.)
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define V3ID_IN_FRESH_PROCESS(...)                                \
    do {                                                          \
        GTEST_FLAG_SET(death_test_style, "threadsafe");           \
        EXPECT_EXIT(                                              \
            {                                                     \
                __VA_ARGS__;                                      \
                std::exit(::testing::Test::HasFailure() ? 1 : 0); \
            },                                                    \
            ::testing::ExitedWithCode(0), "");                    \
    } while (0)
