// The real program, run headless: scripted input through SDL's queue, frames
// saved by the software device, the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string standardError;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/voxa-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the program with the given environment and reports its exit code
    // (or -1 when it did not exit normally within a minute).
    Outcome Start(const std::string& environment) {
        const std::string errors = directory + "/stderr.txt";
        const std::string command = "cd '" + directory + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    environment + " timeout 60 '" VOXA_PROGRAM "' 2>'" + errors +
                                    "' >/dev/null";
        const int status = std::system(command.c_str());
        Outcome run;
        if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        std::ifstream in(errors);
        run.standardError.assign(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
        return run;
    }

    // The pixels of a saved 32-bit frame, bottom row first as stored.
    std::vector<uint32_t> Pixels(const std::string& name) {
        std::ifstream in(directory + "/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_GT(bytes.size(), 54u) << name;
        if (bytes.size() <= 54) return {};
        uint32_t offset;
        int32_t width, height;
        std::memcpy(&offset, bytes.data() + 10, 4);
        std::memcpy(&width, bytes.data() + 18, 4);
        std::memcpy(&height, bytes.data() + 22, 4);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(std::abs(height), 480);
        std::vector<uint32_t> pixels(640 * 480);
        if (bytes.size() < offset + pixels.size() * 4) return {};
        std::memcpy(pixels.data(), bytes.data() + offset, pixels.size() * 4);
        return pixels;
    }

    std::string directory;
};

TEST_F(ProgramTest, DragF1AndEscapeChangeTheFrameAndEndWithZero) {
    const Outcome run = Start(
        "SDL_VIDEODRIVER=dummy "
        "V3ID_D3D9_CAPTURE=3:before.bmp,12:after.bmp "
        "V3ID_WIN32_SCRIPT='4 mousedown 300 200; 5 mousemove 330 210; 6 mouseup 330 210; 7 key F1; "
        "14 key Escape'");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    const std::vector<uint32_t> before = Pixels("before.bmp"), after = Pixels("after.bmp");
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_GT(changed, 10000u);
    // Gouraud before, flat after: a handful of colours are left.
    const std::set<uint32_t> gouraud(before.begin(), before.end()),
        flat(after.begin(), after.end());
    EXPECT_GT(gouraud.size(), 1000u);
    EXPECT_LE(flat.size(), 7u);
    EXPECT_GE(flat.size(), 3u);
}

TEST_F(ProgramTest, ClosingTheWindowEndsWithZero) {
    const Outcome run = Start("SDL_VIDEODRIVER=dummy V3ID_WIN32_SCRIPT='5 close'");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
}

TEST_F(ProgramTest, NoWindowSystemShowsTheWindowCreationMessageAndEndsWithOne) {
    const Outcome run = Start("SDL_VIDEODRIVER=no-such-driver");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("Ошибка создания окна"), std::string::npos)
        << run.standardError;
}

// With no display to reach and no display-less driver asked for, the window
// cannot be created: the program says so, in the window-creation message and
// in one line of plain English, and ends with 1 instead of running unseen.
TEST_F(ProgramTest, NoDisplayRefusesTheWindowAndSaysWhy) {
    const struct {
        const char* environment;
        const char* reason;
    } cases[] = {
        {"-u SDL_VIDEODRIVER", "No display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"-u SDL_VIDEODRIVER DISPLAY=:9751",
         "No display: the one named by DISPLAY cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Outcome run = Start(c.environment);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_NE(run.standardError.find("Ошибка создания окна"), std::string::npos)
            << run.standardError;
        EXPECT_NE(run.standardError.find(c.reason), std::string::npos) << run.standardError;
    }
}

}  // namespace
