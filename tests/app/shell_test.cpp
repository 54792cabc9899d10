// The shell: the window procedure's state changes and WinMain's loop,
// teardown and error paths.
#include "app/shell.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/viewer_state.h"
#include "tests/app/viewer_fixture.h"

namespace voxa::testing {
namespace {

// One window message as MainWindowProc receives it; the tables below list these in the order they
// are delivered.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Packs a position the way mouse messages carry it, x in the low 16 bits and y in the next 16, so
// At(130, 110) is (110 << 16) | 130; both coordinates must fit in 16 bits.
LPARAM At(uint32_t x, uint32_t y) { return static_cast<LPARAM>((y << 16) | x); }

class ShellTest : public ViewerTest {
  protected:
    // Calls the window procedure directly with a null window handle, with no queue in between, and
    // expects 0 for each message, so every message used here must be one the procedure handles
    // itself.
    void Send(const std::vector<Message>& messages) {
        for (const Message& m : messages)
            EXPECT_EQ(MainWindowProc(nullptr, m.message, m.wParam, m.lParam), 0);
    }
    // True when the queue holds WM_QUIT with code 0 (and nothing before it).
    static bool QuitPosted() {
        MSG m{};
        return PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message == WM_QUIT && m.wParam == 0;
    }
};

// Each pixel of drag subtracts one degree: yaw falls by dx and pitch by dy, so 30 right and 10
// down end at -30 and -10. Only movement while the button is held turns the view, and every move
// becomes the new reference point.
TEST_F(ShellTest, DragTurnsOneDegreePerPixelAgainstTheMovement) {
    // The last two cases read the coordinates as unsigned 16-bit words: a jump from 0 to 65535 is
    // a 65535-pixel move, not a one-pixel move to -1.
    const struct {
        const char* name;
        std::vector<Message> messages;
        float yaw, pitch;
    } cases[] = {
        {"30 right, 10 down",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100)}, {WM_MOUSEMOVE, MK_LBUTTON, At(130, 110)}},
         -30,
         -10},
        {"in several steps",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100)},
          {WM_MOUSEMOVE, MK_LBUTTON, At(110, 95)},
          {WM_MOUSEMOVE, MK_LBUTTON, At(130, 110)}},
         -30,
         -10},
        {"left and up increase",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(200, 200)}, {WM_MOUSEMOVE, MK_LBUTTON, At(150, 180)}},
         50,
         20},
        {"moves with the button up only move the reference",
         {{WM_MOUSEMOVE, 0, At(10, 10)},
          {WM_MOUSEMOVE, 0, At(300, 400)},
          {WM_LBUTTONDOWN, MK_LBUTTON, At(50, 60)},
          {WM_MOUSEMOVE, MK_LBUTTON, At(55, 62)}},
         -5,
         -2},
        {"after the button is released nothing turns",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(0, 0)},
          {WM_MOUSEMOVE, MK_LBUTTON, At(1, 1)},
          {WM_LBUTTONUP, 0, At(1, 1)},
          {WM_MOUSEMOVE, 0, At(200, 300)}},
         -1,
         -1},
        {"a second drag continues from the first",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10)},
          {WM_MOUSEMOVE, MK_LBUTTON, At(20, 10)},
          {WM_LBUTTONUP, 0, At(20, 10)},
          {WM_MOUSEMOVE, 0, At(500, 10)},
          {WM_LBUTTONDOWN, MK_LBUTTON, At(500, 10)},
          {WM_MOUSEMOVE, MK_LBUTTON, At(510, 30)}},
         -20,
         -20},
        {"x = 65535 is a position, not -1",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(0, 0)}, {WM_MOUSEMOVE, MK_LBUTTON, At(65535, 65535)}},
         -65535,
         -65535},
        {"the button pressed at 65535",
         {{WM_LBUTTONDOWN, MK_LBUTTON, At(65535, 1)}, {WM_MOUSEMOVE, MK_LBUTTON, At(0, 0)}},
         65535,
         1},
    };
    for (const auto& c : cases) {
        // The expected angles are totals counted from this reset, so each case starts from the
        // state it sets rather than from the previous case's angles.
        ResetViewerState();
        Send(c.messages);
        EXPECT_EQ(yawDegrees, c.yaw) << c.name;
        EXPECT_EQ(pitchDegrees, c.pitch) << c.name;
    }
}

