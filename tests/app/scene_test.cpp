// The scene against the recording device, call by call.
#include "app/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/scene_data.h"
#include "app/viewer_state.h"
#include "v3id/v3id.h"
#include "tests/app/viewer_fixture.h"

namespace voxa::testing {
namespace {

using d3d9::FloatBits;
using d3d9::Handle;
using d3d9::RecordedCall;
using d3d9::Recording;

// The calls with their arguments only (matrices and uploaded bytes are
// checked on their own).
std::vector<RecordedCall> Signatures(const std::vector<RecordedCall>& calls) {
    // Only the name and arguments are copied; the matrix and byte fields stay empty, so a
    // comparison with a Call() value checks names and arguments alone.
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls) out.push_back(RecordedCall{c.name, c.args, {}, {}});
    return out;
}

RecordedCall Call(std::string name, std::vector<uint64_t> args = {}) {
    return RecordedCall{std::move(name), std::move(args), {}, {}};
}

// The box as the data model lists it, turned into bytes here rather than
// taken from the code under test.
std::vector<uint8_t> ExpectedVertexBytes() {
    // One 16-byte vertex: three floats for the position, then the 32-bit colour, copied byte for
    // byte in host order.
    struct Row {
        float x, y, z;
        uint32_t colour;
    };
    const Row rows[8] = {
        {-1, 1, -1, 0xFFFF0000}, {1, 1, -1, 0xFF00FF00}, {-1, -1, -1, 0xFF0000FF},
        {1, -1, -1, 0xFFFFFF00}, {-1, 1, 1, 0xFFFF00FF}, {-1, -1, 1, 0xFF00FFFF},
        {1, 1, 1, 0xFFFFFFFF},   {1, -1, 1, 0xFFFF0000},
    };
    // 8 rows of 16 bytes make 128 bytes, the length that CreateVertexBuffer and Lock must be asked
    // for.
    std::vector<uint8_t> bytes;
    for (const Row& r : rows) {
        uint8_t chunk[16];
        std::memcpy(chunk + 0, &r.x, 4);
        std::memcpy(chunk + 4, &r.y, 4);
        std::memcpy(chunk + 8, &r.z, 4);
        std::memcpy(chunk + 12, &r.colour, 4);
        bytes.insert(bytes.end(), chunk, chunk + 16);
    }
    return bytes;
}

std::vector<uint8_t> ExpectedIndexBytes() {
    // 24 indices in six groups of four, one strip per face; 24 two-byte indices make the 48 bytes
    // expected by CreateIndexBuffer.
    const uint16_t indices[24] = {0, 1, 2, 3, 4, 5, 6, 7, 4, 6, 0, 1,
                                  5, 2, 7, 3, 1, 6, 3, 7, 0, 2, 4, 5};
    std::vector<uint8_t> bytes(48);
    std::memcpy(bytes.data(), indices, 48);
    return bytes;
}

class SceneTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        d3d9::UseRecording(&recording);
        // The handle only has to be non-null and recognisable, since the recorder stores it and
        // never uses it as a window.
        mainWindow =
            reinterpret_cast<HWND>(uintptr_t{0x5A5A0});  // never dereferenced by the recorder
    }
    // The base tear-down runs first; then the fake handle is cleared so it does not reach a later
    // test.
    void TearDown() override {
        ViewerTest::TearDown();
        mainWindow = nullptr;
    }

    Recording recording;
};

