// The Win32 stand-in: SDL input becomes messages packed as the platform
// packs them, the queue's order and the quit message, scripted input and
// the code-page conversion of the message box.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/stand_in.h"
#include "platform/win32/windows.h"
#include "tests/app/viewer_fixture.h"

namespace voxa::testing {
namespace {

// The window procedure hands every message to DefWindowProcA, because these tests only need a
// registered class with windows that exist, not any message handling.
LRESULT Ignore(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test gets one window of the class "Test", registered and created in SetUp, so the tests can
// check which window each message is for and unregister the class.
class Win32Test : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        WNDCLASSA c{};
        c.lpfnWndProc = Ignore;
        c.lpszClassName = "Test";
        ASSERT_NE(RegisterClassA(&c), 0);
        window = CreateWindowExA(0, "Test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        id = SDL_GetWindowID(win32::SdlWindowOf(window));
    }
    // Drain takes queued messages in order until the queue is empty or WM_QUIT has been taken.
    // WM_QUIT is kept as the last entry.
    std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(m);
            if (m.message == WM_QUIT) break;
        }
        return out;
    }

    HWND window = nullptr;
    uint32_t id = 0;
};

TEST_F(Win32Test, SdlInputBecomesMessagesPackedAsTheWindowSystemPacksThem) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 300;
    e.motion.y = 200;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 65535;
    e.button.y = 2;
    SDL_PushEvent(&e);
    // The event is not cleared here, so the release keeps the press's window, button and y = 2.
    // Only x changes: 70000 - 65536 = 4464 = 0x1170 in the low word.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.x = 70000;  // beyond a word: wraps as the platform's truncation does
    SDL_PushEvent(&e);
    // The lower-case SDL key `a` is expected as the virtual key 'A'.
    for (SDL_Keycode key : {SDLK_F1, SDLK_F2, SDLK_ESCAPE, SDLK_a}) {
        e = SDL_Event{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    // The event still holds the last key pushed (SDLK_a), so this is the release of 'A'.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);

    // Mouse lParam packs y in the high word and x in the low word. For example, (300, 200) gives
    // 0x00C8 << 16 | 0x012C = 0x00C8012C.
    const std::vector<MSG> messages = Drain();
    const struct {
        UINT message;
        WPARAM wParam;  // key messages only
        LPARAM lParam;  // mouse messages only
    } expected[] = {
        {WM_MOUSEMOVE, 0, 0x00C8012C},
        {WM_LBUTTONDOWN, 0, 0x0002FFFF},
        {WM_LBUTTONUP, 0, 0x00021170},
        {WM_KEYDOWN, VK_F1, 0},
        {WM_KEYDOWN, VK_F2, 0},
        {WM_KEYDOWN, VK_ESCAPE, 0},
        {WM_KEYDOWN, 'A', 0},
        {WM_KEYUP, 'A', 0},
        {WM_CLOSE, 0, 0},
    };
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].hwnd, window);
        EXPECT_EQ(messages[i].message, expected[i].message);
        // In the Windows numbering, mouse messages start at WM_MOUSEMOVE. The key and close
        // messages lie below it, so only mouse lParams are compared here.
        if (messages[i].message >= WM_MOUSEMOVE) {
            EXPECT_EQ(messages[i].lParam, expected[i].lParam);
        }
        if (messages[i].message == WM_KEYDOWN || messages[i].message == WM_KEYUP) {
            EXPECT_EQ(messages[i].wParam, expected[i].wParam);
            // For key messages, bits 0 to 15 of lParam are the repeat count. Bit 31 is set only on
            // a key release.
            EXPECT_EQ(messages[i].lParam & 0xFFFF, 1);  // repeat count
            EXPECT_EQ((messages[i].lParam >> 31) & 1, messages[i].message == WM_KEYUP ? 1 : 0);
        }
    }
}

