// Frames of the software device: the scene's pictures, and the device's own
// rules (culling, depth, clipping, edges, present).
#include "platform/d3d9/software.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "app/scene.h"
#include "app/scene_data.h"
#include "app/viewer_state.h"
#include "v3id/v3id.h"
#include "platform/os/modules.h"
#include "tests/app/viewer_fixture.h"

namespace voxa::testing {
namespace {

// Colours are 0xAARRGGBB with full alpha, the form in which read-back pixels are compared.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kYellow = 0xFFFFFF00, kCyan = 0xFF00FFFF, kWhite = 0xFFFFFFFF;

// Compares all four 8-bit channels, alpha included, each within the tolerance: 0xFF7A8400 is near
// 0xFF808000 at 12, since red differs by 6 and green by 4.
bool Near(uint32_t pixel, uint32_t colour, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF),
                  b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// The scene on a software device without a window.
class ScenePixelsTest : public ViewerTest {
  protected:
    // The scene is set up for each test and released in TearDown, so all renders in one test share
    // its device and any render state the test changes.
    void SetUp() override {
        ViewerTest::SetUp();
        ASSERT_TRUE(InitScene());
    }
    void TearDown() override {
        ReleaseScene();
        ViewerTest::TearDown();
    }
    // Sets the three viewer globals that RenderScene reads, draws one frame and returns the 640 by
    // 480 back buffer.
    d3d9::Frame Render(float yaw, float pitch, uint8_t flat) {
        yawDegrees = yaw;
        pitchDegrees = pitch;
        flatShading = flat;
        RenderScene();
        d3d9::Frame frame;
        EXPECT_TRUE(d3d9::ReadBackBuffer(device, &frame));
        EXPECT_EQ(frame.width, 640u);
        EXPECT_EQ(frame.height, 480u);
        return frame;
    }
};

// The face toward the eye fills the square between the projected corners
// (x 175.15 to 464.85, y 95.15 to 384.85 at rest), its corners in the
// colours of the four vertices that lie there.
TEST_F(ScenePixelsTest, TheFaceTowardTheEyeShowsItsCornerColours) {
    const struct {
        float yaw, pitch;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {0, 0, kRed, kGreen, kBlue, kYellow},     // face z = -1
        {90, 0, kGreen, kWhite, kYellow, kRed},   // face x = +1 turned toward the eye
        {450, 0, kGreen, kWhite, kYellow, kRed},  // angles are not wrapped: 450 is 90
        {-270, 0, kGreen, kWhite, kYellow, kRed},
        {0, 90, kBlue, kYellow, kCyan, kRed},  // face y = -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        const d3d9::Frame f = Render(c.yaw, c.pitch, 0);
        // The samples sit four pixels inside each corner of the square, clear of the edges, where
        // the colour is close to that corner's vertex; 24 per channel leaves room for the Gouraud
        // blend.
        EXPECT_TRUE(Near(f.At(179, 99), c.topLeft, 24)) << std::hex << f.At(179, 99);
        EXPECT_TRUE(Near(f.At(460, 99), c.topRight, 24)) << std::hex << f.At(460, 99);
        EXPECT_TRUE(Near(f.At(179, 380), c.bottomLeft, 24)) << std::hex << f.At(179, 380);
        EXPECT_TRUE(Near(f.At(460, 380), c.bottomRight, 24)) << std::hex << f.At(460, 380);
        // The edges of the square, and black around it.
        EXPECT_EQ(f.At(175, 240), kBlack);
        EXPECT_NE(f.At(176, 240), kBlack);
        EXPECT_NE(f.At(464, 240), kBlack);
        EXPECT_EQ(f.At(465, 240), kBlack);
        EXPECT_EQ(f.At(320, 95), kBlack);
        EXPECT_NE(f.At(320, 96), kBlack);
        EXPECT_NE(f.At(320, 384), kBlack);
        EXPECT_EQ(f.At(320, 385), kBlack);
        // Points well away from the square in every direction, plus two opposite corners of the
        // frame, stay at the clear colour.
        for (auto [x, y] : {std::pair{0u, 0u},
                            {639u, 479u},
                            {100u, 240u},
                            {540u, 240u},
                            {320u, 20u},
                            {320u, 460u}})
            EXPECT_EQ(f.At(x, y), kBlack) << x << "," << y;
    }
}

// 450, -270 and 810 differ from 90 by whole turns; fewer than 100 pixels may differ by more than 2
// per channel. The final check shows that Render leaves yawDegrees at 810, unwrapped.
TEST_F(ScenePixelsTest, AnglesAreNotWrappedYetWholeTurnsGiveTheSamePicture) {
    const d3d9::Frame ninety = Render(90, 0, 0);
    for (float yaw : {450.0f, -270.0f, 810.0f}) {
        const d3d9::Frame turned = Render(yaw, 0, 0);
        // The rounding of a larger angle may move an edge pixel or a colour
        // step, nothing more.
        size_t differ = 0;
        for (size_t i = 0; i < ninety.pixels.size(); ++i)
            differ += !Near(ninety.pixels[i], turned.pixels[i], 2);
        EXPECT_LT(differ, 100u) << "yaw " << yaw;
    }
    EXPECT_EQ(yawDegrees, 810.0f);
}

// Blending gives more than a thousand distinct colours, where flat shading gives three. Pixel
// (320, 97) lies halfway between the red and green corners, so each of those channels is near
// 0x80.
TEST_F(ScenePixelsTest, GouraudBlendsAcrossTheFace) {
    const d3d9::Frame f = Render(0, 0, 0);
    std::set<uint32_t> colours(f.pixels.begin(), f.pixels.end());
    EXPECT_GT(colours.size(), 1000u);
    // Halfway along the top edge: red and green in equal parts.
    EXPECT_TRUE(Near(f.At(320, 97), 0xFF808000, 12)) << std::hex << f.At(320, 97);
}

TEST_F(ScenePixelsTest, FlatShadingPaintsEachTriangleInItsFirstVertexColour) {
    const d3d9::Frame f = Render(0, 0, 1);
    // Triangle (0, 1, 2) is red and covers the upper left; (1, 2, 3) starts
    // at vertex 1, green, and covers the lower right. Nothing else shows.
    EXPECT_EQ(f.At(179, 99), kRed);
    EXPECT_EQ(f.At(430, 110), kRed);
    EXPECT_EQ(f.At(200, 340), kRed);
    EXPECT_EQ(f.At(460, 380), kGreen);
    EXPECT_EQ(f.At(330, 240), kGreen);
    // Only black and the two first-vertex colours may appear: no blending and no other face.
    const std::set<uint32_t> colours(f.pixels.begin(), f.pixels.end());
    EXPECT_EQ(colours, (std::set<uint32_t>{kBlack, kRed, kGreen}));
}

TEST_F(ScenePixelsTest, TurnedFlatBoxShowsOnlyItsFrontTriangles) {
    // Yaw 30, pitch 20 (negative pitch tips the top toward the eye): three
    // faces show. Each flat triangle keeps its one colour, so every colour in
    // the frame is the first-vertex colour of some front triangle.
    const d3d9::Frame f = Render(-30, -20, 1);
    // At least four colours means black plus at least three face colours; 0xFFFF00FF is one of the
    // allowed vertex colours alongside the named ones.
    const std::set<uint32_t> colours(f.pixels.begin(), f.pixels.end());
    EXPECT_GE(colours.size(), 4u);
    for (uint32_t c : colours)
        EXPECT_TRUE(c == kBlack || c == kRed || c == kGreen || c == kBlue || c == 0xFFFF00FF ||
                    c == kCyan || c == kWhite)
            << std::hex << c;
}

// Culling and the depth test each hide the back faces of the box: turning
// either off changes nothing, turning both off lets the back show through.
TEST_F(ScenePixelsTest, HiddenFacesNeverShowThrough) {
    // The four orientations show different sets of faces. For each, the box is drawn four times
    // with culling and depth testing switched directly on the device, which Render leaves as set.
    for (auto [yaw, pitch] :
         {std::pair{0.0f, 0.0f}, {-30.0f, -20.0f}, {135.0f, 40.0f}, {250.0f, -75.0f}}) {
        SCOPED_TRACE(::testing::Message() << "yaw " << yaw << " pitch " << pitch);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        const d3d9::Frame both = Render(yaw, pitch, 1);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const d3d9::Frame depthOnly = Render(yaw, pitch, 1);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        const d3d9::Frame cullOnly = Render(yaw, pitch, 1);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const d3d9::Frame neither = Render(yaw, pitch, 1);
        size_t depthDiff = 0, cullDiff = 0, neitherDiff = 0;
        for (size_t i = 0; i < both.pixels.size(); ++i) {
            // Counts, for each variant, the pixels that differ from the frame drawn with both
            // tests on.
            depthDiff += both.pixels[i] != depthOnly.pixels[i];
            cullDiff += both.pixels[i] != cullOnly.pixels[i];
            neitherDiff += both.pixels[i] != neither.pixels[i];
        }
        // Depth ties along the box's own edges may settle a few pixels the
        // other way.
        EXPECT_LT(depthDiff, 200u);
        // Culling alone removes the back faces exactly, while with neither test the back faces
        // show through in more than 1000 pixels.
        EXPECT_EQ(cullDiff, 0u);
        EXPECT_GT(neitherDiff, 1000u);
    }
    // Leaves depth testing and counter-clockwise culling on, the states each orientation started
    // from.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

TEST_F(ScenePixelsTest, EveryFrameStartsFromABlackClear) {
    // The turned box covers pixel (100, 100), which the box at rest does not; black there shows
    // that the second frame was cleared first.
    Render(-30, -20, 0);
    const d3d9::Frame f = Render(0, 0, 0);
    EXPECT_EQ(f.At(100, 100), kBlack);  // covered by the turned box, not by this one
    const d3d9::Frame again = Render(0, 0, 0);
    // Two renders of the same view match pixel for pixel.
    EXPECT_EQ(f.pixels, again.pixels);
}

// The device on its own, with small frames and vertices given in clip space
// (identity transforms), lighting off.
class SoftwareDeviceTest : public ::testing::Test {
  protected:
    // 16 bytes per vertex, a position and then a D3DCOLOR, matching FVF 0x42, which is D3DFVF_XYZ
    // | D3DFVF_DIFFUSE.
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };

    // A 64 by 48 target with a 24-bit depth buffer. Lighting is off so each vertex colour is drawn
    // as given, and the first clear sets the colour to black and the depth to 1.0, the far end.
    void SetUp() override {
        direct3d = d3d9::CreateSoftwareDirect3D();
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 48;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    }
    // Buffers first, then the device, then the Direct3D object that created it.
    void TearDown() override {
        if (vb) vb->Release();
        if (ib) ib->Release();
        device->Release();
        direct3d->Release();
    }

    // Recreates both buffers on each call, sized exactly to the data, so any index or count past
    // the data reaches outside them. The buffers stay bound and held in vb and ib until the next
    // Draw or TearDown.
    HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices,
                 const std::vector<uint16_t>& indices, UINT primitives) {
        if (vb) vb->Release();
        if (ib) ib->Release();
        vb = nullptr;
        ib = nullptr;
        const auto vbytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        // Twice the index count, because the indices are 16-bit.
        const auto ibytes = static_cast<UINT>(indices.size() * 2);
        EXPECT_EQ(device->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, 0x42, D3DPOOL_DEFAULT, &vb,
                                             nullptr),
                  D3D_OK);
        EXPECT_EQ(device->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                            D3DPOOL_DEFAULT, &ib, nullptr),
                  D3D_OK);
        void* data = nullptr;
        // Offset 0 and size 0 lock the whole buffer.
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vbytes);
        vb->Unlock();
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, indices.data(), ibytes);
        ib->Unlock();
        device->BeginScene();
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetIndices(ib);
        device->SetFVF(0x42);
        // Base vertex 0 and minimum index 0, with all vertices in range and indices read from the
        // first; the result is returned so that tests can see refusals.
        const HRESULT result = device->DrawIndexedPrimitive(
            type, 0, 0, static_cast<UINT>(vertices.size()), 0, primitives);
        device->EndScene();
        return result;
    }
    d3d9::Frame Read() {
        d3d9::Frame f;
        EXPECT_TRUE(d3d9::ReadBackBuffer(device, &f));
        return f;
    }
    // Counts exact matches only; a blended or lit pixel near the colour does not count.
    size_t Count(uint32_t colour) {
        const d3d9::Frame f = Read();
        size_t n = 0;
        for (uint32_t p : f.pixels) n += p == colour;
        return n;
    }

    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
};

