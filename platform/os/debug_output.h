// The debugger output: OutputDebugStringA writes its text to standard error
// as it is (the library's lines carry their own "\r\n"). A test may capture
// the text instead.
#pragma once

#include <string>
#include <vector>

#include "platform/os/win_types.h"

void OutputDebugStringA(LPCSTR text);

namespace platform::os {

// While an instance lives, every OutputDebugStringA call of any thread is
// recorded in it (one entry per call) and nothing reaches standard error.
// One capture at a time.
class DebugOutputCapture {
  public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::string> Calls() const;
};

}  // namespace platform::os
