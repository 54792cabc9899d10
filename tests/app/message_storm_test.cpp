// The viewer under a storm of random input: whatever arrives, it never
// crashes, the angles follow the drag rule exactly, and closing ends it with 0.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/shell.h"
#include "app/viewer_state.h"
#include "tests/app/viewer_fixture.h"

namespace voxa::testing {
namespace {

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the drag rule makes of a message sequence, kept apart from the shell.
struct DragModel {
    bool dragging = false;
    int32_t lastX = 0, lastY = 0;
    float yaw = 0, pitch = 0;
    uint8_t flat = 0;

    // x and y are the unsigned 16-bit halves of lParam, so 65535 counts as 65535, not -1. Down at
    // (300, 200) then a move to (330, 210) gives yaw -30 and pitch -10.
    void Apply(const Posted& m) {
        const int32_t x = static_cast<int32_t>(m.lParam & 0xFFFF);
        const int32_t y = static_cast<int32_t>((m.lParam >> 16) & 0xFFFF);
        switch (m.message) {
            // A move turns the box only while dragging, by minus the change in each coordinate; a
            // move carrying MK_LBUTTON with no button-down seen does not turn it.
            case WM_MOUSEMOVE:
                if (dragging) {
                    yaw = yaw - static_cast<float>(x - lastX);
                    pitch = pitch - static_cast<float>(y - lastY);
                }
                // Every move updates the last point, dragging or not, so each drag step is
                // measured from the latest move or button-down.
                lastX = x, lastY = y;
                break;
            case WM_LBUTTONDOWN:
                dragging = true, lastX = x, lastY = y;
                break;
            case WM_LBUTTONUP:
                dragging = false;
                break;
            case WM_KEYDOWN:
                // Any other key leaves the flag as it is.
                if (m.wParam == VK_F1) flat = 1;
                if (m.wParam == VK_F2) flat = 0;
                break;
        }
    }
};

std::vector<Posted> Storm(uint32_t seed, size_t count) {
    // A fixed seed gives the same storm on every run, so a failure can be reproduced from the seed
    // that the messages report.
    std::mt19937 random(seed);
    // A quarter of the coordinates are 0, a quarter are 65535 and half are uniform, so both ends
    // of the 16-bit range come up often.
    auto coordinate = [&]() -> uint32_t {
        switch (random() % 4) {
            case 0:
                return 0;
            case 1:
                return 65535;
            default:
                return random() % 65536;
        }
    };
    const UINT others[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP,
                           WM_KEYUP,       WM_CHAR,      WM_NULL,        WM_PAINT};
    const WPARAM keys[] = {VK_F1, VK_F2, VK_SPACE, VK_RETURN, VK_SHIFT, 'A'};
    std::vector<Posted> storm;
    for (size_t i = 0; i < count; ++i) {
        const LPARAM at = static_cast<LPARAM>((coordinate() << 16) | coordinate());
        // Moves make a third of the storm; left-button down, left-button up, key-down and other
        // messages make a sixth each.
        switch (random() % 6) {
            case 0:
                storm.push_back({WM_LBUTTONDOWN, MK_LBUTTON, at});
                break;
            case 1:
                storm.push_back({WM_LBUTTONUP, 0, at});
                break;
            case 2:
            case 3:
                storm.push_back({WM_MOUSEMOVE, random() % 2 ? MK_LBUTTON : 0, at});
                break;
            case 4:
                // Key messages carry lParam 1, which the model reads as the point (1, 0) and then
                // ignores.
                storm.push_back({WM_KEYDOWN, keys[random() % std::size(keys)], 1});
                break;
            default:
                // These messages carry a random wParam and, by the model, must change nothing.
                storm.push_back({others[random() % std::size(others)], random(), at});
                break;
        }
    }
    return storm;
}

class MessageStormTest : public ViewerTest {};

TEST_F(MessageStormTest, AnglesFollowTheDragRuleAndCloseEndsWithZero) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Each seed gets its own SetUp and TearDown, so angles and flag start fresh.
        SetUp();  // a clean viewer for every storm
        d3d9::Recording recording;
        d3d9::UseRecording(&recording);
        const std::vector<Posted> storm = Storm(seed, 4000);
        DragModel model;
        for (const Posted& m : storm) model.Apply(m);

        // Posted messages come out in arrival order, so the close is handled only after every
        // message of the storm.
        win32::SetPassHook([&](uint64_t pass) {
            if (pass != 1) return;
            for (const Posted& m : storm) PostMessageA(mainWindow, m.message, m.wParam, m.lParam);
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        });
        // Static, so the address stays valid for the whole run and serves as a non-null instance
        // handle.
        static char instance;
        static char commandLine[] = "";
        EXPECT_EQ(
            WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, commandLine, SW_SHOWDEFAULT),
            0)
            << "seed " << seed;
        // The floats are compared exactly: up to 4000 steps of up to 65535 can pass the range of
        // exact float integers, so the shell must subtract in float and in the same order as the
        // model.
        EXPECT_EQ(yawDegrees, model.yaw) << "seed " << seed;
        EXPECT_EQ(pitchDegrees, model.pitch) << "seed " << seed;
        EXPECT_EQ(flatShading, model.flat) << "seed " << seed;
        // The storm did turn the box, and every message had its own pass and frame.
        EXPECT_NE(model.yaw, 0.0f) << "seed " << seed;
        EXPECT_GT(recording.Named("IDirect3DDevice9::Present").size(), storm.size())
            << "seed " << seed;
        TearDown();
    }
}

}  // namespace
}  // namespace voxa::testing
