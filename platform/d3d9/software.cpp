// The software Direct3D 9 device.
#include "platform/d3d9/software.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/d3d9/recording.h"
#include "platform/os/modules.h"
#include "platform/win32/stand_in.h"

namespace d3d9 {
namespace {

// The runtime's debug-output switch. This subset writes no debug output;
// the switch only remembers what it was last told.
std::atomic<DWORD> debugOutputMuted{0};

// Relaxed ordering suffices because the value is a lone flag, read only by DebugOutputMuted, with
// nothing else published alongside it.
void DebugSetMute(DWORD mute) { debugOutputMuted.store(mute, std::memory_order_relaxed); }

// Like the runtime module it stands for, this one is in the process's module
// list from start-up, as "d3d9.dll" with its "DebugSetMute" export.
const bool registeredAsModule = [] {
    // Exported under the generic procedure type; the caller casts it back.
    using Generic = void (*)();
    // Stored under the generic procedure type, so a caller must cast it back to a function taking
    // a DWORD before calling it.
    const auto exported = reinterpret_cast<FARPROC>(reinterpret_cast<Generic>(&DebugSetMute));
    platform::os::RegisterModule("d3d9.dll", {{"DebugSetMute", exported}});
    return true;
}();

// A function-local static is built on first use, so it doesn't depend on the order in which
// statics of different files are initialised; while it is empty Direct3DCreate9 uses the software
// device.
std::function<IDirect3D9*(UINT)>& Factory() {
    static std::function<IDirect3D9*(UINT)> factory;
    return factory;
}

constexpr D3DMATRIX kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Row-vector convention: r[i][j] is the sum over k of a[i][k] * b[k][j], accumulated in double and
// rounded to float once per element, so Multiply(Multiply(world, view), projection) applies world
// first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = static_cast<float>(sum);
        }
    return r;
}

// Reference counting for the software objects: the count starts at 1 for the creator's pointer and
// the object deletes itself when it reaches zero.
template <class Interface>
class Counted : public Interface {
  public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  private:
    ULONG refs_ = 1;
};

// Lock hands out a pointer straight into bytes, so writes land at once and Unlock has nothing to
// do; format is set only for index buffers.
template <class Interface>
class Buffer final : public Counted<Interface> {
  public:
    explicit Buffer(UINT length) : bytes(length) {}

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        // The offset is checked before the subtraction below so it cannot wrap; size 0 locks up to
        // the end, so 100 bytes at offset 40 lock 60.
        if (!data || offset > bytes.size()) return D3DERR_INVALIDCALL;
        if (size == 0) size = static_cast<UINT>(bytes.size() - offset);
        if (size > bytes.size() - offset) return D3DERR_INVALIDCALL;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }

    // Public because the device reads vertices and indices from it directly.
    std::vector<uint8_t> bytes;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9>;

// A vertex in clip space with its colour as four floats (b, g, r, a).
struct ClipVertex {
    float x, y, z, w;
    float c[4];
};

// A vertex after the perspective division, in pixels; colour divided by w
// for perspective-correct interpolation.
struct ScreenVertex {
    float x, y, z, invW;
    float c[4];
};

// Positions keep 8 fractional bits, so one pixel is 256 units: x = 10.5 becomes 2688.
constexpr int kSubpixelBits = 8;
constexpr float kSubpixel = 1 << kSubpixelBits;

// Keeps every vertex within the guard band of the fixed-point rasteriser.
int64_t ToFixed(float value) {
    // Limiting coordinates to 1e9 units keeps differences under 2e9 and their products in
    // Rasterise under about 4e18, inside int64_t.
    const float clamped = std::clamp(value * kSubpixel, -1.0e9f, 1.0e9f);
    return static_cast<int64_t>(std::lround(clamped));
}

// A colour channel in [0, 1] to 0..255, rounded; NaN becomes 0.
inline uint32_t Channel(float v) {
    // max(0, NaN) is 0: the conversion below always sees 0..255.5.
    const float scaled = std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f));
    // The +0.5 added above makes this truncation round to nearest: 0.5 gives 128.0 and so 128.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

inline uint32_t Pack(const float c[4]) {
    // Channel 3 (alpha) goes to the top byte and channel 0 (blue) to the lowest, the D3DCOLOR
    // layout that Unpack reads back.
    return (Channel(c[3]) << 24) | (Channel(c[2]) << 16) | (Channel(c[1]) << 8) | Channel(c[0]);
}

// Values that change linearly along a row: depth, 1/w and colour / w.
struct Span {
    // z, q and c hold the values at the first pixel of the row and the d fields the change per
    // pixel; c is still divided by w and is divided back per pixel through 1 / q.
    float z, dz, q, dq, c[4], dc[4];
};