// Clip-space y points up and screen y down, so (-0.5, 0.5), (0.5, 0.5), (-0.5, -0.5) run top-left,
// top-right, bottom-left, which is clockwise on screen. D3DCULL_CCW drops counter-clockwise
// triangles and D3DCULL_CW drops clockwise ones.
TEST_F(SoftwareDeviceTest, CullModeDecidesWhichWindingIsDrawn) {
    // On screen (y down) this triangle runs clockwise; the reversed one
    // counter-clockwise.
    const std::vector<Vertex> clockwise = {
        {-0.5f, 0.5f, 0.5f, kRed}, {0.5f, 0.5f, 0.5f, kRed}, {-0.5f, -0.5f, 0.5f, kRed}};
    const std::vector<Vertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
    const struct {
        DWORD cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const auto& c : cases) {
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (bool isClockwise : {true, false}) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
            EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, isClockwise ? clockwise : counter, {0, 1, 2}, 1),
                      D3D_OK);
            const bool drawn = Count(kRed) > 0;
            EXPECT_EQ(drawn, isClockwise ? c.clockwiseDrawn : c.counterDrawn)
                << "cull " << c.cull << (isClockwise ? " clockwise" : " counter-clockwise");
        }
    }
}

TEST_F(SoftwareDeviceTest, NearerSurfaceWinsWhicheverIsDrawnFirst) {
    // Clip x maps to pixels as (x + 1) * 32 on this 64-wide target. The near square spans x -0.5
    // to 0.25, pixels 16 to 40, and the far one spans -0.25 to 0.5, pixels 24 to 48. So pixel 32
    // lies in both, 20 only in the near one, 44 only in the far one and 10 in neither.
    auto square = [](float z, D3DCOLOR colour, float x0, float x1) {
        return std::vector<Vertex>{{x0, 0.5f, z, colour},
                                   {x1, 0.5f, z, colour},
                                   {x0, -0.5f, z, colour},
                                   {x1, -0.5f, z, colour}};
    };
    // Drawn in both orders, so the nearer square must win by depth, not by being drawn last.
    for (bool nearFirst : {true, false}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        const auto nearSquare = square(0.25f, kGreen, -0.5f, 0.25f),
                   farSquare = square(0.75f, kRed, -0.25f, 0.5f);
        Draw(D3DPT_TRIANGLESTRIP, nearFirst ? nearSquare : farSquare, {0, 1, 2, 3}, 2);
        Draw(D3DPT_TRIANGLESTRIP, nearFirst ? farSquare : nearSquare, {0, 1, 2, 3}, 2);
        const d3d9::Frame f = Read();
        EXPECT_EQ(f.At(32, 24), kGreen) << "overlap, near first: " << nearFirst;
        EXPECT_EQ(f.At(10, 24), kBlack);
        EXPECT_EQ(f.At(20, 24), kGreen);
        EXPECT_EQ(f.At(44, 24), kRed);
    }
    // Less-or-equal: the same depth again is drawn.
    Draw(D3DPT_TRIANGLESTRIP, square(0.25f, kBlue, -0.5f, 0.25f), {0, 1, 2, 3}, 2);
    EXPECT_EQ(Read().At(20, 24), kBlue);
}

