/*
 * Builds and draws the viewer's one object, a coloured box, on a Direct3D 9 device. InitScene
 * creates the Direct3D object, the device for mainWindow, the fixed render states, the projection,
 * and the vertex and index buffers filled from scene_data. RenderScene then reads the viewer's
 * angles and shading flag on every call. The four namespace-level pointers are shared by all four
 * functions, so InitScene must come before RenderScene, and ReleaseScene before ForgetScene when a
 * process starts another scene.
 */
#include "app/scene.h"

#include <cstdio>
#include <cstring>

#include "app/scene_data.h"
#include "app/viewer_state.h"

namespace voxa {

IDirect3D9* direct3d = nullptr;
IDirect3DDevice9* device = nullptr;
IDirect3DVertexBuffer9* vertexBuffer = nullptr;
IDirect3DIndexBuffer9* indexBuffer = nullptr;

namespace {

// Reports which creation failed, with its HRESULT, and always yields false, so a caller can end
// with return Failed(...).
bool Failed(const char* what, HRESULT result) {
    std::fprintf(stderr, "Voxa: could not create %s (error 0x%08X)\n", what,
                 static_cast<unsigned>(result));
    return false;
}

// Locks the buffer from offset 0 for exactly bytes bytes, copies the data in and unlocks. A failed
// lock, or a lock that succeeds but hands back a null pointer, is reported and gives false with
// nothing copied.
template <class Buffer>
bool Fill(Buffer* buffer, const void* data, UINT bytes, const char* what) {
    void* target = nullptr;
    const HRESULT result = buffer->Lock(0, bytes, &target, 0);
    if (FAILED(result) || !target) {
        std::fprintf(stderr, "Voxa: could not fill %s (error 0x%08X)\n", what,
                     static_cast<unsigned>(result));
        return false;
    }
    std::memcpy(target, data, bytes);
    buffer->Unlock();
    return true;
}

}  // namespace

bool InitScene() {
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3d) {
        std::fprintf(stderr, "Voxa: could not create the Direct3D object\n");
        return false;
    }

    D3DCAPS9 caps{};  // a failed query leaves it zero: software vertex processing
    direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    D3DPRESENT_PARAMETERS parameters = PresentParameters(mainWindow);
    HRESULT result = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mainWindow,
                                            BehaviourFlags(caps), &parameters, &device);
    if (FAILED(result) || !device) {
        // Nulled whatever the call wrote, because ReleaseScene releases every non-null pointer.
        device = nullptr;
        return Failed("the Direct3D device", result);
    }

    // With lighting off, each vertex's diffuse colour is drawn as stored. Depth testing uses the
    // D24S8 buffer that PresentParameters asks for.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    const D3DMATRIX projection = ToDeviceMatrix(ProjectionMatrix());
    device->SetTransform(D3DTS_PROJECTION, &projection);

    result = device->CreateVertexBuffer(kVertexBytes, D3DUSAGE_WRITEONLY, kBoxFvf, D3DPOOL_DEFAULT,
                                        &vertexBuffer, nullptr);
    if (FAILED(result) || !vertexBuffer) {
        vertexBuffer = nullptr;
        return Failed("the vertex buffer", result);
    }
    if (!Fill(vertexBuffer, BoxVertices, kVertexBytes, "the vertex buffer")) return false;

    result = device->CreateIndexBuffer(kIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_DEFAULT, &indexBuffer, nullptr);
    if (FAILED(result) || !indexBuffer) {
        indexBuffer = nullptr;
        return Failed("the index buffer", result);
    }
    return Fill(indexBuffer, BoxIndices, kIndexBytes, "the index buffer");
}

void RenderScene() {
    if (!device || !vertexBuffer || !indexBuffer) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, kClearDepth, 0);

    const D3DMATRIX world = ToDeviceMatrix(WorldMatrix(yawDegrees, pitchDegrees));
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_SHADEMODE, ShadeMode(flatShading));

    device->BeginScene();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(BoxVertex));
    device->SetIndices(indexBuffer);
    device->SetFVF(kBoxFvf);
    // One draw per face, because each face's four indices form a strip of their own and the faces
    // are not joined into one strip. For the face at z = -1, the strip 0, 1, 2, 3 gives the
    // triangles over 0, 1, 2 and 1, 2, 3.
    for (UINT start : kFaceStartIndices)
        device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, kBoxVertexCount, start,
                                     kTrianglesPerFace);
    device->EndScene();

    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void ReleaseScene() {
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
    if (device) device->Release();
    if (direct3d) direct3d->Release();
}

void ForgetScene() {
    direct3d = nullptr;
    device = nullptr;
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

}  // namespace voxa