// The common case is the default state (less-or-equal, depth written).
// Pixels go in chunks: first depth and colour for the whole chunk in a loop
// without branches (which the compiler turns into vector code), then the
// depth test and the stores.
template <bool kGouraud>
void FillSpanLessEqual(const Span& s, uint32_t* colour, float* depth, int64_t lo, int64_t hi,
                       uint32_t flat) {
    // Rows are cut into chunks of 32 pixels: lo 0 and hi 69 give chunks of 32, 32 and 6.
    constexpr int kChunk = 32;
    float zs[kChunk];
    uint32_t cs[kChunk];
    for (int64_t first = lo; first <= hi; first += kChunk) {
        const auto offset = static_cast<float>(first - lo);
        const int n = static_cast<int>(std::min<int64_t>(kChunk, hi - first + 1));
        // All 32 entries are computed even past hi so this loop has a fixed trip count; only the
        // first n are stored below.
        for (int i = 0; i < kChunk; ++i) {
            // t counts from lo rather than from the chunk, so each value comes straight from the
            // row's start and no error builds up along a long row.
            const float t = offset + static_cast<float>(i);
            zs[i] = std::min(1.0f, std::max(0.0f, s.z + s.dz * t));
            if constexpr (kGouraud) {
                // q interpolates 1/w, so dividing colour/w by it recovers the perspective-correct
                // colour.
                const float w = 1.0f / (s.q + s.dq * t);
                cs[i] = (Channel((s.c[3] + s.dc[3] * t) * w) << 24) |
                        (Channel((s.c[2] + s.dc[2] * t) * w) << 16) |
                        (Channel((s.c[1] + s.dc[1] * t) * w) << 8) |
                        Channel((s.c[0] + s.dc[0] * t) * w);
            }
        }
        float* d = depth + first;
        uint32_t* c = colour + first;
        for (int i = 0; i < n; ++i) {
            // Less-or-equal: an equal depth passes, so drawing the same triangle again overwrites
            // its own pixels.
            if (zs[i] <= d[i]) {
                d[i] = zs[i];
                c[i] = kGouraud ? cs[i] : flat;
            }
        }
    }
}

// Byte i of the colour becomes c[i] in 0..1, so 0xFF0000FF gives {1, 0, 0, 1}: blue and alpha
// full, green and red zero.
void Unpack(D3DCOLOR color, float c[4]) {
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<float>((color >> (8 * i)) & 0xFF) * (1.0f / 255.0f);
}

// Reads frame:path items separated by commas, such as "1:a.bmp,30:b.bmp", which saves the frame at
// the 1st and 30th Present; items without a colon or with a bad number are skipped and a repeated
// frame keeps its last path.
std::map<uint64_t, std::string> CaptureRequests() {
    std::map<uint64_t, std::string> requests;
    const char* text = std::getenv("V3ID_D3D9_CAPTURE");
    if (!text) return requests;
    std::string all(text);
    size_t start = 0;
    // The <= lets the item after the last comma be read; once the last item is taken, end is the
    // string's size and start passes it, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(start, end - start);
        const size_t colon = item.find(':');
        uint64_t frame = 0;
        if (colon != std::string::npos &&
            std::from_chars(item.data(), item.data() + colon, frame).ptr == item.data() + colon)
            requests[frame] = item.substr(colon + 1);
        start = end + 1;
    }
    return requests;
}

// Renders on the processor into a 32-bit colour buffer and an optional float depth buffer, then
// copies them to the SDL window on Present. Each draw goes from DrawIndexedPrimitive through
// FetchVertex to DrawTriangle, which clips, projects and culls, and on to Rasterise.
class Device final : public Counted<IDirect3DDevice9> {
  public:
    Device(HWND window, const D3DPRESENT_PARAMETERS& p) : window_(window) {
        width_ = p.BackBufferWidth;
        height_ = p.BackBufferHeight;
        // A zero back buffer width or height takes the SDL window's size for both; either way each
        // side ends at least 1, so the buffers are never empty.
        if ((width_ == 0 || height_ == 0) && win32::SdlWindowOf(window)) {
            int w = 0, h = 0;
            SDL_GetWindowSize(win32::SdlWindowOf(window), &w, &h);
            width_ = static_cast<UINT>(std::max(w, 1));
            height_ = static_cast<UINT>(std::max(h, 1));
        }
        width_ = std::max<UINT>(width_, 1);
        height_ = std::max<UINT>(height_, 1);
        // The product is taken in size_t so large sizes cannot wrap in UINT; colour starts as 0.
        color_.assign(static_cast<size_t>(width_) * height_, 0);
        hasDepth_ = p.EnableAutoDepthStencil != FALSE;
        // The depth buffer exists only with an automatic depth-stencil and starts at the far value
        // 1.0; without it depth_ stays empty and Rasterise never tests depth.
        if (hasDepth_) depth_.assign(color_.size(), 1.0f);
        // Every render state starts at 0, apart from those set below.
        states_.fill(0);
        states_[D3DRS_ZENABLE] = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
        states_[D3DRS_FILLMODE] = 3;  // solid
        states_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
        states_[D3DRS_ZWRITEENABLE] = TRUE;
        states_[D3DRS_CULLMODE] = D3DCULL_CCW;
        states_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
        states_[D3DRS_LIGHTING] = TRUE;
        // The default viewport covers the whole back buffer.
        viewport_ = D3DVIEWPORT9{0, 0, width_, height_, 0.0f, 1.0f};
        // Requests are read once per device, so later changes to the environment do not affect it.
        captures_ = CaptureRequests();
    }