TEST_F(SoftwareDeviceTest, TwoTrianglesSharingAnEdgeCoverEveryPixelOnce) {
    // The whole view as one strip: every pixel is covered, none left out
    // along the diagonal.
    const std::vector<Vertex> quad = {
        {-1, 1, 0.5f, kWhite}, {1, 1, 0.5f, kWhite}, {-1, -1, 0.5f, kWhite}, {1, -1, 0.5f, kWhite}};
    // Two triangles meeting on the diagonal must together cover all 64 x 48 = 3072 pixels; a pixel
    // dropped along the shared edge would lower the count.
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad, {0, 1, 2, 3}, 2), D3D_OK);
    EXPECT_EQ(Count(kWhite), 64u * 48u);
}

TEST_F(SoftwareDeviceTest, ClippingKeepsThePartInsideTheViewVolume) {
    const struct {
        const char* name;
        std::vector<Vertex> triangle;
        bool drawn;
    } cases[] = {
        {"beyond the sides", {{-3, 3, 0.5f, kRed}, {3, 3, 0.5f, kRed}, {-3, -3, 0.5f, kRed}}, true},
        {"crossing the near plane",
         {{-0.5f, 0.5f, -1, kRed}, {0.5f, 0.5f, 1, kRed}, {-0.5f, -0.5f, 0.5f, kRed}},
         true},
        {"in front of the near plane",
         {{-0.5f, 0.5f, -1, kRed}, {0.5f, 0.5f, -1, kRed}, {-0.5f, -0.5f, -1, kRed}},
         false},
        {"beyond the far plane",
         {{-0.5f, 0.5f, 2, kRed}, {0.5f, 0.5f, 2, kRed}, {-0.5f, -0.5f, 2, kRed}},
         false},
        {"outside to the left",
         {{-3, 0.5f, 0.5f, kRed}, {-2, 0.5f, 0.5f, kRed}, {-3, -0.5f, 0.5f, kRed}},
         false},
    };
    // Every case returns D3D_OK whether or not anything survives clipping; only the drawn pixels
    // differ. The view volume here is x and y from -1 to 1 and z from 0 to 1, so z -1 and z 2 lie
    // outside it.
    for (const auto& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, c.triangle, {0, 1, 2}, 1), D3D_OK) << c.name;
        EXPECT_EQ(Count(kRed) > 0, c.drawn) << c.name;
    }
    // Beyond the sides on all three: the triangle covers the half above the
    // diagonal y = x, out to the frame's edges.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    Draw(D3DPT_TRIANGLELIST, cases[0].triangle, {0, 1, 2}, 1);
    const d3d9::Frame f = Read();
    EXPECT_EQ(f.At(0, 0), kRed);
    EXPECT_EQ(f.At(63, 0), kRed);
    EXPECT_EQ(f.At(0, 47), kRed);
    EXPECT_EQ(f.At(63, 47), kBlack);
    EXPECT_EQ(f.At(40, 30), kBlack);
}