TEST_F(SceneTest, InitSceneMakesEveryCallInOrderWithItsArguments) {
    ASSERT_TRUE(InitScene());
    // Handle turns the window into the 64-bit value the recorder stores; it is expected twice in
    // CreateDevice's arguments.
    const uint64_t window = Handle(mainWindow);
    const std::vector<RecordedCall> expected = {
        Call("Direct3DCreate9", {31}),
        Call("IDirect3D9::GetDeviceCaps", {0, 1}),
        Call("IDirect3D9::CreateDevice",
             {0, 1, window, 0x40,
              // the presentation parameters, field by field
              640, 480, 21, 1, 0, 0, 1, window, 1, 1, 75, 0, 0, 0x80000000}),
        Call("IDirect3DDevice9::SetRenderState", {137, 0}),
        Call("IDirect3DDevice9::SetRenderState", {7, 1}),
        Call("IDirect3DDevice9::SetTransform", {3}),
        Call("IDirect3DDevice9::CreateVertexBuffer", {128, 8, 0x42, 0, 0}),
        Call("IDirect3DVertexBuffer9::Lock", {0, 128, 0}),
        Call("IDirect3DVertexBuffer9::Unlock"),
        Call("IDirect3DDevice9::CreateIndexBuffer", {48, 8, 101, 0, 0}),
        Call("IDirect3DIndexBuffer9::Lock", {0, 48, 0}),
        Call("IDirect3DIndexBuffer9::Unlock"),
    };
    EXPECT_EQ(Signatures(recording.calls), expected);
    // The size is asserted before indexing so a short log fails here instead of reading past its
    // end.
    ASSERT_EQ(recording.calls.size(), expected.size());
    // Uploaded bytes are recorded on the Unlock call: index 8 is the vertex buffer's Unlock and
    // index 11 the index buffer's.
    EXPECT_EQ(recording.calls[8].bytes, ExpectedVertexBytes());
    EXPECT_EQ(recording.calls[11].bytes, ExpectedIndexBytes());
    EXPECT_NE(device, nullptr);
    EXPECT_NE(vertexBuffer, nullptr);
    EXPECT_NE(indexBuffer, nullptr);
    ReleaseScene();
}

// Only the transform-and-lighting bit decides: the bit alone or with every other bit gives 0x40,
// and no bits or every other bit gives 0x20.
TEST_F(SceneTest, VertexProcessingFollowsTheTransformAndLightingCapability) {
    const struct {
        DWORD devCaps;
        uint64_t flags;
    } cases[] = {
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x40},
        {0xFFFFFFFF, 0x40},
        {0, 0x20},
        {~D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x20},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so the single CreateDevice found belongs to this case.
        Recording log;
        log.options.devCaps = c.devCaps;
        d3d9::UseRecording(&log);
        ForgetScene();
        ASSERT_TRUE(InitScene());
        const auto created = log.Named("IDirect3D9::CreateDevice");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].args[3], c.flags) << "DevCaps " << std::hex << c.devCaps;
        ReleaseScene();
        // Zero live objects means InitScene's creations and ReleaseScene's releases balance.
        EXPECT_EQ(log.liveObjects, 0);
    }
}

TEST_F(SceneTest, ProjectionIsTheFieldOfViewProjection) {
    ASSERT_TRUE(InitScene());
    const auto transforms = recording.Named("IDirect3DDevice9::SetTransform");
    ASSERT_EQ(transforms.size(), 1u);
    // Read row-major: element (row, column) is at (row - 1) * 4 + (column - 1).
    const std::vector<float>& m = transforms[0].matrix;
    ASSERT_EQ(m.size(), 16u);
    // Rows and columns from 1: (1,1) = cot(pi/8) / (4/3), (2,2) = cot(pi/8),
    // (3,3) = 100 / 99.9, (3,4) = 1, (4,3) = -0.1 * 100 / 99.9.
    const struct {
        int row, column;
        float value;
    } nonZero[] = {{1, 1, 1.81066017f},
                   {2, 2, 2.41421356f},
                   {3, 3, 1.001001f},
                   {3, 4, 1.0f},
                   {4, 3, -0.1001001f}};
    for (int row = 1; row <= 4; ++row)
        for (int column = 1; column <= 4; ++column) {
            float expected = 0.0f;
            for (const auto& e : nonZero)
                if (e.row == row && e.column == column) expected = e.value;
            // The tolerance is relative to the expected value, so every element expected to be
            // zero must be exactly zero.
            EXPECT_NEAR(m[(row - 1) * 4 + (column - 1)], expected, 2e-6f * std::fabs(expected))
                << "element (" << row << ", " << column << ")";
        }
    // Element (3,4) is checked for exact equality, beyond the relative tolerance above.
    EXPECT_EQ(m[2 * 4 + 3], 1.0f);
    ReleaseScene();
}

