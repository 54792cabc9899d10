/*
 * Checks that OutputDebugStringA text goes to a live DebugOutputCapture, one entry per call with
 * null skipped, and otherwise to standard error.
 */
#include "platform/os/debug_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DebugOutput, CaptureRecordsEachCallAndOtherwiseStandardErrorGetsTheText) {
    {
        platform::os::DebugOutputCapture capture;
        OutputDebugStringA("first\r\n");
        OutputDebugStringA("second");
        OutputDebugStringA(nullptr);
        EXPECT_EQ(capture.Calls(), (std::vector<std::string>{"first\r\n", "second"}));
    }
    // Once the capture's scope has closed, the text reaches standard error byte for byte, line
    // ending included.
    testing::internal::CaptureStderr();
    OutputDebugStringA("V3ID: (WARN) to the debugger\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "V3ID: (WARN) to the debugger\r\n");
}

}  // namespace