// Indices or counts that reach past a buffer are refused, never read.
TEST_F(SoftwareDeviceTest, DrawsThatReachPastTheirBuffersAreRefused) {
    const std::vector<Vertex> triangle = {
        {-0.5f, 0.5f, 0.5f, kRed}, {0.5f, 0.5f, 0.5f, kRed}, {-0.5f, -0.5f, 0.5f, kRed}};
    // Index 3 past three vertices, two triangles from three indices, and index 65535 each reach
    // past a buffer.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, triangle, {0, 1, 3}, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, triangle, {0, 1, 2}, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, triangle, {0, 1, 65535}, 1), D3DERR_INVALIDCALL);
    // Each Draw ends its own scene, so this call comes outside BeginScene and EndScene.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1),
              D3DERR_INVALIDCALL);  // not in a scene
    device->BeginScene();
    // A base vertex index of 0x7FFFFFFF or -1 moves every vertex fetch outside the buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x7FFFFFFF, 0, 3, 0, 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, vb, 0, 0xFFFFFFFF);  // a stride whose products would wrap
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // An offset 16 bytes short of 4 GiB puts the first vertex past the end of the buffer.
    device->SetStreamSource(0, vb, 0xFFFFFFF0, sizeof(Vertex));
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    device->EndScene();
    // None of the refused calls wrote a pixel.
    EXPECT_EQ(Count(kRed), 0u);
}

