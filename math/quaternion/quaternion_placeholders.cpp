// Placeholders until the portable forms of this folder are written.
#include <cstdlib>

#include "math/runtime/dispatch.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id::portable {

// Every quaternion operation here keeps its declared signature and only calls std::abort, so a
// call ends the process at once, without returning. No input is read and no output is written,
// whether or not out aliases an input. The unused-parameter warning is switched off for the whole
// file because no body reads its arguments.
Quaternion* QuaternionMultiply(Quaternion * out, const Quaternion* q1, const Quaternion* q2) { std::abort(); }
Quaternion* QuaternionNormalize(Quaternion * out, const Quaternion* q) { std::abort(); }
// Aborts whether or not axis and angle are null.
void QuaternionToAxisAngle(const Quaternion* q, Vector3* axis, float* angle) { std::abort(); }
Quaternion* QuaternionRotationMatrix(Quaternion * out, const Matrix* m) { std::abort(); }
Quaternion* QuaternionRotationYawPitchRoll(Quaternion * out, float yaw, float pitch, float roll) { std::abort(); }
Quaternion* QuaternionRotationAxis(Quaternion * out, const Vector3* axis, float angle) { std::abort(); }
// The value of t makes no difference; every t aborts, including NaN.
Quaternion* QuaternionSlerp(Quaternion * out, const Quaternion* a, const Quaternion* b, float t) { std::abort(); }
Quaternion* QuaternionBaryCentric(Quaternion * out, const Quaternion* q1, const Quaternion* q2, const Quaternion* q3, float f, float g) { std::abort(); }
Quaternion* QuaternionSquad(Quaternion * out, const Quaternion* q1, const Quaternion* a, const Quaternion* b, const Quaternion* c, float t) { std::abort(); }
Quaternion* QuaternionInverse(Quaternion * out, const Quaternion* q) { std::abort(); }
// None of aOut, bOut or cOut is written before the process ends.
void QuaternionSquadSetup(Quaternion * aOut, Quaternion * bOut, Quaternion * cOut, const Quaternion* q0, const Quaternion* q1, const Quaternion* q2, const Quaternion* q3) { std::abort(); }
Quaternion* QuaternionLn(Quaternion * out, const Quaternion* q) { std::abort(); }
Quaternion* QuaternionExp(Quaternion * out, const Quaternion* q) { std::abort(); }

}  // namespace v3id::portable
