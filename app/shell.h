// The viewer's entry point and its window procedure.
#pragma once

#include "platform/win32/windows.h"

namespace voxa {

inline constexpr char kClassName[] = "Voxa";
inline constexpr char kWindowTitle[] = "Direct3D (DX9) - Voxa";
inline constexpr int kWindowWidth = 640;
inline constexpr int kWindowHeight = 480;

// The two messages, in Windows-1251 as the message box expects them.
extern const char kClassRegistrationFailed[];  // "Ошибка при регистрации класса."
extern const char kWindowCreationFailed[];  // "Ошибка создания окна"

// Registers the class, opens the window, starts the scene and runs the
// message loop, rendering one frame on every pass, until the quit message.
// Returns the quit code (0), or 1 after the message box when the class or
// the window cannot be made, or 1 when the scene cannot be started.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// Window procedure of the class "Voxa": the drag, the shading keys and the
// ways to quit.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the viewer state back to its start-up values (tests run several
// viewers in one process).
void ResetViewerState();

}  // namespace voxa
