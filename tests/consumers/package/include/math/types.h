// The game's own math header. The library's headers must never reach this
// file: if they did, their records would be missing and the build would fail.
#pragma once

namespace game {
struct Vec3 {
    float x, y, z;
};
}  // namespace game

#define GAME_MATH_TYPES 1
