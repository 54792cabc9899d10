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

namespace v3id {

struct Vector2 {
    float x, y;

    /// Leaves the components uninitialised (`Vector2 v;`); `Vector2{}` is (0, 0).
    Vector2() = default;
    /// (x, y) from its components.
    constexpr Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}

    /// Adds v component by component; v may be this record.
    constexpr Vector2& operator+=(const Vector2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    /// Subtracts v component by component; v may be this record.
    constexpr Vector2& operator-=(const Vector2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    /// Multiplies every component by s.
    constexpr Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    /// Divides by s through one reciprocal: every component is multiplied by 1/s, which
    /// may differ from a true division by one rounding. s = 0 gives infinite or NaN
    /// components, as IEEE arithmetic does.
    constexpr Vector2& operator/=(float s) {
        const float k = 1.0f / s;
        x *= k;
        y *= k;
        return *this;
    }

    /// The component-wise negation (-x, -y).
    constexpr Vector2 operator-() const { return Vector2(-x, -y); }
    /// The component-wise sum.
    constexpr Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    /// The component-wise difference, this minus v.
    constexpr Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    /// Every component multiplied by s.
    constexpr Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    /// Every component multiplied by the one reciprocal 1/s (see operator/=).
    constexpr Vector2 operator/(float s) const {
        const float k = 1.0f / s;
        return Vector2(x * k, y * k);
    }
    /// s times every component, as v * s.
    friend constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }

    /// True when every component compares equal as a float: -0 equals +0, and a NaN
    /// component makes the records unequal (even to themselves).
    constexpr bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    /// The negation of operator==.
    constexpr bool operator!=(const Vector2& v) const { return !(*this == v); }
};

struct Vector3 {
    float x, y, z;

