// The viewer's state, shared by the window procedure (which writes it) and
// the scene (which reads it). One thread owns all of it; everything starts
// at zero.
#pragma once

#include <cstdint>

#include "platform/win32/windows.h"

namespace voxa {

extern HWND mainWindow;                 // the one top-level window, also the device window
extern float yawDegrees;                // turn about the box's vertical axis; never wrapped
extern float pitchDegrees;              // turn about its horizontal axis; never wrapped
extern uint8_t flatShading;             // 1 after F1, 0 after F2
extern uint8_t dragging;                // 1 while the left button is held over the window
extern int32_t mouseX, mouseY;          // the last cursor position received
extern int32_t lastMouseX, lastMouseY;  // the reference of the next drag step

}  // namespace voxa
