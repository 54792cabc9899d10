// Camera matrices: look-at views and the perspective and orthographic
// projections, left-handed (looking along +z) and right-handed (looking along
// -z). All projections map view depth zn to 0 and zf to 1.
//
// These are plain functions with one implementation. Only the look-at
// builders use a dispatched operation (Vec3Normalize), so only they can
// initialise the dispatch table; the projections never touch it.
//
// Nothing is validated: a degenerate volume (w = 0, zn = zf, l = r, ...)
// gives the infinities and NaNs of ordinary arithmetic. Each element is
// formed in double and rounded to float when stored, except where a value is
// rounded on purpose (noted where it happens).
#include <cmath>

#include "v3id/v3id.h"

namespace v3id {
namespace {

enum class Hand { kLeft, kRight };

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {static_cast<float>(double(a.y) * b.z - double(a.z) * b.y),
            static_cast<float>(double(a.z) * b.x - double(a.x) * b.z),
            static_cast<float>(double(a.x) * b.y - double(a.y) * b.x)};
}

float NegatedDot(const Vector3& a, const Vector3& b) {
    return static_cast<float>(-(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z));
}

Matrix* LookAt(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up, Hand hand) {
    const Vector3& e = *eye;
    Vector3 z = hand == Hand::kLeft ? Vector3{at->x - e.x, at->y - e.y, at->z - e.z}
                                    : Vector3{e.x - at->x, e.y - at->y, e.z - at->z};
    v3id::Vec3Normalize(&z, &z);
    Vector3 x = Cross(*up, z);
    v3id::Vec3Normalize(&x, &x);
    const Vector3 y = Cross(z, x);

    *out = Matrix{{{x.x, y.x, z.x, 0.0f},
                   {x.y, y.y, z.y, 0.0f},
                   {x.z, y.z, z.z, 0.0f},
                   {NegatedDot(x, e), NegatedDot(y, e), NegatedDot(z, e), 1.0f}}};
    return out;
}

// The perspective matrix from its scales, its centre offsets (m[2][0],
// m[2][1]) and the depth range.
Matrix* Perspective(Matrix* out, double xScale, double yScale, double xOffset, double yOffset,
                    float zn, float zf, Hand hand) {
    // The depth factor is rounded where it is stored into m[2][2]; m[3][2] is
    // formed from the unrounded factor.
    const double depth =
        hand == Hand::kLeft ? double(zf) / (double(zf) - zn) : double(zf) / (double(zn) - zf);
    const double znD = double(zn) * depth;
    const float sign = hand == Hand::kLeft ? 1.0f : -1.0f;
    *out = Matrix{{{static_cast<float>(xScale), 0.0f, 0.0f, 0.0f},
                   {0.0f, static_cast<float>(yScale), 0.0f, 0.0f},
                   {static_cast<float>(xOffset), static_cast<float>(yOffset),
                    static_cast<float>(depth), sign},
                   {0.0f, 0.0f, static_cast<float>(hand == Hand::kLeft ? -znD : znD), 0.0f}}};
    return out;
}

Matrix* PerspectiveFov(Matrix* out, float fovy, float aspect, float zn, float zf, Hand hand) {
    const float half = fovy * 0.5f;
    const float s = static_cast<float>(std::sin(double(half)));
    const float c = static_cast<float>(std::cos(double(half)));
    const double yScale = double(c) / double(s);
    return Perspective(out, yScale / aspect, yScale, 0.0, 0.0, zn, zf, hand);
}

Matrix* PerspectiveOffCenter(Matrix* out, float l, float r, float b, float t, float zn, float zf,
                             Hand hand) {
    const double invWidth = 1.0 / (double(r) - l);
    const double invHeight = 1.0 / (double(t) - b);
    const double twoZn = 2.0 * double(zn);
    // LH: -(l + r)/(r - l); RH: +(l + r)/(r - l), and likewise for y.
    const double offsetSign = hand == Hand::kLeft ? -1.0 : 1.0;
    return Perspective(out, twoZn * invWidth, twoZn * invHeight,
                       offsetSign * (double(l) + r) * invWidth,
                       offsetSign * (double(t) + b) * invHeight, zn, zf, hand);
}

// The orthographic matrix from its scales, its offsets (row 4) and the depth
// range.
Matrix* Ortho(Matrix* out, double xScale, double yScale, double xOffset, double yOffset, float zn,
              float zf, Hand hand) {
    const double depth = hand == Hand::kLeft ? 1.0 / (double(zf) - zn) : 1.0 / (double(zn) - zf);
    const double znD = double(zn) * depth;
    *out = Matrix{{{static_cast<float>(xScale), 0.0f, 0.0f, 0.0f},
                   {0.0f, static_cast<float>(yScale), 0.0f, 0.0f},
                   {0.0f, 0.0f, static_cast<float>(depth), 0.0f},
                   {static_cast<float>(xOffset), static_cast<float>(yOffset),
                    static_cast<float>(hand == Hand::kLeft ? -znD : znD), 1.0f}}};
    return out;
}

Matrix* OrthoOffCenter(Matrix* out, float l, float r, float b, float t, float zn, float zf,
                       Hand hand) {
    const double invWidth = 1.0 / (double(r) - l);
    // This reciprocal, unlike the other, is rounded to float before use.
    const double invHeight = static_cast<float>(1.0 / (double(t) - b));
    return Ortho(out, 2.0 * invWidth, 2.0 * invHeight, -(double(l) + r) * invWidth,
                 -(double(t) + b) * invHeight, zn, zf, hand);
}

}  // namespace