    /// Leaves the components uninitialised (`Vector3 v;`); `Vector3{}` is (0, 0, 0).
    Vector3() = default;
    /// (x, y, z) from its components.
    constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    /// Adds v component by component; v may be this record.
    constexpr Vector3& operator+=(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    /// Subtracts v component by component; v may be this record.
    constexpr Vector3& operator-=(const Vector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    /// Multiplies every component by s.
    constexpr Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    /// Divides by s through one reciprocal: every component is multiplied by 1/s, which
    /// may differ from a true division by one rounding. s = 0 gives infinite or NaN
    /// components, as IEEE arithmetic does.
    constexpr Vector3& operator/=(float s) {
        const float k = 1.0f / s;
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }

    /// The component-wise negation (-x, -y, -z).
    constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
    /// The component-wise sum.
    constexpr Vector3 operator+(const Vector3& v) const {
        return Vector3(x + v.x, y + v.y, z + v.z);
    }
    /// The component-wise difference, this minus v.
    constexpr Vector3 operator-(const Vector3& v) const {
        return Vector3(x - v.x, y - v.y, z - v.z);
    }
    /// Every component multiplied by s.
    constexpr Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    /// Every component multiplied by the one reciprocal 1/s (see operator/=).
    constexpr Vector3 operator/(float s) const {
        const float k = 1.0f / s;
        return Vector3(x * k, y * k, z * k);
    }
    /// s times every component, as v * s.
    friend constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

    /// True when every component compares equal as a float: -0 equals +0, and a NaN
    /// component makes the records unequal (even to themselves).
    constexpr bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    /// The negation of operator==.
    constexpr bool operator!=(const Vector3& v) const { return !(*this == v); }
};

struct Vector4 {
    float x, y, z, w;

    /// Leaves the components uninitialised (`Vector4 v;`); `Vector4{}` is (0, 0, 0, 0).
    Vector4() = default;
    /// (x, y, z, w) from its components.
    constexpr Vector4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}

    /// Adds v component by component; v may be this record.
    constexpr Vector4& operator+=(const Vector4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    /// Subtracts v component by component; v may be this record.
    constexpr Vector4& operator-=(const Vector4& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    /// Multiplies every component by s.
    constexpr Vector4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    /// Divides by s through one reciprocal: every component is multiplied by 1/s, which
    /// may differ from a true division by one rounding. s = 0 gives infinite or NaN
    /// components, as IEEE arithmetic does.
    constexpr Vector4& operator/=(float s) {
        const float k = 1.0f / s;
        x *= k;
        y *= k;
        z *= k;
        w *= k;
        return *this;
    }

    /// The component-wise negation (-x, -y, -z, -w).
    constexpr Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    /// The component-wise sum.
    constexpr Vector4 operator+(const Vector4& v) const {
        return Vector4(x + v.x, y + v.y, z + v.z, w + v.w);
    }
    /// The component-wise difference, this minus v.
    constexpr Vector4 operator-(const Vector4& v) const {
        return Vector4(x - v.x, y - v.y, z - v.z, w - v.w);
    }
    /// Every component multiplied by s.
    constexpr Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    /// Every component multiplied by the one reciprocal 1/s (see operator/=).
    constexpr Vector4 operator/(float s) const {
        const float k = 1.0f / s;
        return Vector4(x * k, y * k, z * k, w * k);
    }
    /// s times every component, as v * s.
    friend constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }

    /// True when every component compares equal as a float: -0 equals +0, and a NaN
    /// component makes the records unequal (even to themselves).
    constexpr bool operator==(const Vector4& v) const {
        return x == v.x && y == v.y && z == v.z && w == v.w;
    }
    /// The negation of operator==.
    constexpr bool operator!=(const Vector4& v) const { return !(*this == v); }
};

// Vector part first, scalar part (w) last.
struct Quaternion {
    float x, y, z, w;

    /// Leaves the components uninitialised (`Quaternion q;`); `Quaternion{}` is (0, 0, 0, 0).
    Quaternion() = default;
    /// (x, y, z, w) from its components.
    constexpr Quaternion(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}

    /// Adds v component by component; v may be this record.
    constexpr Quaternion& operator+=(const Quaternion& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    /// Subtracts v component by component; v may be this record.
    constexpr Quaternion& operator-=(const Quaternion& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    /// Multiplies every component by s.
    constexpr Quaternion& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    /// Divides by s through one reciprocal: every component is multiplied by 1/s, which
    /// may differ from a true division by one rounding. s = 0 gives infinite or NaN
    /// components, as IEEE arithmetic does.
    constexpr Quaternion& operator/=(float s) {
        const float k = 1.0f / s;
        x *= k;
        y *= k;
        z *= k;
        w *= k;
        return *this;
    }

    /// (-x, -y, -z, -w): the same rotation, with every sign flipped.
    constexpr Quaternion operator-() const { return Quaternion(-x, -y, -z, -w); }
    /// The component-wise sum.
    constexpr Quaternion operator+(const Quaternion& v) const {
        return Quaternion(x + v.x, y + v.y, z + v.z, w + v.w);
    }
    /// The component-wise difference, this minus v.
    constexpr Quaternion operator-(const Quaternion& v) const {
        return Quaternion(x - v.x, y - v.y, z - v.z, w - v.w);
    }
    /// Every component multiplied by s (the product of two quaternions, a rotation
    /// followed by another, is the operator* declared with QuaternionMultiply).
    constexpr Quaternion operator*(float s) const { return Quaternion(x * s, y * s, z * s, w * s); }
    /// Every component multiplied by the one reciprocal 1/s (see operator/=).
    constexpr Quaternion operator/(float s) const {
        const float k = 1.0f / s;
        return Quaternion(x * k, y * k, z * k, w * k);
    }
    /// s times every component, as v * s.
    friend constexpr Quaternion operator*(float s, const Quaternion& v) { return v * s; }

    /// True when every component compares equal as a float: -0 equals +0, and a NaN
    /// component makes the records unequal (even to themselves).
    constexpr bool operator==(const Quaternion& v) const {
        return x == v.x && y == v.y && z == v.z && w == v.w;
    }
    /// The negation of operator==.
    constexpr bool operator!=(const Quaternion& v) const { return !(*this == v); }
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

struct Color {
    float r, g, b, a;

    /// Leaves the components uninitialised (`Color c;`); `Color{}` is (0, 0, 0, 0).
    Color() = default;
    /// (r, g, b, a) from its components.
    constexpr Color(float rValue, float gValue, float bValue, float aValue)
        : r(rValue), g(gValue), b(bValue), a(aValue) {}

    /// Adds v component by component; v may be this record.
    constexpr Color& operator+=(const Color& v) {
        r += v.r;
        g += v.g;
        b += v.b;
        a += v.a;
        return *this;
    }
    /// Subtracts v component by component; v may be this record.
    constexpr Color& operator-=(const Color& v) {
        r -= v.r;
        g -= v.g;
        b -= v.b;
        a -= v.a;
        return *this;
    }
    /// Multiplies every component (alpha included) by s.
    constexpr Color& operator*=(float s) {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }
    /// Divides by s through one reciprocal: every component is multiplied by 1/s, which
    /// may differ from a true division by one rounding. s = 0 gives infinite or NaN
    /// components, as IEEE arithmetic does.
    constexpr Color& operator/=(float s) {
        const float k = 1.0f / s;
        r *= k;
        g *= k;
        b *= k;
        a *= k;
        return *this;
    }

    /// (-r, -g, -b, -a), alpha included; ColorNegative gives 1 - r, 1 - g, 1 - b instead.
    constexpr Color operator-() const { return Color(-r, -g, -b, -a); }
    /// The component-wise sum.
    constexpr Color operator+(const Color& v) const {
        return Color(r + v.r, g + v.g, b + v.b, a + v.a);
    }
    /// The component-wise difference, this minus v.
    constexpr Color operator-(const Color& v) const {
        return Color(r - v.r, g - v.g, b - v.b, a - v.a);
    }
    /// Every component (alpha included) multiplied by s.
    constexpr Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
    /// Every component multiplied by the one reciprocal 1/s (see operator/=).
    constexpr Color operator/(float s) const {
        const float k = 1.0f / s;
        return Color(r * k, g * k, b * k, a * k);
    }
    /// s times every component, as v * s.
    friend constexpr Color operator*(float s, const Color& v) { return v * s; }

    /// True when every component compares equal as a float: -0 equals +0, and a NaN
    /// component makes the records unequal (even to themselves).
    constexpr bool operator==(const Color& v) const {
        return r == v.r && g == v.g && b == v.b && a == v.a;
    }
    /// The negation of operator==.
    constexpr bool operator!=(const Color& v) const { return !(*this == v); }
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

// The records stay plain data: copyable with memcpy, shareable with buffers of
// floats, and left uninitialised by a default declaration.
static_assert(std::is_trivial_v<v3id::Vector2> && std::is_standard_layout_v<v3id::Vector2>);
static_assert(std::is_trivial_v<v3id::Vector3> && std::is_standard_layout_v<v3id::Vector3>);
static_assert(std::is_trivial_v<v3id::Vector4> && std::is_standard_layout_v<v3id::Vector4>);
static_assert(std::is_trivial_v<v3id::Quaternion> && std::is_standard_layout_v<v3id::Quaternion>);
static_assert(std::is_trivial_v<v3id::Plane> && std::is_standard_layout_v<v3id::Plane>);
static_assert(std::is_trivial_v<v3id::Color> && std::is_standard_layout_v<v3id::Color>);
static_assert(std::is_trivial_v<v3id::Matrix> && std::is_standard_layout_v<v3id::Matrix>);
static_assert(std::is_trivial_v<v3id::D3DVIEWPORT9> && std::is_standard_layout_v<v3id::D3DVIEWPORT9>);
