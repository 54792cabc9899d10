// A clean viewer for each test: no windows, no classes, no queued messages,
// the viewer state and the scene pointers at their start-up values, and no
// display (SDL's dummy driver).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/scene.h"
#include "app/shell.h"
#include "app/viewer_state.h"
#include "v3id/types.h"
#include "platform/d3d9/recording.h"
#include "platform/win32/stand_in.h"

namespace voxa::testing {

class ViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        win32::ResetForTesting();
        ResetViewerState();
        ForgetScene();
    }
    void TearDown() override {
        d3d9::UseRecording(nullptr);
        win32::ResetForTesting();
    }
};

// R * T in double precision, written out independently of the library:
// yaw about y, then pitch about x (left-handed, row vectors, roll 0), then
// the move to z = 5.
inline v3id::Matrix ReferenceWorld(double yawDegrees, double pitchDegrees) {
    const double yaw = static_cast<float>(static_cast<float>(yawDegrees) * 0.0174532924f);
    const double pitch = static_cast<float>(static_cast<float>(pitchDegrees) * 0.0174532924f);
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Rx(pitch) * Ry(yaw) for row vectors.
    const double r[3][3] = {
        {cy, 0, -sy},
        {sp * sy, cp, sp * cy},
        {cp * sy, -sp, cp * cy},
    };
    v3id::Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = static_cast<float>(r[i][j]);
    m.m[3][2] = 5.0f;
    m.m[3][3] = 1.0f;
    return m;
}

}  // namespace voxa::testing