    ~Device() override {
        // Releases the references taken by SetStreamSource and SetIndices.
        if (stream_) stream_->Release();
        if (indices_) indices_->Release();
        if (staging_) SDL_FreeSurface(staging_);
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        // states_ has 256 entries; any state at or above that is rejected instead of stored.
        if (state >= states_.size()) return D3DERR_INVALIDCALL;
        states_[state] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        if (state >= states_.size() || !value) return D3DERR_INVALIDCALL;
        *value = states_[state];
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        if (!matrix) return D3DERR_INVALIDCALL;
        switch (state) {
            case D3DTS_WORLD:
                world_ = *matrix;
                break;
            case D3DTS_VIEW:
                view_ = *matrix;
                break;
            case D3DTS_PROJECTION:
                projection_ = *matrix;
                break;
            default:
                return D3D_OK;  // texture transforms: nothing here uses them
        }
        // The combined matrix is only rebuilt at the next draw, so several transform changes cost
        // one multiplication.
        transformDirty_ = true;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* v) override {
        // Each check subtracts from the buffer size only after the start is known to be inside it,
        // so nothing wraps: on a 640-wide buffer X = 600 allows a Width up to 40.
        if (!v || v->Width == 0 || v->Height == 0 || v->X >= width_ || v->Y >= height_ ||
            v->Width > width_ - v->X || v->Height > height_ - v->Y)
            return D3DERR_INVALIDCALL;
        viewport_ = *v;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override {
        if (!v) return D3DERR_INVALIDCALL;
        *v = viewport_;
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override {
        // Zero-length buffers and shared handles are refused.
        if (!out || length == 0 || shared) return D3DERR_INVALIDCALL;
        *out = new VertexBuffer(length);
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL,
                              IDirect3DIndexBuffer9** out, HANDLE* shared) override {
        // Only 16- and 32-bit indices are accepted; the format decides how many bytes each index
        // takes at draw time.
        if (!out || length == 0 || shared || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        auto* buffer = new IndexBuffer(length);
        buffer->format = format;
        *out = buffer;
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD) override {
        // A depth clear without a depth buffer fails before anything is touched, even when the
        // colour target was requested too.
        if ((flags & D3DCLEAR_ZBUFFER) && !hasDepth_) return D3DERR_INVALIDCALL;
        const D3DRECT whole{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                            static_cast<LONG>(viewport_.X + viewport_.Width),
                            static_cast<LONG>(viewport_.Y + viewport_.Height)};
        // Clearing stays inside the viewport: with no rectangles the whole viewport is cleared,
        // otherwise each rectangle is cut to it and empty results are skipped.
        if (count == 0 || !rects) {
            ClearRect(whole, flags, color, z);
        } else {
            for (DWORD i = 0; i < count; ++i) {
                const D3DRECT r{std::max(rects[i].x1, whole.x1), std::max(rects[i].y1, whole.y1),
                                std::min(rects[i].x2, whole.x2), std::min(rects[i].y2, whole.y2)};
                if (r.x1 < r.x2 && r.y1 < r.y2) ClearRect(r, flags, color, z);
            }
        }
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        if (inScene_) return D3DERR_INVALIDCALL;
        inScene_ = true;
        return D3D_OK;
    }
    HRESULT EndScene() override {
        if (!inScene_) return D3DERR_INVALIDCALL;
        inScene_ = false;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                            UINT stride) override {
        if (stream != 0) return D3DERR_INVALIDCALL;  // this subset reads stream 0 only
        // Only this file's vertex buffers pass the cast; null unbinds the stream.
        auto* buffer = dynamic_cast<VertexBuffer*>(data);
        if (data && !buffer) return D3DERR_INVALIDCALL;  // a buffer of another device
        // AddRef comes before Release so binding the buffer already bound cannot drop its count to
        // zero in between.
        if (buffer) buffer->AddRef();
        if (stream_) stream_->Release();
        stream_ = buffer;
        streamOffset_ = offset;
        stride_ = stride;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* data) override {
        auto* buffer = dynamic_cast<IndexBuffer*>(data);
        if (data && !buffer) return D3DERR_INVALIDCALL;
        if (buffer) buffer->AddRef();
        if (indices_) indices_->Release();
        indices_ = buffer;
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        // FetchVertex reads three floats at the start of each vertex, so the position bit must be
        // present.
        if (!(fvf & D3DFVF_XYZ)) return D3DERR_INVALIDCALL;  // positions must be untransformed xyz
        fvf_ = fvf;
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT, UINT, UINT start,
                                 UINT count) override;
    HRESULT Present(const RECT*, const RECT*, HWND override, const RGNDATA*) override;

    // Public so that ReadBackBuffer and PresentCount can read them.
    UINT width_ = 0, height_ = 0;
    std::vector<uint32_t> color_;
    uint64_t presents_ = 0;

  private:
    void ClearRect(const D3DRECT& r, DWORD flags, D3DCOLOR color, float z) {
        // The rectangle must already lie inside the buffer; each row fills w pixels from x1, with
        // the depth clamped to 0..1.
        const float depth = std::clamp(z, 0.0f, 1.0f);
        const auto w = static_cast<size_t>(r.x2 - r.x1);
        for (LONG y = r.y1; y < r.y2; ++y) {
            const size_t row = static_cast<size_t>(y) * width_ + static_cast<size_t>(r.x1);
            if (flags & D3DCLEAR_TARGET)
                std::fill_n(color_.begin() + static_cast<ptrdiff_t>(row), w, color);
            if (flags & D3DCLEAR_ZBUFFER)
                std::fill_n(depth_.begin() + static_cast<ptrdiff_t>(row), w, depth);
        }
    }

    bool FetchVertex(uint32_t index, INT base, ClipVertex* out) const;
    void DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                      const float* flat);
    void Rasterise(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                   const float* flat);
    bool DepthPasses(float z, float stored) const;
    void SaveFrame(const std::string& path);

    HWND window_;
    bool hasDepth_ = false;
    std::vector<float> depth_;
    std::array<DWORD, 256> states_{};
    // combined_ holds world times view times projection and is current only while transformDirty_
    // is false.
    D3DMATRIX world_ = kIdentity, view_ = kIdentity, projection_ = kIdentity, combined_ = kIdentity;
    bool transformDirty_ = false;
    D3DVIEWPORT9 viewport_{};
    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0, stride_ = 0;
    IndexBuffer* indices_ = nullptr;
    DWORD fvf_ = 0;
    bool inScene_ = false;
    SDL_Surface* staging_ = nullptr;
    std::map<uint64_t, std::string> captures_;
};

bool Device::FetchVertex(uint32_t index, INT base, ClipVertex* out) const {
    // base may be negative, so the sum is taken in int64_t; a negative result fails below.
    const int64_t i = static_cast<int64_t>(index) + base;
    // Position at byte 0, an optional 12-byte normal, then the diffuse colour: XYZ, NORMAL and
    // DIFFUSE put the colour at 24 and need 28 bytes.
    const size_t colourOffset = 12 + ((fvf_ & D3DFVF_NORMAL) ? 12 : 0);
    const size_t needed = (fvf_ & D3DFVF_DIFFUSE) ? colourOffset + 4 : 12;
    const uint64_t size = stream_->bytes.size();
    // Checked without a product that could wrap around.
    if (i < 0 || streamOffset_ > size ||
        static_cast<uint64_t>(i) > (size - streamOffset_) / stride_)
        return false;
    const uint64_t offset = streamOffset_ + static_cast<uint64_t>(i) * stride_;
    // The vertex must also hold all the bytes it uses: with i = 3 above, offset 100 leaves none.
    if (needed > size - offset) return false;
    const uint8_t* data = stream_->bytes.data() + offset;
    float p[3];
    std::memcpy(p, data, sizeof p);
    const D3DMATRIX& m = combined_;
    // The position is a row vector times the matrix, [x y z 1] * m, so the translation sits in row
    // 3.
    out->x = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
    out->y = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
    out->z = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2];
    out->w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
    D3DCOLOR colour = 0xFFFFFFFF;  // the diffuse colour of vertices that carry none
    if (fvf_ & D3DFVF_DIFFUSE) std::memcpy(&colour, data + colourOffset, sizeof colour);
    // With lighting on and neither lights nor a material in this subset,
    // every lit vertex takes the ambient term alone.
    if (states_[D3DRS_LIGHTING]) colour = states_[D3DRS_AMBIENT] & 0x00FFFFFF;
    Unpack(colour, out->c);
    return true;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT, UINT, UINT start,
                                     UINT count) {
    // count is the number of triangles, not of indices.
    if (!inScene_ || !stream_ || !indices_ || stride_ == 0 || count == 0) return D3DERR_INVALIDCALL;
    uint64_t indexCount = 0;
    switch (type) {
        case D3DPT_TRIANGLELIST:
            // Lists use 3 indices per triangle and strips and fans count + 2, so a 4-triangle
            // strip reads 6.
            indexCount = uint64_t{3} * count;
            break;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            indexCount = uint64_t{count} + 2;
            break;
        default:
            return D3DERR_INVALIDCALL;  // points and lines are not part of this subset
    }
    const size_t indexSize = indices_->format == D3DFMT_INDEX32 ? 4 : 2;
    // Taken in 64 bits so neither the sum nor the product can wrap; the whole index range is
    // checked here, so index() never reads outside the buffer.
    if ((uint64_t{start} + indexCount) * indexSize > indices_->bytes.size())
        return D3DERR_INVALIDCALL;
    if (transformDirty_) {
        // Rebuilt only when a transform changed since the last draw.
        combined_ = Multiply(Multiply(world_, view_), projection_);
        transformDirty_ = false;
    }
    auto index = [&](uint64_t i) -> uint32_t {
        const uint8_t* p = indices_->bytes.data() + (start + i) * indexSize;
        if (indexSize == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    for (UINT t = 0; t < count; ++t) {
        // Each triangle in the order the platform draws it; the first vertex
        // of the triangle in the index stream gives the flat colour.
        uint64_t i0, i1, i2, first;
        if (type == D3DPT_TRIANGLELIST) {
            i0 = uint64_t{3} * t, i1 = i0 + 1, i2 = i0 + 2, first = i0;
        } else if (type == D3DPT_TRIANGLESTRIP) {
            // For both orders the strip's provoking vertex is index t.
            first = t;
            // Every other triangle of a strip is reversed to keep one winding.
            if (t % 2 == 0)
                i0 = t, i1 = t + 1, i2 = t + 2;
            else
                i0 = t + 1, i1 = t, i2 = t + 2;
        } else {
            // Index 0 is the fan's hub, but the flat colour comes from t + 1, not from the hub.
            i0 = 0, i1 = t + 1, i2 = t + 2, first = t + 1;
        }
        ClipVertex v[3];
        const uint64_t ids[3] = {i0, i1, i2};
        for (int k = 0; k < 3; ++k)
            if (!FetchVertex(index(ids[k]), base, &v[k])) return D3DERR_INVALIDCALL;
        const ClipVertex& provoking = first == i0 ? v[0] : (first == i1 ? v[1] : v[2]);
        // A flat colour is passed only in flat shading; null asks Rasterise to interpolate the
        // vertex colours.
        DrawTriangle(v[0], v[1], v[2],
                     states_[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? provoking.c : nullptr);
    }
    return D3D_OK;
}

void Device::DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                          const float* flat) {
    // Sutherland-Hodgman against the six planes of the view volume in clip
    // space, each given by a distance that is non-negative inside.
    auto distance = [](const ClipVertex& v, int plane) {
        switch (plane) {
            case 0:
                return v.w + v.x;
            case 1:
                return v.w - v.x;
            case 2:
                return v.w + v.y;
            case 3:
                return v.w - v.y;
            case 4:
                return v.z;
            default:
                return v.w - v.z;
        }
    };
    // Each plane adds at most one vertex to a convex polygon, so 3 + 6 = 9 entries are enough.
    std::array<ClipVertex, 9> bufferA{a, b, c}, bufferB{};
    ClipVertex* in = bufferA.data();
    ClipVertex* out = bufferB.data();
    size_t n = 3;
    for (int plane = 0; plane < 6 && n >= 3; ++plane) {
        bool allInside = true;
        // A plane every vertex passes is skipped, so an unclipped triangle is never copied.
        for (size_t i = 0; i < n; ++i) allInside = allInside && distance(in[i], plane) >= 0;
        if (allInside) continue;
        size_t m = 0;
        for (size_t i = 0; i < n; ++i) {
            const ClipVertex& p = in[i];
            const ClipVertex& q = in[(i + 1) % n];
            const float dp = distance(p, plane), dq = distance(q, plane);
            if (dp >= 0) out[m++] = p;
            if ((dp >= 0) != (dq >= 0)) {
                // The crossing point lies a fraction t along the edge: dp = 1 and dq = -3 give t =
                // 0.25.
                const float t = dp / (dp - dq);
                ClipVertex r;
                r.x = p.x + (q.x - p.x) * t;
                r.y = p.y + (q.y - p.y) * t;
                r.z = p.z + (q.z - p.z) * t;
                r.w = p.w + (q.w - p.w) * t;
                // Colours are interpolated in clip space, before the division by w.
                for (int k = 0; k < 4; ++k) r.c[k] = p.c[k] + (q.c[k] - p.c[k]) * t;
                out[m++] = r;
            }
        }
        std::swap(in, out);
        n = m;
    }
    // Clipped away entirely.
    if (n < 3) return;

    std::array<ScreenVertex, 9> s;
    const float halfW = 0.5f * static_cast<float>(viewport_.Width);
    const float halfH = 0.5f * static_cast<float>(viewport_.Height);
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!(in[i].w > 0)) return;  // degenerate: the eye lies in the triangle's plane
        const float invW = 1.0f / in[i].w;
        // x/w of -1 maps to the viewport's left edge and +1 to its right; y is flipped so +1 is
        // the top; in a 640-wide viewport at 0, x/w = 0 lands on 320.
        s[i].x = static_cast<float>(viewport_.X) + (in[i].x * invW + 1.0f) * halfW;
        s[i].y = static_cast<float>(viewport_.Y) + (1.0f - in[i].y * invW) * halfH;
        // Depth is mapped into the viewport's MinZ to MaxZ range.
        s[i].z = viewport_.MinZ + in[i].z * invW * (viewport_.MaxZ - viewport_.MinZ);
        s[i].invW = invW;
        for (int k = 0; k < 4; ++k) s[i].c[k] = in[i].c[k] * invW;
        // A transform with infinities or NaNs leaves nothing to draw.
        if (!std::isfinite(s[i].x) || !std::isfinite(s[i].y) || !std::isfinite(s[i].z)) return;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // The shoelace sum gives twice the signed area of the clipped polygon.
        area += static_cast<double>(s[i].x) * s[j].y - static_cast<double>(s[j].x) * s[i].y;
    }
    // With y growing downwards a positive area is a clockwise triangle.
    const DWORD cull = states_[D3DRS_CULLMODE];
    // Zero-area polygons are always dropped; any other cull mode draws both windings.
    if (area == 0 || (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
    // The polygon is split into a fan from vertex 0; counter-clockwise ones are reversed so
    // Rasterise always receives clockwise order.
    for (size_t i = 1; i + 1 < n; ++i) {
        if (area > 0)
            Rasterise(s[0], s[i], s[i + 1], flat);
        else
            Rasterise(s[0], s[i + 1], s[i], flat);
    }
}

bool Device::DepthPasses(float z, float stored) const {
    // Modes not listed here, ALWAYS among them, let every pixel pass.
    switch (states_[D3DRS_ZFUNC]) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return z < stored;
        case D3DCMP_EQUAL:
            return z == stored;
        case D3DCMP_LESSEQUAL:
            return z <= stored;
        case D3DCMP_GREATER:
            return z > stored;
        case D3DCMP_NOTEQUAL:
            return z != stored;
        case D3DCMP_GREATEREQUAL:
            return z >= stored;
        default:
            return true;
    }
}

// Draws one clockwise triangle (in screen space, y down) with fixed-point
// edge functions: pixel centres at integer coordinates, a pixel on an edge
// belongs to the triangle only when the edge is a top or a left edge.
void Device::Rasterise(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                       const float* flat) {
    const int64_t x[3] = {ToFixed(v0.x), ToFixed(v1.x), ToFixed(v2.x)};
    const int64_t y[3] = {ToFixed(v0.y), ToFixed(v1.y), ToFixed(v2.y)};
    // Edge k runs from vertex k+1 to vertex k+2 and is the one opposite vertex k.
    int64_t a[3], b[3], bias[3];
    for (int k = 0; k < 3; ++k) {
        const int from = (k + 1) % 3, to = (k + 2) % 3;
        const int64_t dx = x[to] - x[from], dy = y[to] - y[from];
        // E(p) = dx * (py - y_from) - dy * (px - x_from) = a * px + b * py + c
        a[k] = -dy;
        b[k] = dx;
        // With y down and clockwise order a top edge is horizontal and runs right, a left edge
        // runs up; since a pixel is kept when E + bias >= 0, the -1 drops pixels exactly on any
        // other edge.
        const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        bias[k] = topLeft ? 0 : -1;
    }
    // Recomputed in fixed point because rounding to subpixels can make a thin triangle's area zero
    // or negative; such triangles are skipped.
    const int64_t doubleArea = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (doubleArea <= 0) return;

    const int64_t vpX0 = viewport_.X, vpY0 = viewport_.Y;
    const int64_t vpX1 = vpX0 + viewport_.Width - 1, vpY1 = vpY0 + viewport_.Height - 1;
    const int64_t one = int64_t{1} << kSubpixelBits;
    // C++ division truncates toward zero, so these round up and down for either sign:
    // ceilDiv(-300, 256) is -1 and floorDiv(-300, 256) is -2.
    auto ceilDiv = [](int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); };
    auto floorDiv = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
    // Only pixels whose centres lie inside the fixed-point bounding box and inside the viewport
    // are visited.
    const int64_t minX = std::max(vpX0, ceilDiv(std::min({x[0], x[1], x[2]}), one));
    const int64_t maxX = std::min(vpX1, floorDiv(std::max({x[0], x[1], x[2]}), one));
    const int64_t minY = std::max(vpY0, ceilDiv(std::min({y[0], y[1], y[2]}), one));
    const int64_t maxY = std::min(vpY1, floorDiv(std::max({y[0], y[1], y[2]}), one));
    if (minX > maxX || minY > maxY) return;

    // Attributes are planes in screen space: value = base + ddx * px + ddy * py,
    // from the barycentric weights E_k / doubleArea.
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    const double inv = 1.0 / static_cast<double>(doubleArea);
    // Each attribute is the sum of vertex values times E_k / doubleArea; since a pixel is one
    // subpixel units, ddx and ddy carry the factor one and base is the value at pixel (0, 0),
    // without the bias.
    auto plane = [&](auto get, double& base, double& ddx, double& ddy) {
        base = ddx = ddy = 0;
        for (int k = 0; k < 3; ++k) {
            const int from = (k + 1) % 3;
            const double value = get(*v[k]) * inv;
            ddx += value * static_cast<double>(a[k]) * one;
            ddy += value * static_cast<double>(b[k]) * one;
            base += value * static_cast<double>(-a[k] * x[from] - b[k] * y[from]);
        }
    };
    double zb = 0, zx = 0, zy = 0, qb = 0, qx = 0, qy = 0, cb[4] = {}, cx[4] = {}, cy[4] = {};
    // Depth is always interpolated; 1/w and colour only when shading is Gouraud.
    plane([](const ScreenVertex& s) { return static_cast<double>(s.z); }, zb, zx, zy);
    const bool gouraud = flat == nullptr;
    uint32_t flatColour = 0;
    if (gouraud) {
        plane([](const ScreenVertex& s) { return static_cast<double>(s.invW); }, qb, qx, qy);
        for (int k = 0; k < 4; ++k)
            plane([k](const ScreenVertex& s) { return static_cast<double>(s.c[k]); }, cb[k], cx[k],
                  cy[k]);
    } else {
        flatColour = Pack(flat);
    }
    // Testing needs a depth buffer and ZENABLE on, writing needs testing too, so depthRow is only
    // read when it is not null.
    const bool depthTest = hasDepth_ && states_[D3DRS_ZENABLE] != D3DZB_FALSE;
    const bool depthWrite = depthTest && states_[D3DRS_ZWRITEENABLE] != FALSE;
    // The chunked path covers only the default less-or-equal test with writes on.
    const bool fastDepth = depthWrite && states_[D3DRS_ZFUNC] == D3DCMP_LESSEQUAL;

    for (int64_t py = minY; py <= maxY; ++py) {
        // The span of this row where all three edge functions pass.
        int64_t lo = minX, hi = maxX;
        for (int k = 0; k < 3 && lo <= hi; ++k) {
            const int from = (k + 1) % 3;
            // E at pixel px: a*(px*one - x_from) + b*(py*one - y_from) + bias >= 0
            const int64_t rowValue = b[k] * (py * one - y[from]) - a[k] * x[from] + bias[k];
            const int64_t step = a[k] * one;
            if (step == 0) {
                if (rowValue < 0) lo = hi + 1;
            } else if (step > 0) {
                lo = std::max(lo, ceilDiv(-rowValue, step));
            } else {
                hi = std::min(hi, floorDiv(rowValue, -step));
            }
        }
        if (lo > hi) continue;
        const auto px0 = static_cast<double>(lo), pyd = static_cast<double>(py);
        // Attributes are evaluated once at the span's first pixel from the planes, then stepped by
        // their change per pixel.
        auto z = static_cast<float>(zb + zx * px0 + zy * pyd);
        const auto dz = static_cast<float>(zx);
        float q = 0, dq = 0, c[4] = {}, dc[4] = {};
        if (gouraud) {
            q = static_cast<float>(qb + qx * px0 + qy * pyd);
            dq = static_cast<float>(qx);
            for (int k = 0; k < 4; ++k) {
                c[k] = static_cast<float>(cb[k] + cx[k] * px0 + cy[k] * pyd);
                dc[k] = static_cast<float>(cx[k]);
            }
        }
        uint32_t* colourRow = color_.data() + static_cast<size_t>(py) * width_;
        float* depthRow = hasDepth_ ? depth_.data() + static_cast<size_t>(py) * width_ : nullptr;
        Span span{z, dz, q, dq, {c[0], c[1], c[2], c[3]}, {dc[0], dc[1], dc[2], dc[3]}};
        if (fastDepth) {
            if (gouraud)
                FillSpanLessEqual<true>(span, colourRow, depthRow, lo, hi, flatColour);
            else
                FillSpanLessEqual<false>(span, colourRow, depthRow, lo, hi, flatColour);
            continue;
        }
        // General path for other depth modes: depth is clamped, tested with ZFUNC and written only
        // when allowed.
        for (int64_t px = lo; px <= hi; ++px) {
            const float depth = std::clamp(span.z, 0.0f, 1.0f);
            if (!depthTest || DepthPasses(depth, depthRow[px])) {
                if (depthWrite) depthRow[px] = depth;
                if (gouraud) {
                    const float w = 1.0f / span.q;
                    const float colour[4] = {span.c[0] * w, span.c[1] * w, span.c[2] * w,
                                             span.c[3] * w};
                    colourRow[px] = Pack(colour);
                } else {
                    colourRow[px] = flatColour;
                }
            }
            span.z += span.dz;
            if (gouraud) {
                span.q += span.dq;
                for (int k = 0; k < 4; ++k) span.c[k] += span.dc[k];
            }
        }
    }
}

HRESULT Device::Present(const RECT*, const RECT*, HWND override, const RGNDATA*) {
    // Counted first so frame numbers start at 1; the capture is saved before the window checks, so
    // it is written even without a window.
    ++presents_;
    if (auto it = captures_.find(presents_); it != captures_.end()) SaveFrame(it->second);
    SDL_Window* sdl = win32::SdlWindowOf(override ? override : window_);
    // A window that has no SDL window is an error, but a device made without any window presents
    // nothing and succeeds.
    if (!sdl) return (override || window_) ? D3DERR_DEVICELOST : D3D_OK;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    if (!surface) return D3DERR_DEVICELOST;
    const Uint32 format = surface->format->format;
    // Same size and a 32-bit xRGB layout allow a straight row copy; anything else goes through a
    // scaled blit.
    if (surface->w == static_cast<int>(width_) && surface->h == static_cast<int>(height_) &&
        (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888)) {
        // Same size and layout: one copy per row.
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        for (UINT row = 0; row < height_; ++row)
            std::memcpy(
                static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch,
                color_.data() + static_cast<size_t>(row) * width_, static_cast<size_t>(width_) * 4);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        // The staging surface wraps color_ without copying and is created once; nothing here
        // resizes color_ after construction.
        if (!staging_)
            staging_ = SDL_CreateRGBSurfaceWithFormatFrom(
                color_.data(), static_cast<int>(width_), static_cast<int>(height_), 32,
                static_cast<int>(width_ * 4), SDL_PIXELFORMAT_ARGB8888);
        if (!staging_) return D3DERR_DEVICELOST;
        // With blending off the source alpha is ignored, so pixels whose alpha byte is 0 still
        // appear.
        SDL_SetSurfaceBlendMode(staging_, SDL_BLENDMODE_NONE);
        SDL_BlitScaled(staging_, nullptr, surface, nullptr);
    }
    // SDL reports success as 0.
    return SDL_UpdateWindowSurface(sdl) == 0 ? D3D_OK : D3DERR_DEVICELOST;
}

void Device::SaveFrame(const std::string& path) {
    // Wraps the colour buffer without copying; a failure to write is only reported on stderr and
    // drawing goes on.
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(
        color_.data(), static_cast<int>(width_), static_cast<int>(height_), 32,
        static_cast<int>(width_ * 4), SDL_PIXELFORMAT_ARGB8888);
    if (!image || SDL_SaveBMP(image, path.c_str()) != 0)
        std::fprintf(stderr, "V3ID_D3D9_CAPTURE: cannot write %s: %s\n", path.c_str(),
                     SDL_GetError());
    if (image) SDL_FreeSurface(image);
}

class Direct3D final : public Counted<IDirect3D9> {
  public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        // Only the default adapter is known.
        if (!caps || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        *caps = D3DCAPS9{};
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        // Vertices are transformed on the processor here.
        caps->DevCaps = 0;
        // Immediate and one-interval presentation are the intervals reported.
        caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focus, DWORD, D3DPRESENT_PARAMETERS* p,
                         IDirect3DDevice9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        // The output is cleared first, so every failure leaves null; only windowed devices are
        // made.
        if (!p || adapter != D3DADAPTER_DEFAULT || !p->Windowed) return D3DERR_INVALIDCALL;
        if (p->BackBufferFormat != D3DFMT_A8R8G8B8 && p->BackBufferFormat != D3DFMT_X8R8G8B8 &&
            p->BackBufferFormat != D3DFMT_UNKNOWN)
            return D3DERR_NOTAVAILABLE;
        // At most 16384 per side, so a full colour buffer is at most 1 GiB.
        if (p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384)
            return D3DERR_OUTOFVIDEOMEMORY;
        // The device window wins over the focus window; a given handle must map to an SDL window,
        // while none at all makes a device without a window.
        const HWND window = p->hDeviceWindow ? p->hDeviceWindow : focus;
        if (window && !win32::SdlWindowOf(window)) return D3DERR_INVALIDCALL;
        *out = new Device(window, *p);
        return D3D_OK;
    }
};

}  // namespace

