// The scene's data and the values it derives, apart from any device: the
// box, the constants, the presentation parameters, the vertex-processing
// choice and the matrices.
#pragma once

#include <array>
#include <cstdint>

#include "v3id/types.h"
#include "platform/d3d9/d3d9.h"

namespace voxa {

// One corner of the box in the layout of the vertex format XYZ | DIFFUSE.
struct BoxVertex {
    float x, y, z;
    D3DCOLOR color;  // 0xAARRGGBB
};
static_assert(sizeof(BoxVertex) == 16);

inline constexpr DWORD kBoxFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
inline constexpr UINT kBoxVertexCount = 8;
inline constexpr UINT kBoxIndexCount = 24;

// Edge length 2, centred on the origin; eight colours.
extern const BoxVertex BoxVertices[kBoxVertexCount];
// Six faces, four indices each, each group one strip of two triangles.
extern const uint16_t BoxIndices[kBoxIndexCount];

inline constexpr UINT kVertexBytes = sizeof(BoxVertex) * kBoxVertexCount;  // 128
inline constexpr UINT kIndexBytes = sizeof(uint16_t) * kBoxIndexCount;     // 48
inline constexpr std::array<UINT, 6> kFaceStartIndices = {0, 4, 8, 12, 16, 20};
inline constexpr UINT kTrianglesPerFace = 2;

inline constexpr float kFieldOfView = 0.785398185f;  // pi/4, vertical
inline constexpr float kAspectRatio = 1.33333337f;   // 4/3
inline constexpr float kNearPlane = 0.1f;
inline constexpr float kFarPlane = 100.0f;
inline constexpr float kBoxDistance = 5.0f;  // along +z, in front of the eye
inline constexpr float kDegreesToRadians = 0.0174532924f;
inline constexpr D3DCOLOR kClearColor = 0xFF000000;
inline constexpr float kClearDepth = 1.0f;

// Hardware vertex processing when the adapter transforms and lights, else software.
DWORD BehaviourFlags(const D3DCAPS9& caps);

// A windowed 640 x 480 A8R8G8B8 back buffer with a D24S8 depth buffer,
// presented immediately into `window`.
D3DPRESENT_PARAMETERS PresentParameters(HWND window);

// The projection of the scene, through the library.
v3id::Matrix ProjectionMatrix();

// R * T: the box turned about its own centre by the two angles (degrees,
// roll 0), then moved kBoxDistance along +z. Through the library.
v3id::Matrix WorldMatrix(float yawDegrees, float pitchDegrees);

// D3DSHADE_FLAT when the flag is set, D3DSHADE_GOURAUD otherwise.
DWORD ShadeMode(uint8_t flatShading);

D3DMATRIX ToDeviceMatrix(const v3id::Matrix& matrix);

}  // namespace voxa
