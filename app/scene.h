// The scene: the Direct3D objects of the viewer, one frame per call.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace voxa {

// Null before InitScene; not cleared by ReleaseScene.
extern IDirect3D9* direct3d;
extern IDirect3DDevice9* device;
extern IDirect3DVertexBuffer9* vertexBuffer;
extern IDirect3DIndexBuffer9* indexBuffer;

// Creates the Direct3D object, the device for mainWindow, the render state,
// the projection and the two buffers holding the box. Stops at the first
// object that cannot be created or filled, says which on standard error and
// returns false; whatever was created is left for ReleaseScene.
bool InitScene();

// One frame with the current angles and shading flag; does nothing unless
// InitScene succeeded.
void RenderScene();

// Releases the vertex buffer, the index buffer, the device and the Direct3D
// object, in that order, each only if it exists.
void ReleaseScene();

// Forgets the four objects without releasing them (tests run several scenes
// in one process, each after ReleaseScene).
void ForgetScene();

}  // namespace voxa
