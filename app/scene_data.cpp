/*
 * Holds the box's vertex and index data and the values the scene derives without a device. These
 * are the vertex-processing flag from the adapter's capabilities, the presentation parameters, the
 * projection and world matrices built through v3id, the shade mode, and the carry-over of a v3id
 * matrix into Direct3D's matrix type. Nothing here touches a device, so each function can be
 * checked on its own.
 */
#include "app/scene_data.h"

#include <bit>

#include "v3id/v3id.h"

namespace voxa {

const BoxVertex BoxVertices[kBoxVertexCount] = {
    {-1.0f, 1.0f, -1.0f, 0xFFFF0000},   // red
    {1.0f, 1.0f, -1.0f, 0xFF00FF00},    // green
    {-1.0f, -1.0f, -1.0f, 0xFF0000FF},  // blue
    {1.0f, -1.0f, -1.0f, 0xFFFFFF00},   // yellow
    {-1.0f, 1.0f, 1.0f, 0xFFFF00FF},    // magenta
    {-1.0f, -1.0f, 1.0f, 0xFF00FFFF},   // cyan
    {1.0f, 1.0f, 1.0f, 0xFFFFFFFF},     // white
    {1.0f, -1.0f, 1.0f, 0xFFFF0000},    // red
};

// Each group lists one face's corners in strip order, so the face's two triangles are the group's
// entries 1 to 3 and 2 to 4.
const uint16_t BoxIndices[kBoxIndexCount] = {
    0, 1, 2, 3,  // z = -1
    4, 5, 6, 7,  // z = +1
    4, 6, 0, 1,  // y = +1
    5, 2, 7, 3,  // y = -1
    1, 6, 3, 7,  // x = +1
    0, 2, 4, 5,  // x = -1
};

// 8 vertices × 16 bytes and 24 indices × 2 bytes. InitScene sizes and fills its buffers with
// kVertexBytes and kIndexBytes, so the arrays must match them exactly.
static_assert(sizeof BoxVertices == 128 && sizeof BoxIndices == 48);

DWORD BehaviourFlags(const D3DCAPS9& caps) {
    return (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                           : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

D3DPRESENT_PARAMETERS PresentParameters(HWND window) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.MultiSampleQuality = 0;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = 0;
    p.FullScreen_RefreshRateInHz = 0;
    // Present does not wait for the vertical retrace, so the render loop runs as fast as the
    // device allows.
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

v3id::Matrix ProjectionMatrix() {
    v3id::Matrix projection;
    v3id::MatrixPerspectiveFovLH(&projection, kFieldOfView, kAspectRatio, kNearPlane, kFarPlane);
    return projection;
}

v3id::Matrix WorldMatrix(float yawDegrees, float pitchDegrees) {
    v3id::Matrix translation;
    v3id::MatrixTranslation(&translation, 0.0f, 0.0f, kBoxDistance);
    const float yaw = yawDegrees * kDegreesToRadians;
    const float pitch = pitchDegrees * kDegreesToRadians;
    v3id::Matrix rotation;
    v3id::MatrixRotationYawPitchRoll(&rotation, yaw, pitch, 0.0f);
    return rotation * translation;
}

DWORD ShadeMode(uint8_t flatShading) { return flatShading ? D3DSHADE_FLAT : D3DSHADE_GOURAUD; }

D3DMATRIX ToDeviceMatrix(const v3id::Matrix& matrix) { return std::bit_cast<D3DMATRIX>(matrix); }

}  // namespace voxa