// A move with no button stores the position as both current and last and does not start a drag;
// 65535 and 40000 come back unchanged because the words are read unsigned.
TEST_F(ShellTest, PositionsAreTheUnsignedWordsOfLParam) {
    Send({{WM_MOUSEMOVE, 0, At(65535, 40000)}});
    EXPECT_EQ(mouseX, 65535);
    EXPECT_EQ(mouseY, 40000);
    EXPECT_EQ(lastMouseX, 65535);
    EXPECT_EQ(lastMouseY, 40000);
    EXPECT_EQ(dragging, 0);
    // Bits above the two words are not part of the position.
    Send({{WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(~uintptr_t{0xFFFFFFFF} | 0x00070005)}});
    EXPECT_EQ(mouseX, 5);
    EXPECT_EQ(mouseY, 7);
    EXPECT_EQ(lastMouseX, 5);
    EXPECT_EQ(lastMouseY, 7);
    EXPECT_EQ(dragging, 1);
    Send({{WM_LBUTTONUP, 0, At(5, 7)}});
    EXPECT_EQ(dragging, 0);
}

// The last of F1 and F2 decides flatShading, so F1 then F2 ends in Gouraud; any other key leaves
// it, the angles and the queue as they were.
TEST_F(ShellTest, F1SelectsFlatShadingF2GouraudAndOtherKeysNothing) {
    const struct {
        std::vector<WPARAM> keys;
        uint8_t flat;
    } cases[] = {
        {{}, 0},
        {{VK_F1}, 1},
        {{VK_F1, VK_F1}, 1},
        {{VK_F1, VK_F2}, 0},
        {{VK_F2, VK_F2}, 0},
        {{VK_F1, VK_F3, 'A', VK_SPACE, VK_F12}, 1},
        {{VK_F3, VK_RETURN, VK_LEFT}, 0},
    };
    for (const auto& c : cases) {
        ResetViewerState();
        // lParam 1 is a repeat count of one with no other key flags.
        for (WPARAM key : c.keys) Send({{WM_KEYDOWN, key, 1}});
        EXPECT_EQ(flatShading, c.flat);
        EXPECT_EQ(yawDegrees, 0.0f);
        EXPECT_FALSE(QuitPosted());
    }
}

// QuitPosted removes the WM_QUIT it finds, so each message in turn must post its own quit for its
// check to pass.
TEST_F(ShellTest, EscapeCloseAndDestroyPostTheQuitMessage) {
    for (const Message& m :
         std::vector<Message>{{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_CLOSE, 0, 0}, {WM_DESTROY, 0, 0}}) {
        Send({m});
        EXPECT_TRUE(QuitPosted()) << std::hex << m.message;
    }
}

// Here the procedure runs behind a real window so that the messages it passes on reach
// DefWindowProcA.
TEST_F(ShellTest, CloseLeavesTheWindowAndOtherMessagesGoToTheDefaultProcedure) {
    WNDCLASSA c{};
    c.lpfnWndProc = MainWindowProc;
    c.lpszClassName = kClassName;
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // WM_CLOSE only posts the quit message; the window is still alive afterwards.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
    // Alt+F4 reaches WM_CLOSE through the default procedure.
    SendMessageA(window, WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29);
    EXPECT_TRUE(QuitPosted());
    // Right button: not the viewer's; no state changes.
    SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(10, 10));
    SendMessageA(window, WM_MOUSEMOVE, MK_RBUTTON, At(40, 40));
    // Only a left-button press starts a drag, so moves with MK_RBUTTON leave dragging at 0 and the
    // yaw unturned.
    EXPECT_EQ(dragging, 0);
    EXPECT_EQ(yawDegrees, 0.0f);
    EXPECT_FALSE(QuitPosted());
}