// The view from eye towards at with up as the rough up direction, looking
// along +z. With eye = at or up along the line of sight the affected axes
// come out zero. Normalises through the public Vec3Normalize, so the first
// call initialises the dispatch table.
Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) {
    return LookAt(out, eye, at, up, Hand::kLeft);
}

// As MatrixLookAtLH, looking along -z.
Matrix* MatrixLookAtRH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) {
    return LookAt(out, eye, at, up, Hand::kRight);
}

// w and h: the size of the view volume at the near plane.
Matrix* MatrixPerspectiveLH(Matrix* out, float w, float h, float zn, float zf) {
    return Perspective(out, 2.0 * double(zn) / w, 2.0 * double(zn) / h, 0.0, 0.0, zn, zf,
                       Hand::kLeft);
}

Matrix* MatrixPerspectiveRH(Matrix* out, float w, float h, float zn, float zf) {
    return Perspective(out, 2.0 * double(zn) / w, 2.0 * double(zn) / h, 0.0, 0.0, zn, zf,
                       Hand::kRight);
}

// fovy: the vertical field of view in radians; aspect: width / height.
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovy, float aspect, float zn, float zf) {
    return PerspectiveFov(out, fovy, aspect, zn, zf, Hand::kLeft);
}

Matrix* MatrixPerspectiveFovRH(Matrix* out, float fovy, float aspect, float zn, float zf) {
    return PerspectiveFov(out, fovy, aspect, zn, zf, Hand::kRight);
}

// l, r, b, t: the extent of the view volume at the near plane.
Matrix* MatrixPerspectiveOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn,
                                     float zf) {
    return PerspectiveOffCenter(out, l, r, b, t, zn, zf, Hand::kLeft);
}

Matrix* MatrixPerspectiveOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn,
                                     float zf) {
    return PerspectiveOffCenter(out, l, r, b, t, zn, zf, Hand::kRight);
}

Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf) {
    return Ortho(out, 2.0 / w, 2.0 / h, 0.0, 0.0, zn, zf, Hand::kLeft);
}

Matrix* MatrixOrthoRH(Matrix* out, float w, float h, float zn, float zf) {
    return Ortho(out, 2.0 / w, 2.0 / h, 0.0, 0.0, zn, zf, Hand::kRight);
}

Matrix* MatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn,
                               float zf) {
    return OrthoOffCenter(out, l, r, b, t, zn, zf, Hand::kLeft);
}

Matrix* MatrixOrthoOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn,
                               float zf) {
    return OrthoOffCenter(out, l, r, b, t, zn, zf, Hand::kRight);
}

}  // namespace v3id
