// The software implementation of the Direct3D 9 subset: a fixed-function
// pipeline that really draws into a 32-bit back buffer and presents it into
// the device window's SDL surface, without waiting for the display.
//
// Pipeline: position * world * view * projection; clipping against the view
// volume (-w <= x, y <= w, 0 <= z <= w); viewport mapping; culling by screen
// winding (the default culls counter-clockwise triangles); a float depth
// buffer with the comparison of D3DRS_ZFUNC (less-or-equal by default);
// Gouraud colour interpolation corrected for perspective, or flat shading
// with the colour of each triangle's first vertex. Pixel centres lie on
// integer coordinates and shared edges follow the top-left rule, so
// adjacent triangles neither overlap nor leave gaps.
//
// A device created without a window draws but presents nowhere. Setting the
// environment variable V3ID_D3D9_CAPTURE to "N:file[,M:file...]" saves the
// frame of the N-th Present of each device as a BMP image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {

// A new software Direct3D object (reference count 1).
IDirect3D9* CreateSoftwareDirect3D();

struct Frame {
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row from the top

    uint32_t At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Copies the back buffer of a software device; false for any other device.
bool ReadBackBuffer(IDirect3DDevice9* device, Frame* frame);

// The number of Present calls a software device has performed, or 0.
uint64_t PresentCount(IDirect3DDevice9* device);

// The stand-in is registered in the process's module list as "d3d9.dll",
// exporting "DebugSetMute"; this is the state that switch was last set to.
bool DebugOutputMuted();

}  // namespace d3d9