TEST_F(SceneTest, EachFrameClearsSetsWorldAndShadingDrawsSixStripsAndPresents) {
    ASSERT_TRUE(InitScene());
    // The creation calls are dropped so that only one frame's calls are compared.
    recording.calls.clear();
    RenderScene();
    const uint64_t vb = Handle(vertexBuffer), ib = Handle(indexBuffer);
    std::vector<RecordedCall> expected = {
        Call("IDirect3DDevice9::Clear", {0, 0, 3, 0xFF000000, 0x3F800000, 0}),
        Call("IDirect3DDevice9::SetTransform", {256}),
        Call("IDirect3DDevice9::SetRenderState", {9, 2}),
        Call("IDirect3DDevice9::BeginScene"),
        Call("IDirect3DDevice9::SetStreamSource", {0, vb, 0, 16}),
        Call("IDirect3DDevice9::SetIndices", {ib}),
        Call("IDirect3DDevice9::SetFVF", {0x42}),
    };
    // Each draw takes four indices from its start (0, 4, 8 … 20) over all 8 vertices, two
    // triangles per strip.
    for (uint64_t start : {0, 4, 8, 12, 16, 20})
        expected.push_back(Call("IDirect3DDevice9::DrawIndexedPrimitive", {5, 0, 0, 8, start, 2}));
    expected.push_back(Call("IDirect3DDevice9::EndScene"));
    expected.push_back(Call("IDirect3DDevice9::Present", {0, 0, 0, 0}));
    EXPECT_EQ(Signatures(recording.calls), expected);

    // At rest the world matrix is exactly the move to z = 5.
    const std::vector<float> translation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    // A fresh fixture leaves both angles at zero, so no rotation mixes into the matrix: the 5 sits
    // in row 4, column 3.
    EXPECT_EQ(recording.calls[1].matrix, translation);
    ReleaseScene();
}

TEST_F(SceneTest, WorldMatrixFollowsTheAnglesAndShadingFollowsTheFlag) {
    ASSERT_TRUE(InitScene());
    const struct {
        float yaw, pitch;
        uint8_t flat;
        uint64_t shadeMode;
    } cases[] = {
        {0, 0, 1, 1},  {-30, -10, 0, 2},  {90, 0, 1, 1},
        {0, 90, 0, 2}, {450, -720, 0, 2}, {12345, 678, 7, 1},
    };
    for (const auto& c : cases) {
        yawDegrees = c.yaw;
        pitchDegrees = c.pitch;
        flatShading = c.flat;
        recording.calls.clear();
        RenderScene();
        // Exactly one SetTransform and one SetRenderState are allowed per frame, so angles and
        // flag are applied once each.
        const auto world = recording.Named("IDirect3DDevice9::SetTransform");
        ASSERT_EQ(world.size(), 1u);
        ASSERT_EQ(world[0].args, std::vector<uint64_t>{256});
        // The world matrix is checked against ReferenceWorld to within 1e-5 per element, not bit
        // for bit.
        const v3id::Matrix expected = ReferenceWorld(c.yaw, c.pitch);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(world[0].matrix[i], expected.m[i / 4][i % 4], 1e-5f)
                << "yaw " << c.yaw << " pitch " << c.pitch << " element " << i;
        const auto shade = recording.Named("IDirect3DDevice9::SetRenderState");
        ASSERT_EQ(shade.size(), 1u);
        EXPECT_EQ(shade[0].args, (std::vector<uint64_t>{9, c.shadeMode}));
    }
    ReleaseScene();
}

TEST_F(SceneTest, ReleaseSceneReleasesTheFourObjectsInOrder) {
    ASSERT_TRUE(InitScene());
    RenderScene();
    recording.calls.clear();
    ReleaseScene();
    // Each buffer is released before the device that made it, and the device before the Direct3D
    // object.
    EXPECT_EQ(Signatures(recording.calls), (std::vector<RecordedCall>{
                                               Call("IDirect3DVertexBuffer9::Release"),
                                               Call("IDirect3DIndexBuffer9::Release"),
                                               Call("IDirect3DDevice9::Release"),
                                               Call("IDirect3D9::Release"),
                                           }));
    EXPECT_EQ(recording.liveObjects, 0);
}

TEST_F(SceneTest, ReleaseSceneBeforeInitSceneDoesNothing) {
    // With nothing created, ReleaseScene makes no call at all.
    ReleaseScene();
    EXPECT_TRUE(recording.calls.empty());
}

