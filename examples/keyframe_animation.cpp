// Keyframe animation of an orientation: five keys, played back with
// QuaternionSlerp (constant speed along each segment, but a kink at every
// key) and with QuaternionSquad (a smooth curve through the same keys).
//
// For the segment from key i to key i + 1, QuaternionSquadSetup takes the
// keys i - 1, i, i + 1 and i + 2 and answers the three control points that
// QuaternionSquad needs; the ends of the track repeat their key.
//
// The program checks that both curves pass through every key, stay unit
// quaternions, and that squad turns through each inner key without the jump
// in angular velocity that slerp has there. It exits with 1 if not.
#include <cmath>
#include <cstdio>

#include <v3id/v3id.h>

using namespace v3id;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180;

// Yaw, pitch and roll in degrees, one key per second.
struct Key {
    float yaw, pitch, roll;
};
constexpr Key kKeys[] = {{0, 0, 0}, {90, 0, 0}, {90, 45, 0}, {180, 45, 30}, {270, 0, 0}};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

Quaternion keys[kKeyCount];

const Quaternion& KeyAt(int i) { return keys[i < 0 ? 0 : (i >= kKeyCount ? kKeyCount - 1 : i)]; }

float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The orientation at `time` seconds (0 to kKeyCount - 1).
Quaternion Slerped(float time) {
    const int i = time >= kKeyCount - 1 ? kKeyCount - 2 : int(time);
    Quaternion q;
    QuaternionSlerp(&q, &KeyAt(i), &KeyAt(i + 1), time - float(i));
    return q;
}

Quaternion Squadded(float time) {
    const int i = time >= kKeyCount - 1 ? kKeyCount - 2 : int(time);
    Quaternion a, b, c;
    QuaternionSquadSetup(&a, &b, &c, &KeyAt(i - 1), &KeyAt(i), &KeyAt(i + 1), &KeyAt(i + 2));
    Quaternion q;
    QuaternionSquad(&q, &KeyAt(i), &a, &b, &c, time - float(i));
    return q;
}

// The angle between two orientations, in radians. q and -q are the same
// orientation, so b is taken on a's side first; the angle comes from the
// chord |a - b| = 2 sin(angle / 4), which stays accurate for small angles.
double AngleBetween(const Quaternion& a, const Quaternion& b) {
    const double sign = Dot(a, b) < 0 ? -1 : 1;
    const double dx = a.x - sign * b.x, dy = a.y - sign * b.y, dz = a.z - sign * b.z,
                 dw = a.w - sign * b.w;
    const double chord = std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
    return 4 * std::asin(chord / 2 > 1 ? 1 : chord / 2);
}

// How abruptly the angular velocity changes at `time` (radians per second):
// the difference between the rate of turn just after and just before, from
// the second difference of the curve over a small step h. A curve whose
// velocity is continuous gives a value of order h; a kink gives the size of
// its jump.
double VelocityJump(Quaternion (*curve)(float), float time) {
    const float h = 1.0f / 1024;
    const Quaternion before = curve(time - h), at = curve(time), after = curve(time + h);
    const double sb = Dot(at, before) < 0 ? -1 : 1, sa = Dot(at, after) < 0 ? -1 : 1;
    const double d[4] = {
        sa * after.x - 2.0 * at.x + sb * before.x, sa * after.y - 2.0 * at.y + sb * before.y,
        sa * after.z - 2.0 * at.z + sb * before.z, sa * after.w - 2.0 * at.w + sb * before.w};
    // A unit quaternion moves at half the angular velocity.
    return 2 * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]) / h;
}

}  // namespace

int main() {
    for (int i = 0; i < kKeyCount; ++i)
        QuaternionRotationYawPitchRoll(&keys[i], kKeys[i].yaw * kDegrees, kKeys[i].pitch * kDegrees,
                                       kKeys[i].roll * kDegrees);

    int failures = 0;

    // Both curves pass through every key (the same orientation: q or -q).
    for (int i = 0; i < kKeyCount; ++i) {
        const float time = float(i);
        if (AngleBetween(Slerped(time), keys[i]) > 1e-5) ++failures;
        if (AngleBetween(Squadded(time), keys[i]) > 1e-5) ++failures;
    }

    // Play back at 8 frames per second: where the nose of a model (its +z
    // axis) points, and how far squad strays from slerp.
    std::printf(" time   nose direction (squad)   squad vs slerp\n");
    for (int frame = 0; frame <= 8 * (kKeyCount - 1); ++frame) {
        const float time = float(frame) / 8;
        const Quaternion s = Slerped(time), q = Squadded(time);
        // Both are unit quaternions (slerp of unit keys stays on the sphere).
        if (std::fabs(Dot(s, s) - 1) > 1e-4f || std::fabs(Dot(q, q) - 1) > 1e-4f) ++failures;

        Matrix rotation;
        MatrixRotationQuaternion(&rotation, &q);
        const Vector3 forward = {0, 0, 1};
        Vector3 nose;
        Vec3TransformNormal(&nose, &forward, &rotation);
        if (frame % 2 == 0)
            std::printf("%5.2f   (%6.3f, %6.3f, %6.3f)   %6.2f degrees\n", time, nose.x, nose.y,
                        nose.z, AngleBetween(s, q) / kDegrees);
    }

    // At each inner key slerp changes its angular velocity abruptly; squad
    // does not (up to the finite step used to measure it).
    std::printf("\nchange of angular velocity across each inner key (radians per second)\n");
    for (int i = 1; i < kKeyCount - 1; ++i) {
        const double slerpJump = VelocityJump(Slerped, float(i));
        const double squadJump = VelocityJump(Squadded, float(i));
        std::printf("key %d: slerp %6.3f   squad %6.3f\n", i, slerpJump, squadJump);
        if (!(squadJump < 0.1 * slerpJump)) ++failures;
    }

    std::printf("%s\n", failures == 0 ? "animation as expected" : "WRONG RESULTS");
    return failures == 0 ? 0 : 1;
}