// A NaN or an infinity in the world matrix still returns D3D_OK but must leave the frame
// untouched.
TEST_F(SoftwareDeviceTest, TransformsWithoutFiniteValuesDrawNothing) {
    const std::vector<Vertex> triangle = {
        {-0.5f, 0.5f, 0.5f, kRed}, {0.5f, 0.5f, 0.5f, kRed}, {-0.5f, -0.5f, 0.5f, kRed}};
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        D3DMATRIX world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        // The rest of the matrix is the identity, so this is the only element that is not finite.
        world.m[0][0] = bad;
        device->SetTransform(D3DTS_WORLD, &world);
        EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, triangle, {0, 1, 2}, 1), D3D_OK);
        EXPECT_EQ(Count(kRed), 0u) << bad;
    }
}

TEST_F(SoftwareDeviceTest, LightingWithoutLightsLeavesVerticesBlack) {
    // With lighting on and no light set, the lit vertex colour is 0x00000000, zero alpha included.
    // Clearing to white lets those pixels be counted apart from the background.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
    const std::vector<Vertex> triangle = {
        {-0.5f, 0.5f, 0.5f, kRed}, {0.5f, 0.5f, 0.5f, kRed}, {-0.5f, -0.5f, 0.5f, kRed}};
    Draw(D3DPT_TRIANGLELIST, triangle, {0, 1, 2}, 1);
    EXPECT_EQ(Count(kRed), 0u);
    EXPECT_GT(Count(0x00000000), 0u);
}

