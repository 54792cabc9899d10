// V3ID records: plain runs of single-precision floats, laid out exactly as
// the platform's own math records so that buffers can be shared with it.
//
// Conventions used by every operation of the library:
//  - Points are row vectors transformed as v * M; the translation of an
//    affine matrix lies in its fourth row and A * B applies A first.
//  - Rotations are left-handed: a positive angle about Z turns X towards Y.
//  - Every operation takes its output first and returns it; inputs are
//    pointers to const records, scalars are floats, counts and strides are
//    uint32_t (strides in bytes).
#pragma once

#include <cstdint>

namespace v3id {

struct Vector2 {
    float x, y;
};

struct Vector3 {
    float x, y, z;
};

struct Vector4 {
    float x, y, z, w;
};

// Vector part first, scalar part (w) last.
struct Quaternion {
    float x, y, z, w;
};

// The plane a*x + b*y + c*z + d = 0.
struct Plane {
    float a, b, c, d;
};

struct Color {
    float r, g, b, a;
};

// 16 floats stored row by row: m[row][column].
struct Matrix {
    float m[4][4];
};

// 16-bit floating-point value (1 sign, 5 exponent, 10 mantissa bits).
using Half = uint16_t;

// The viewport record of the projection operations, with the platform's
// field names so that code written for it reads unchanged.
struct D3DVIEWPORT9 {
    uint32_t X;
    uint32_t Y;
    uint32_t Width;
    uint32_t Height;
    float MinZ;
    float MaxZ;
};

}  // namespace v3id

static_assert(sizeof(v3id::Vector2) == 8);
static_assert(sizeof(v3id::Vector3) == 12);
static_assert(sizeof(v3id::Vector4) == 16);
static_assert(sizeof(v3id::Quaternion) == 16);
static_assert(sizeof(v3id::Plane) == 16);
static_assert(sizeof(v3id::Color) == 16);
static_assert(sizeof(v3id::Matrix) == 64);
static_assert(sizeof(v3id::D3DVIEWPORT9) == 24);
