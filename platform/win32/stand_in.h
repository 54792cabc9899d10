// What the Win32 stand-in offers beyond the platform's own calls: the SDL
// window behind a window handle (for the Direct3D stand-in's present), the
// code-page conversion of the message box, and the hooks through which tests
// drive the message loop without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/windows.h"

struct SDL_Window;

namespace win32 {

// The SDL window of a live window handle, or null.
SDL_Window* SdlWindowOf(HWND window);

// True when SDL runs with its dummy or offscreen video driver, or when
// windows were refused because no display could be reached: message boxes go
// to standard error.
bool Headless();

// Windows-1251 bytes as UTF-8 (the one unassigned byte, 0x98, becomes U+FFFD).
std::string Windows1251ToUtf8(std::string_view text);

// Scripted input: lines (or ';'-separated entries) of the form
//   <pass> <verb> [arguments]
// where <pass> counts the calls of PeekMessageA from 1. At the start of that
// call the events are pushed into SDL's queue, so they travel the same path
// as real input. Verbs: "mousemove x y", "mousedown x y", "mouseup x y"
// (left button), "key NAME" (press and release; SDL key names such as F1 or
// Escape), "close" (the window manager's close request). Read from the
// environment variable V3ID_WIN32_SCRIPT when the first window is created.
// Returns false, and installs nothing, when the script does not parse.
bool SetInputScript(std::string_view script);

// --- For tests ---------------------------------------------------------------

// Called at the start of every PeekMessageA with the pass number (from 1).
void SetPassHook(std::function<void(uint64_t pass)> hook);
uint64_t PassCount();

// Makes CreateWindowExA fail as if the window system refused the window.
void SetWindowCreationFails(bool fails);

// The texts given to MessageBoxA, as passed (Windows-1251 bytes).
const std::vector<std::string>& MessageBoxTexts();

// Destroys every window and forgets classes, queued messages, the quit flag,
// hooks, the script and the message-box log.
void ResetForTesting();

}  // namespace win32