// A creation that fails never leads to a call on a null object: InitScene
// says what is missing and reports failure, RenderScene then draws nothing,
// and ReleaseScene releases exactly what was created.
TEST_F(SceneTest, FailedCreationIsReportedAndNothingIsUsedAfterIt) {
    const struct {
        const char* name;
        void (*configure)(d3d9::RecordingOptions&);
        const char* message;
        const char* lastCall;
        // The objects already created when the step fails, in the order ReleaseScene must release
        // them.
        std::vector<const char*> released;
    } cases[] = {
        {"direct3d",
         [](d3d9::RecordingOptions& o) { o.failCreate = true; },
         "could not create the Direct3D object",
         "Direct3DCreate9",
         {}},
        {"device",
         [](d3d9::RecordingOptions& o) { o.failDevice = true; },
         "could not create the Direct3D device",
         "IDirect3D9::CreateDevice",
         {"IDirect3D9::Release"}},
        {"vertex buffer",
         [](d3d9::RecordingOptions& o) { o.failVertexBuffer = true; },
         "could not create the vertex buffer",
         "IDirect3DDevice9::CreateVertexBuffer",
         {"IDirect3DDevice9::Release", "IDirect3D9::Release"}},
        {"index buffer",
         [](d3d9::RecordingOptions& o) { o.failIndexBuffer = true; },
         "could not create the index buffer",
         "IDirect3DDevice9::CreateIndexBuffer",
         {"IDirect3DVertexBuffer9::Release", "IDirect3DDevice9::Release", "IDirect3D9::Release"}},
        {"lock",
         [](d3d9::RecordingOptions& o) { o.failLock = true; },
         "could not fill the vertex buffer",
         "IDirect3DVertexBuffer9::Lock",
         {"IDirect3DVertexBuffer9::Release", "IDirect3DDevice9::Release", "IDirect3D9::Release"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recording log;
        c.configure(log.options);
        d3d9::UseRecording(&log);
        // ForgetScene runs before InitScene so each case starts without objects from the last one.
        ForgetScene();
        ::testing::internal::CaptureStderr();
        // Stderr is captured so the message naming the failed step can be looked for.
        EXPECT_FALSE(InitScene());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        ASSERT_FALSE(log.calls.empty());
        // The failing call is the last one logged, so InitScene stops at the first failure and
        // calls nothing more.
        EXPECT_EQ(log.calls.back().name, c.lastCall);

        log.calls.clear();
        RenderScene();
        // The streamed front() runs only when the expectation fails, which means the log is not
        // empty then.
        EXPECT_TRUE(log.calls.empty()) << log.calls.front();

        ReleaseScene();
        std::vector<std::string> released;
        for (const RecordedCall& call : log.calls) released.push_back(call.name);
        // The lock case releases the vertex buffer it did create; its index buffer was never asked
        // for.
        EXPECT_EQ(released, std::vector<std::string>(c.released.begin(), c.released.end()));
        EXPECT_EQ(log.liveObjects, 0);
    }
}

TEST(SceneData, ConstantsHaveTheirExactBitPatterns) {
    const struct {
        const char* name;
        float value;
        uint32_t bits;
    } cases[] = {
        {"field of view", kFieldOfView, 0x3F490FDB},
        {"aspect", kAspectRatio, 0x3FAAAAAB},
        {"near", kNearPlane, 0x3DCCCCCD},
        {"far", kFarPlane, 0x42C80000},
        {"distance", kBoxDistance, 0x40A00000},
        {"degrees to radians", kDegreesToRadians, 0x3C8EFA35},
        {"clear depth", kClearDepth, 0x3F800000},
    };
    // FloatBits compares the raw bit patterns, so a constant that differs only in its last bit
    // fails.
    for (const auto& c : cases) EXPECT_EQ(FloatBits(c.value), c.bits) << c.name;
    EXPECT_EQ(kClearColor, 0xFF000000u);
    // These sizes must equal the 128 and 48 passed to the buffer creations.
    EXPECT_EQ(sizeof BoxVertices, 128u);
    EXPECT_EQ(sizeof BoxIndices, 48u);
}

}  // namespace
}  // namespace voxa::testing