// WinMain runs against the recording device; a pass hook plays the user.
class WinMainTest : public ViewerTest {
  protected:
    // Every device WinMain creates from here on records its calls into recording.
    void SetUp() override {
        ViewerTest::SetUp();
        d3d9::UseRecording(&recording);
    }
    // The address of a static char serves as a non-null instance handle; the command line is a
    // writable empty array because WinMain takes a non-const char pointer.
    int RunViewer() {
        static char instance;
        static char commandLine[] = "";
        return WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, commandLine,
                       SW_SHOWDEFAULT);
    }
    // One Present per rendered frame, so this counts frames.
    size_t Frames() const { return recording.Named("IDirect3DDevice9::Present").size(); }

    d3d9::Recording recording;
};

// The hook runs at the start of each pass, numbered from 1, before that pass looks for a message.
// A frame is drawn on every pass, the sixth included even though it retrieves WM_QUIT, so six
// passes give six Presents.
TEST_F(WinMainTest, RendersEveryPassIncludingThePassThatRetrievesQuit) {
    std::string title;
    int width = 0, height = 0;
    uint32_t shown = 0;
    win32::SetPassHook([&](uint64_t pass) {
        if (pass == 1) {
            // By pass 1 the window exists and is shown, so its SDL counterpart reports the title,
            // the 640 by 480 size and the shown flag WinMain gave it.
            SDL_Window* sdl = win32::SdlWindowOf(mainWindow);
            ASSERT_NE(sdl, nullptr);
            title = SDL_GetWindowTitle(sdl);
            SDL_GetWindowSize(sdl, &width, &height);
            shown = SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN;
        }
        // Passes 1-4 find no message; pass 5 the key, pass 6 WM_QUIT.
        if (pass == 5) PostMessageA(mainWindow, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(RunViewer(), 0);
    EXPECT_EQ(win32::PassCount(), 6u);
    EXPECT_EQ(Frames(), 6u);
    EXPECT_EQ(title, "Direct3D (DX9) - Voxa");
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_NE(shown, 0u);
}

// All five messages are posted at pass 1, and each pass handles one message before it draws. Pass
// 1 handles the press, pass 2 the move, and pass 4 handles F1, so frames 0 to 2 are Gouraud and
// frames 3 to 5 are flat.
TEST_F(WinMainTest, DragAndKeysReachTheNextFrame) {
    std::vector<Message> script = {
        {WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100)},
        {WM_MOUSEMOVE, MK_LBUTTON, At(130, 110)},
        {WM_LBUTTONUP, 0, At(130, 110)},
        {WM_KEYDOWN, VK_F1, 1},
        {WM_CLOSE, 0, 0},
    };
    win32::SetPassHook([&](uint64_t pass) {
        if (pass == 1)
            for (const Message& m : script) PostMessageA(mainWindow, m.message, m.wParam, m.lParam);
    });
    EXPECT_EQ(RunViewer(), 0);
    // One message per pass: five messages, then WM_QUIT.
    ASSERT_EQ(Frames(), 6u);
    const auto worlds = recording.Named("IDirect3DDevice9::SetTransform");
    ASSERT_EQ(worlds.size(), 1u + 6u);  // the projection, then one world per frame
    const v3id::Matrix turned = ReferenceWorld(-30, -10);
    // worlds[1] is the first frame's world, drawn before any move: the identity with 5 in element
    // 14, row 3 column 2, the z translation. worlds[2] comes after the move and must match
    // ReferenceWorld(-30, -10).
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(worlds[1].matrix[i],
                  i == 0 || i == 5 || i == 10 || i == 15 ? 1.0f : (i == 14 ? 5.0f : 0.0f));
        EXPECT_NEAR(worlds[2].matrix[i], turned.m[i / 4][i % 4], 1e-5f) << i;
    }
    const auto shading = recording.Named("IDirect3DDevice9::SetRenderState");
    ASSERT_EQ(shading.size(), 2u + 6u);
    // The first two SetRenderState calls come before the loop, so frame n's shade mode is entry 2
    // + n.
    for (size_t frame = 0; frame < 6; ++frame)
        EXPECT_EQ(shading[2 + frame].args[1], frame < 3 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT)
            << frame;
}

TEST_F(WinMainTest, TeardownReleasesTheSceneAfterTheLastFrame) {
    win32::SetPassHook([&](uint64_t pass) {
        if (pass == 2) PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(RunViewer(), 0);
    // The last five recorded calls must be the final Present followed by four releases in this
    // order: vertex buffer, index buffer, device, then the Direct3D object. liveObjects 0 means
    // every object that was created was also released.
    ASSERT_GE(recording.calls.size(), 5u);
    std::vector<std::string> tail;
    for (size_t i = recording.calls.size() - 5; i < recording.calls.size(); ++i)
        tail.push_back(recording.calls[i].name);
    EXPECT_EQ(tail, (std::vector<std::string>{"IDirect3DDevice9::Present",
                                              "IDirect3DVertexBuffer9::Release",
                                              "IDirect3DIndexBuffer9::Release",
                                              "IDirect3DDevice9::Release", "IDirect3D9::Release"}));
    EXPECT_EQ(recording.liveObjects, 0);
    // The window is left to the end of the process.
    EXPECT_TRUE(IsWindow(mainWindow));
}

// A class of that name is already registered for the same instance, so WinMain's own registration
// fails. WinMain then shows the stored message in a box, writes its UTF-8 form to stderr, returns
// 1 and creates neither a window nor a device.
TEST_F(WinMainTest, ClassRegistrationFailureShowsItsMessageAndEndsWithOne) {
    static char instance;
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.lpszClassName = "Voxa";
    taken.hInstance = reinterpret_cast<HINSTANCE>(&instance);
    ASSERT_NE(RegisterClassA(&taken), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, nullptr, SW_SHOWDEFAULT), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(win32::MessageBoxTexts(), std::vector<std::string>{kClassRegistrationFailed});
    EXPECT_NE(said.find("Ошибка при регистрации класса."), std::string::npos) << said;
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_TRUE(recording.calls.empty());
}

// With window creation forced to fail, WinMain reports the second message the same way and never
// reaches the device.
TEST_F(WinMainTest, WindowCreationFailureShowsItsMessageAndEndsWithOne) {
    win32::SetWindowCreationFails(true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunViewer(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(win32::MessageBoxTexts(), std::vector<std::string>{kWindowCreationFailed});
    EXPECT_NE(said.find("Ошибка создания окна"), std::string::npos) << said;
    EXPECT_TRUE(recording.calls.empty());
}

// A device that cannot be created ends WinMain before the loop. No pass runs, nothing is
// presented, everything already created is released, and the failure goes only to stderr, with no
// message box.
TEST_F(WinMainTest, SceneThatCannotStartEndsWithOneWithoutAFrame) {
    recording.options.failDevice = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunViewer(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not create the Direct3D device"), std::string::npos) << said;
    EXPECT_EQ(Frames(), 0u);
    EXPECT_EQ(win32::PassCount(), 0u);
    EXPECT_EQ(recording.liveObjects, 0);
    EXPECT_TRUE(win32::MessageBoxTexts().empty());
}

// The constants hold Windows-1251 bytes, checked byte for byte here; Windows1251ToUtf8 gives the
// UTF-8 text that the failure tests above look for on stderr.
TEST(ShellMessages, AreStoredInWindows1251AndShownAsUtf8) {
    EXPECT_EQ(std::string(kClassRegistrationFailed),
              "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xEF\xF0\xE8\x20\xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8"
              "\xE8\x20\xEA\xEB"
              "\xE0\xF1\xF1\xE0\x2E");
    EXPECT_EQ(std::string(kWindowCreationFailed),
              "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xF1\xEE\xE7\xE4\xE0\xED\xE8\xFF\x20\xEE\xEA\xED\xE0");
    EXPECT_EQ(win32::Windows1251ToUtf8(kClassRegistrationFailed), "Ошибка при регистрации класса.");
    EXPECT_EQ(win32::Windows1251ToUtf8(kWindowCreationFailed), "Ошибка создания окна");
}

}  // namespace
}  // namespace voxa::testing