TEST(SoftwarePresent, CopiesTheBackBufferIntoTheWindow) {
    // The dummy video driver is chosen only if no driver is already set, since the last argument 0
    // keeps an existing value.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Called again at the end, so this test starts and ends with the window layer reset.
    win32::ResetForTesting();
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "Present";
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window = CreateWindowExA(0, "Present", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS p = PresentParameters(window);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &p, &device),
              D3D_OK);
    // D3DRECT's right and bottom are exclusive, so the second clear covers pixels 0 to 9: (5, 5)
    // gets 0xFFC0FFEE and (10, 10) keeps the first clear's colour.
    const D3DRECT corner{0, 0, 10, 10};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFC0FFEE, 1.0f, 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(d3d9::PresentCount(device), 1u);
    SDL_Surface* surface = SDL_GetWindowSurface(win32::SdlWindowOf(window));
    ASSERT_NE(surface, nullptr);
    // Reads a 4-byte pixel from the window surface and converts it through the surface's format to
    // 0xRRGGBB, dropping alpha.
    auto pixel = [&](int x, int y) {
        uint32_t raw;
        std::memcpy(&raw, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        Uint8 r, g, b;
        SDL_GetRGB(raw, surface->format, &r, &g, &b);
        return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    };
    EXPECT_EQ(pixel(5, 5), 0xC0FFEEu);
    EXPECT_EQ(pixel(10, 10), 0x102030u);
    EXPECT_EQ(pixel(639, 479), 0x102030u);

    // A window resized by the user shows the whole back buffer stretched.
    SDL_SetWindowSize(win32::SdlWindowOf(window), 320, 240);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The surface is fetched again because resizing the window invalidates the one fetched before.
    surface = SDL_GetWindowSurface(win32::SdlWindowOf(window));
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, 320);
    EXPECT_EQ(pixel(2, 2), 0xC0FFEEu);
    EXPECT_EQ(pixel(6, 6), 0x102030u);
    EXPECT_EQ(pixel(319, 239), 0x102030u);
    device->Release();
    direct3d->Release();
    win32::ResetForTesting();
}

TEST(SoftwareDirect3D, IsTheRuntimeModuleWhoseDebugOutputTheLibraryMutes) {
    // Unset first, so the muting checks below run without that variable in the environment.
    unsetenv("V3IDDoNotMute");
    HMODULE module = GetModuleHandleA("d3d9.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "DebugSetMute"), nullptr);
    EXPECT_FALSE(d3d9::DebugOutputMuted());
    v3id::DebugMute(1);
    EXPECT_TRUE(d3d9::DebugOutputMuted());
    v3id::DebugMute(0);
    EXPECT_FALSE(d3d9::DebugOutputMuted());
}

TEST(SoftwareDirect3D, RefusesTheWrongVersionAndUnusableParameters) {
    // Any SDK version other than D3D_SDK_VERSION yields no object.
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS p = PresentParameters(nullptr);
    // Starts non-null, so the test can see that each failed CreateDevice writes nullptr to it.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(uintptr_t{1});
    p.BackBufferFormat = D3DFMT_D16;
    // 0x20 is D3DCREATE_SOFTWARE_VERTEXPROCESSING; a depth format given as the back buffer format
    // makes creation fail with a negative HRESULT.
    EXPECT_LT(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &p, &device), 0);
    EXPECT_EQ(device, nullptr);
    p = PresentParameters(reinterpret_cast<HWND>(uintptr_t{0x1234}));  // not a window
    EXPECT_LT(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &p, &device), 0);
    EXPECT_EQ(device, nullptr);
    direct3d->Release();
}

}  // namespace
}  // namespace voxa::testing
