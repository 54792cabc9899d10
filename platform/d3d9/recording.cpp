// The recording Direct3D 9 objects.
#include "platform/d3d9/recording.h"

#include <cstring>
#include <iomanip>

namespace d3d9 {

// Copies the float's 32-bit pattern rather than converting its value, so 1.0f is logged as
// 0x3F800000 and 0.0 and -0.0 stay distinct; the upper 32 bits of the result are always zero.
uint64_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Pointers and handles are logged as their numeric address, so a null argument appears as 0 and
// two records naming the same object compare equal.
uint64_t Handle(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Prints a call as Name(0x.., 0x..) with each argument in hex; std::dec is restored after each one
// so the matrix floats and the byte count that follow print in decimal.
std::ostream& operator<<(std::ostream& out, const RecordedCall& call) {
    out << call.name << '(';
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << "0x" << std::hex << call.args[i] << std::dec;
    out << ')';
    // Only SetTransform records with a matrix and Unlock records carry these vectors, so other
    // calls print just their name and arguments.
    if (!call.matrix.empty()) {
        out << " matrix";
        for (float f : call.matrix) out << ' ' << f;
    }
    if (!call.bytes.empty()) out << " with " << call.bytes.size() << " bytes";
    return out;
}

// Returns copies in recorded order, so the name must be the full qualified form, such as
// "IDirect3DDevice9::Clear", and a later change to calls does not affect the result.
std::vector<RecordedCall> Recording::Named(const std::string& name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

namespace {

// Base of every recording object: it counts itself into liveObjects on construction and logs
// AddRef and Release like any other method; the count starts at 1 for the pointer handed back by
// the creating call.
template <class Interface>
class Recorded : public Interface {
  public:
    Recorded(Recording& log, const char* interfaceName) : log_(log), interface_(interfaceName) {
        ++log_.liveObjects;
    }

    ULONG AddRef() override {
        Log("AddRef", {});
        // The record is appended before the count changes, so the log shows every AddRef even
        // though it stores no arguments.
        return ++refs_;
    }
    // When the count reaches zero the object removes itself from liveObjects and deletes itself;
    // the result is taken into a local first because no member may be read after delete this. A
    // test can check that liveObjects is back to 0 to see that everything created was released.
    ULONG Release() override {
        Log("Release", {});
        const ULONG left = --refs_;
        if (left == 0) {
            --log_.liveObjects;
            delete this;
        }
        return left;
    }

  protected:
    // Returns the new record so callers can fill its matrix or bytes; the reference is only good
    // until the next push_back into calls, which can reallocate the vector.
    RecordedCall& Log(const char* method, std::vector<uint64_t> args) {
        log_.calls.push_back(RecordedCall{interface_ + "::" + method, std::move(args), {}, {}});
        return log_.calls.back();
    }

    // Every logged call and the liveObjects count write into this, so the Recording must outlive
    // all objects created from it.
    Recording& log_;
    std::string interface_;
    ULONG refs_ = 1;
};

// Owns a zero-filled array of the requested length, so bytes written through Lock are still there
// when Unlock copies them into the log.
template <class Interface>
class RecordedBuffer final : public Recorded<Interface> {
  public:
    RecordedBuffer(Recording& log, const char* name, UINT length)
        : Recorded<Interface>(log, name), bytes_(length) {}

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        // Logged before any check, so failing and invalid locks still appear in the record.
        this->Log("Lock", {offset, size, flags});
        if (this->log_.options.failLock || !data) return D3DERR_INVALIDCALL;
        // Size 0 means up to the end: with 64 bytes and offset 16 it becomes 48; an offset past
        // the end skips this and fails the check below.
        if (size == 0 && offset <= bytes_.size()) size = static_cast<UINT>(bytes_.size() - offset);
        // Compared as size > length - offset so no sum can wrap in UINT; offset is tested first so
        // the subtraction cannot underflow.
        if (offset > bytes_.size() || size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
        *data = bytes_.data() + offset;
        // Remembered for Unlock, which copies exactly this range; a later successful Lock replaces
        // it.
        lockedOffset_ = offset;
        lockedSize_ = size;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        RecordedCall& call = this->Log("Unlock", {});
        // Copies the range as it stands now, so the record holds what the caller wrote: Lock(16,
        // 8) then Unlock stores bytes 16 to 23.
        call.bytes.assign(bytes_.begin() + lockedOffset_,
                          bytes_.begin() + lockedOffset_ + lockedSize_);
        // With the size cleared, a second Unlock without a new Lock records no bytes.
        lockedSize_ = 0;
        return D3D_OK;
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t lockedOffset_ = 0;
    size_t lockedSize_ = 0;
};

// Each method logs its arguments and reports success, except the buffer creators, which follow the
// failure options; nothing is drawn and no state is kept apart from the log.
class RecordedDevice final : public Recorded<IDirect3DDevice9> {
  public:
    explicit RecordedDevice(Recording& log) : Recorded(log, "IDirect3DDevice9") {}

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        Log("SetRenderState", {state, value});
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        // Only the state is logged; the output always receives 0, whatever SetRenderState recorded
        // before.
        Log("GetRenderState", {state});
        if (value) *value = 0;
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        RecordedCall& call = Log("SetTransform", {state});
        // The 16 elements go in row by row, m[0][0..3] first, so a translation in row 3 is the
        // last four floats; a null matrix leaves the vector empty.
        if (matrix)
            for (const auto& row : matrix->m) call.matrix.insert(call.matrix.end(), row, row + 4);
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* v) override {
        // A null viewport logs the single argument 0 instead of six values; MinZ and MaxZ are
        // logged as bit patterns.
        Log("SetViewport", v ? std::vector<uint64_t>{v->X, v->Y, v->Width, v->Height,
                                                     FloatBits(v->MinZ), FloatBits(v->MaxZ)}
                             : std::vector<uint64_t>{0});
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override {
        Log("GetViewport", {});
        // Always reports a fixed 640 by 480 viewport with depth 0 to 1, independent of any
        // SetViewport.
        if (v) *v = D3DVIEWPORT9{0, 0, 640, 480, 0.0f, 1.0f};
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out, HANDLE* shared) override {
        // Logged before validation, so even a call with a null out pointer or a forced failure is
        // recorded.
        Log("CreateVertexBuffer", {length, usage, fvf, pool, Handle(shared)});
        if (!out) return D3DERR_INVALIDCALL;
        if (log_.options.failVertexBuffer) {
            *out = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        *out = new RecordedBuffer<IDirect3DVertexBuffer9>(log_, "IDirect3DVertexBuffer9", length);
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** out, HANDLE* shared) override {
        // Same order as for vertex buffers: log, validate, then honour failIndexBuffer.
        Log("CreateIndexBuffer", {length, usage, format, pool, Handle(shared)});
        if (!out) return D3DERR_INVALIDCALL;
        if (log_.options.failIndexBuffer) {
            *out = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        *out = new RecordedBuffer<IDirect3DIndexBuffer9>(log_, "IDirect3DIndexBuffer9", length);
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        // Only the rectangle pointer is logged, not the rectangles; z goes in as its bit pattern.
        Log("Clear", {count, Handle(rects), flags, color, FloatBits(z), stencil});
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        Log("BeginScene", {});
        return D3D_OK;
    }
    HRESULT EndScene() override {
        Log("EndScene", {});
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                            UINT stride) override {
        // Only the buffer's address is recorded and no reference is taken, so this device never
        // keeps a buffer alive.
        Log("SetStreamSource", {stream, Handle(data), offset, stride});
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* data) override {
        Log("SetIndices", {Handle(data)});
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        Log("SetFVF", {fvf});
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT count,
                                 UINT start, UINT primitives) override {
        // base is signed: widening through int64_t sign-extends it, so -1 is logged as
        // 0xFFFFFFFFFFFFFFFF rather than 0xFFFFFFFF.
        Log("DrawIndexedPrimitive", {type, static_cast<uint64_t>(static_cast<int64_t>(base)),
                                     minIndex, count, start, primitives});
        return D3D_OK;
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window,
                    const RGNDATA* dirty) override {
        Log("Present", {Handle(source), Handle(dest), Handle(window), Handle(dirty)});
        return D3D_OK;
    }
};

// Object handed out by the installed factory: GetDeviceCaps reports the devCaps option and
// CreateDevice hands out recording devices.
class RecordedDirect3D final : public Recorded<IDirect3D9> {
  public:
    explicit RecordedDirect3D(Recording& log) : Recorded(log, "IDirect3D9") {}

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        Log("GetDeviceCaps", {adapter, type});
        if (!caps) return D3DERR_INVALIDCALL;
        *caps = D3DCAPS9{};
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        caps->DevCaps = log_.options.devCaps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                         D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** out) override {
        std::vector<uint64_t> args{adapter, type, Handle(focus), flags};
        // With present parameters the 14 fields follow the first four arguments in a fixed order,
        // so tests address them by position: the back buffer width is args[4] and its height
        // args[5].
        if (p)
            args.insert(
                args.end(),
                {p->BackBufferWidth, p->BackBufferHeight, p->BackBufferFormat, p->BackBufferCount,
                 p->MultiSampleType, p->MultiSampleQuality, p->SwapEffect, Handle(p->hDeviceWindow),
                 static_cast<uint64_t>(p->Windowed),
                 static_cast<uint64_t>(p->EnableAutoDepthStencil), p->AutoDepthStencilFormat,
                 p->Flags, p->FullScreen_RefreshRateInHz, p->PresentationInterval});
        Log("CreateDevice", std::move(args));
        // The call is already logged, so a rejected CreateDevice with null parameters or output
        // still appears in the record.
        if (!out || !p) return D3DERR_INVALIDCALL;
        if (log_.options.failDevice) {
            *out = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        *out = new RecordedDevice(log_);
        return D3D_OK;
    }
};

}  // namespace

// Installs a factory that Direct3DCreate9 calls in place of the software device; null clears it.
void UseRecording(Recording* recording) {
    if (!recording) {
        SetDirect3DFactory(nullptr);
        return;
    }
    // The lambda holds the raw pointer, so the Recording must stay alive for as long as this
    // factory is installed.
    SetDirect3DFactory([recording](UINT sdkVersion) -> IDirect3D9* {
        recording->calls.push_back(RecordedCall{"Direct3DCreate9", {sdkVersion}, {}, {}});
        // The requested version is logged before the check, so even a refused creation is
        // recorded; a wrong version gives null, as on the software path.
        if (recording->options.failCreate || sdkVersion != D3D_SDK_VERSION) return nullptr;
        return new RecordedDirect3D(*recording);
    });
}

}  // namespace d3d9
