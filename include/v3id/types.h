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
#include <type_traits>

#include "record_arithmetic.h"

namespace v3id {

struct Vector2 : detail::Arithmetic<Vector2> {
    float x, y;

    /// Leaves the components uninitialised (`Vector2 v;`); `Vector2{}` is (0, 0).
    Vector2() = default;
    /// (x, y) from its components.
    constexpr Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}
};

struct Vector3 : detail::Arithmetic<Vector3> {
    float x, y, z;

    /// Leaves the components uninitialised (`Vector3 v;`); `Vector3{}` is (0, 0, 0).
    Vector3() = default;
    /// (x, y, z) from its components.
    constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
};

struct Vector4 : detail::Arithmetic<Vector4> {
    float x, y, z, w;

    /// Leaves the components uninitialised (`Vector4 v;`); `Vector4{}` is (0, 0, 0, 0).
    Vector4() = default;
    /// (x, y, z, w) from its components.
    constexpr Vector4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}
};

// Vector part first, scalar part (w) last.
struct Quaternion : detail::Arithmetic<Quaternion> {
    float x, y, z, w;

    /// Leaves the components uninitialised (`Quaternion q;`); `Quaternion{}` is (0, 0, 0, 0).
    Quaternion() = default;
    /// (x, y, z, w) from its components.
    constexpr Quaternion(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}
};

// The plane a*x + b*y + c*z + d = 0.
struct Plane {
    float a, b, c, d;

    /// Leaves the components uninitialised (`Plane p;`); `Plane{}` is (0, 0, 0, 0).
    Plane() = default;
    /// (a, b, c, d) from its components.
    constexpr Plane(float aValue, float bValue, float cValue, float dValue)
        : a(aValue), b(bValue), c(cValue), d(dValue) {}
};

// Red, green, blue and alpha. Its operators act on all four components,
// alpha included; -c negates them (ColorNegative gives the complementary
// colour instead).
struct Color : detail::Arithmetic<Color> {
    float r, g, b, a;

    /// Leaves the components uninitialised (`Color c;`); `Color{}` is (0, 0, 0, 0).
    Color() = default;
    /// (r, g, b, a) from its components.
    constexpr Color(float rValue, float gValue, float bValue, float aValue)
        : r(rValue), g(gValue), b(bValue), a(aValue) {}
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

namespace detail {
/// \cond
template <>
struct Components<Vector2> {
    static constexpr float Vector2::*kMembers[] = {&Vector2::x, &Vector2::y};
};
template <>
struct Components<Vector3> {
    static constexpr float Vector3::*kMembers[] = {&Vector3::x, &Vector3::y, &Vector3::z};
};
template <>
struct Components<Vector4> {
    static constexpr float Vector4::*kMembers[] = {&Vector4::x, &Vector4::y, &Vector4::z,
                                                   &Vector4::w};
};
template <>
struct Components<Quaternion> {
    static constexpr float Quaternion::*kMembers[] = {&Quaternion::x, &Quaternion::y,
                                                      &Quaternion::z, &Quaternion::w};
};
template <>
struct Components<Color> {
    static constexpr float Color::*kMembers[] = {&Color::r, &Color::g, &Color::b, &Color::a};
};
template <>
struct Components<Plane> {
    static constexpr float Plane::*kMembers[] = {&Plane::a, &Plane::b, &Plane::c, &Plane::d};
};
/// \endcond
}  // namespace detail

}  // namespace v3id

static_assert(sizeof(v3id::Vector2) == 8);
static_assert(sizeof(v3id::Vector3) == 12);
static_assert(sizeof(v3id::Vector4) == 16);
static_assert(sizeof(v3id::Quaternion) == 16);
static_assert(sizeof(v3id::Plane) == 16);
static_assert(sizeof(v3id::Color) == 16);
static_assert(sizeof(v3id::Matrix) == 64);
static_assert(sizeof(v3id::D3DVIEWPORT9) == 24);

// The records stay plain data: copyable with memcpy, shareable with buffers of
// floats, and left uninitialised by a default declaration.
static_assert(std::is_trivial_v<v3id::Vector2> && std::is_standard_layout_v<v3id::Vector2>);
static_assert(std::is_trivial_v<v3id::Vector3> && std::is_standard_layout_v<v3id::Vector3>);
static_assert(std::is_trivial_v<v3id::Vector4> && std::is_standard_layout_v<v3id::Vector4>);
static_assert(std::is_trivial_v<v3id::Quaternion> && std::is_standard_layout_v<v3id::Quaternion>);
static_assert(std::is_trivial_v<v3id::Plane> && std::is_standard_layout_v<v3id::Plane>);
static_assert(std::is_trivial_v<v3id::Color> && std::is_standard_layout_v<v3id::Color>);
static_assert(std::is_trivial_v<v3id::Matrix> && std::is_standard_layout_v<v3id::Matrix>);
static_assert(std::is_trivial_v<v3id::D3DVIEWPORT9> &&
              std::is_standard_layout_v<v3id::D3DVIEWPORT9>);