// The caller owns the single reference.
IDirect3D9* CreateSoftwareDirect3D() { return new Direct3D(); }

// Only devices made in this file are read; the pixels are copied, so later drawing does not change
// frame.
bool ReadBackBuffer(IDirect3DDevice9* device, Frame* frame) {
    auto* software = dynamic_cast<Device*>(device);
    if (!software || !frame) return false;
    frame->width = software->width_;
    frame->height = software->height_;
    frame->pixels = software->color_;
    return true;
}

uint64_t PresentCount(IDirect3DDevice9* device) {
    auto* software = dynamic_cast<Device*>(device);
    // Devices from elsewhere, the recording ones included, report 0.
    return software ? software->presents_ : 0;
}

void SetDirect3DFactory(std::function<IDirect3D9*(UINT)> factory) {
    // An empty function restores the software device.
    Factory() = std::move(factory);
}

bool DebugOutputMuted() {
    // True only once DebugSetMute has been told a nonzero value.
    return registeredAsModule && debugOutputMuted.load(std::memory_order_relaxed) != 0;
}

}  // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
    // An installed factory takes precedence and gets the version unchecked; otherwise only
    // D3D_SDK_VERSION is accepted.
    if (d3d9::Factory()) return d3d9::Factory()(SDKVersion);
    if (SDKVersion != D3D_SDK_VERSION) return nullptr;
    return d3d9::CreateSoftwareDirect3D();
}
