// The recording implementation of the Direct3D 9 subset: every call made on
// its objects is logged with its arguments, and any creation can be made to
// fail. Buffers keep the bytes written into them, and the log keeps the
// locked bytes as they are at Unlock, so tests can check uploads byte for
// byte.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {

struct RecordedCall {
    std::string name;  // "IDirect3DDevice9::SetRenderState"
    std::vector<uint64_t>
        args;                   // integers, handles and pointers as numbers, floats as bit patterns
    std::vector<float> matrix;  // SetTransform: the 16 elements, row by row
    std::vector<uint8_t> bytes;  // Unlock: the locked bytes

    bool operator==(const RecordedCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RecordedCall& call);

uint64_t FloatBits(float value);
uint64_t Handle(const void* pointer);

struct RecordingOptions {
    bool failCreate = false;        // Direct3DCreate9 returns null
    bool failDevice = false;        // CreateDevice fails
    bool failVertexBuffer = false;  // CreateVertexBuffer fails
    bool failIndexBuffer = false;   // CreateIndexBuffer fails
    bool failLock = false;          // every Lock fails
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
};

struct Recording {
    RecordingOptions options;
    std::vector<RecordedCall> calls;
    int liveObjects = 0;  // created and not yet released to zero

    // The calls whose name is exactly `name`.
    std::vector<RecordedCall> Named(const std::string& name) const;
};

// While set, Direct3DCreate9 hands out recording objects that log into
// `recording` (which must outlive them); null restores the software device.
void UseRecording(Recording* recording);

// Any other source of Direct3D objects; an empty function restores the
// software device.
void SetDirect3DFactory(std::function<IDirect3D9*(UINT sdkVersion)> factory);

}  // namespace d3d9
