// A camera that projects world-space points to pixels of a 640 x 480
// viewport, and back.
//
// The camera sits 10 units in front of the origin (at z = -10) and looks
// along +z, the left-handed convention: +x is to the right on the screen,
// +y up. The view matrix comes from MatrixLookAtLH, the projection from
// MatrixPerspectiveFovLH (depth 0 at the near plane, 1 at the far plane),
// and Vec3ProjectArray does world -> view -> projection -> viewport for a
// whole array in one call. Vec3UnprojectArray takes the pixels back to the
// world.
//
// The program checks every pixel against the camera's equations written out
// by hand, and the round trip, and exits with 1 if anything is off.
#include <cmath>
#include <cstdio>

#include <v3id/v3id.h>

using namespace v3id;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kFieldOfView = kPi / 4;  // vertical, in radians
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
constexpr float kEyeDistance = 10.0f;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

// Where a world point must land, computed in double from the camera's
// definition: the view is a translation by +10 along z; the projection
// divides by the view depth and scales by the cotangent of half the field of
// view; the viewport maps [-1, 1] to pixels with y pointing down.
Vector3 ExpectedPixel(const Vector3& p) {
    const double depth = double(p.z) + kEyeDistance;  // view-space z
    const double ys = 1.0 / std::tan(kFieldOfView / 2.0);
    const double xs = ys / (double(kWidth) / kHeight);
    const double ndcX = p.x * xs / depth;
    const double ndcY = p.y * ys / depth;
    const double ndcZ = (double(kFar) / (kFar - kNear)) * (depth - kNear) / depth;
    return {float((ndcX + 1) * 0.5 * kWidth), float((1 - ndcY) * 0.5 * kHeight), float(ndcZ)};
}

bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

int main() {
    // The camera.
    const Vector3 eye = {0.0f, 0.0f, -kEyeDistance};
    const Vector3 target = {0.0f, 0.0f, 0.0f};
    const Vector3 up = {0.0f, 1.0f, 0.0f};
    Matrix view, projection, world;
    MatrixLookAtLH(&view, &eye, &target, &up);
    MatrixPerspectiveFovLH(&projection, kFieldOfView, float(kWidth) / float(kHeight), kNear, kFar);
    MatrixIdentity(&world);  // the points are given in world space already

    // X, Y, Width, Height, MinZ, MaxZ.
    const D3DVIEWPORT9 viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};

    // The corners of a unit cube around the origin, and two points on the
    // line of sight: the target and a point on the near plane.
    const Vector3 points[] = {
        {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1},
        {1, -1, 1},   {-1, 1, 1},  {1, 1, 1},   {0, 0, 0},  {0, 0, kNear - kEyeDistance},
    };
    constexpr uint32_t kCount = sizeof points / sizeof points[0];

    // One call for the whole array. The strides are in bytes, so the same
    // call could read positions out of an interleaved vertex buffer.
    Vector3 pixels[kCount];
    Vec3ProjectArray(pixels, sizeof(Vector3), points, sizeof(Vector3), &viewport, &projection,
                     &view, &world, kCount);

    // And back: pixel x, y and depth to world space.
    Vector3 back[kCount];
    Vec3UnprojectArray(back, sizeof(Vector3), pixels, sizeof(Vector3), &viewport, &projection,
                       &view, &world, kCount);

    int failures = 0;
    std::printf("world point             ->  pixel x   pixel y    depth\n");
    for (uint32_t i = 0; i < kCount; ++i) {
        const Vector3& p = points[i];
        const Vector3& s = pixels[i];
        std::printf("(%5.1f, %5.1f, %5.1f)   ->  %7.2f   %7.2f   %.5f\n", p.x, p.y, p.z, s.x, s.y,
                    s.z);

        // Pixels within a hundredth, depth within single-precision noise.
        const Vector3 e = ExpectedPixel(p);
        if (!Near(s.x, e.x, 0.01f) || !Near(s.y, e.y, 0.01f) || !Near(s.z, e.z, 1e-5f)) {
            std::printf("  expected (%.2f, %.2f, %.5f)\n", e.x, e.y, e.z);
            ++failures;
        }
        if (!Near(back[i].x, p.x, 1e-3f) || !Near(back[i].y, p.y, 1e-3f) ||
            !Near(back[i].z, p.z, 1e-3f)) {
            std::printf("  unprojected to (%g, %g, %g)\n", back[i].x, back[i].y, back[i].z);
            ++failures;
        }
    }

    // The single-point form gives the same pixel as the array form.
    Vector3 single;
    Vec3Project(&single, &points[7], &viewport, &projection, &view, &world);
    if (!Near(single.x, pixels[7].x, 0.01f) || !Near(single.y, pixels[7].y, 0.01f)) ++failures;

    // What a reader should see in the table: the target in the centre of the
    // screen, the near-plane point at depth 0, the nearer face of the cube
    // larger than the farther one, +x to the right and +y up.
    const bool centred =
        Near(pixels[8].x, kWidth / 2.0f, 0.01f) && Near(pixels[8].y, kHeight / 2.0f, 0.01f);
    const bool nearPlaneAtZero = Near(pixels[9].z, 0.0f, 1e-6f);
    const bool nearerIsLarger = (pixels[1].x - pixels[0].x) > (pixels[5].x - pixels[4].x);
    const bool axesOnScreen = pixels[1].x > pixels[0].x && pixels[2].y < pixels[0].y;
    if (!centred || !nearPlaneAtZero || !nearerIsLarger || !axesOnScreen) ++failures;

    std::printf("%s\n", failures == 0 ? "all projections as expected" : "WRONG RESULTS");
    return failures == 0 ? 0 : 1;
}