TEST_F(Win32Test, QuitComesAfterQueuedMessagesAndPeekingNeverWaits) {
    MSG m{};
    // Called on an empty queue, PeekMessageA returns false at once; it does not wait.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // The quit is posted before the key, but it comes out after it. WM_QUIT is only handed out
    // once no other message is queued.
    PostQuitMessage(0);
    PostMessageA(window, WM_KEYDOWN, VK_F1, 1);
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    const std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].message, WM_QUIT);
    EXPECT_EQ(messages[1].hwnd, nullptr);
    // wParam of WM_QUIT carries the exit code given to PostQuitMessage.
    EXPECT_EQ(messages[1].wParam, 0u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // retrieved once
}

TEST_F(Win32Test, ScriptedInputArrivesAtItsPass) {
    // Entries are split by newlines or semicolons, and each starts with its pass. Each
    // PeekMessageA call counts as one pass and takes one message, so the output lags behind the
    // script. Pass 2 queues two messages and yields the press. Pass 3 yields the move, while "key
    // F1" adds both a down and an up. Pass 4 yields the key-down. The key-up and the close are
    // left for the final drain.
    ASSERT_TRUE(win32::SetInputScript("2 mousedown 10 20\n2 mousemove 40 30; 3 key F1\n4 close"));
    std::vector<std::vector<UINT>> perPass;
    for (int pass = 1; pass <= 4; ++pass) {
        std::vector<UINT> got;
        // Drain what is there at this pass without starting another pass.
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
        perPass.push_back(got);
    }
    EXPECT_EQ(perPass[0], std::vector<UINT>{});
    EXPECT_EQ(perPass[1], std::vector<UINT>{WM_LBUTTONDOWN});
    EXPECT_EQ(perPass[2], std::vector<UINT>{WM_MOUSEMOVE});
    EXPECT_EQ(perPass[3], std::vector<UINT>{WM_KEYDOWN});
    std::vector<UINT> rest;
    for (const MSG& m : Drain()) rest.push_back(m.message);
    EXPECT_EQ(rest, (std::vector<UINT>{WM_KEYUP, WM_CLOSE}));
}

// The refused scripts are, in order: a non-numeric pass, an unknown key name, an unknown action, a
// missing coordinate, non-numeric coordinates, and a word after close. An empty script is
// accepted.
TEST_F(Win32Test, ScriptsThatDoNotParseAreRefused) {
    for (const char* bad : {"x key F1", "1 key NoSuchKey", "1 jump", "1 mousemove 3",
                            "1 mousedown a b", "1 close now"})
        EXPECT_FALSE(win32::SetInputScript(bad)) << bad;
    EXPECT_TRUE(win32::SetInputScript(""));
}

// The class cannot be registered twice or unregistered while a window uses it. Once the window is
// destroyed, its handle and its SDL window are gone, and the class can be removed and registered
// again.
TEST_F(Win32Test, ClassesAndWindowsFollowThePlatformRules) {
    WNDCLASSA c{};
    c.lpfnWndProc = Ignore;
    c.lpszClassName = "Test";
    EXPECT_EQ(RegisterClassA(&c), 0);                 // already registered
    EXPECT_FALSE(UnregisterClassA("Test", nullptr));  // a window still uses it
    EXPECT_EQ(CreateWindowExA(0, "Nope", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(win32::SdlWindowOf(window), nullptr);
    EXPECT_TRUE(UnregisterClassA("Test", nullptr));
    EXPECT_NE(RegisterClassA(&c), 0);
}

TEST(Windows1251, ConvertsEveryKindOfByte) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Voxa 1.0", "Voxa 1.0"},
        {"\xC0\xDF\xE0\xFF", "АЯая"},
        {"\xA8\xB8", "Ёё"},
        {"\x88\xB9\x96\xAB\xBB", "€№–«»"},
        {"\xA5\xB4\xAA\xBA\xAF\xBF\xB2\xB3", "ҐґЄєЇїІі"},
        {"\x98", "\xEF\xBF\xBD"},
        {"", ""},
    };
    // The expected text is streamed so that a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(win32::Windows1251ToUtf8(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace voxa::testing
