// Placeholders until the portable forms of this folder are written.
#include <cstdlib>

#include "math/runtime/dispatch.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id::portable {

// Each function here ends the process through std::abort on every call: none reads its arguments,
// writes through out or returns, so a caller that reaches one gets neither a matrix nor a null
// result.
Matrix* MatrixMultiply(Matrix * out, const Matrix* a, const Matrix* b) { std::abort(); }
Matrix* MatrixMultiplyTranspose(Matrix * out, const Matrix* a, const Matrix* b) { std::abort(); }
float MatrixDeterminant(const Matrix* m) { std::abort(); }
// The determinant pointer is not written, even when non-null, because the body aborts before
// anything else happens.
Matrix* MatrixInverse(Matrix * out, float* determinant, const Matrix* m) { std::abort(); }
Matrix* MatrixTranslation(Matrix * out, float x, float y, float z) { std::abort(); }
Matrix* MatrixShadow(Matrix * out, const Vector4* light, const Plane* plane) { std::abort(); }
Matrix* MatrixReflect(Matrix * out, const Plane* plane) { std::abort(); }
Matrix* MatrixRotationX(Matrix * out, float angle) { std::abort(); }
Matrix* MatrixRotationY(Matrix * out, float angle) { std::abort(); }
Matrix* MatrixRotationZ(Matrix * out, float angle) { std::abort(); }
Matrix* MatrixScaling(Matrix * out, float sx, float sy, float sz) { std::abort(); }
// The call aborts even when out is m; nothing is transposed in place.
Matrix* MatrixTranspose(Matrix * out, const Matrix* m) { std::abort(); }
Matrix* MatrixRotationQuaternion(Matrix * out, const Quaternion* q) { std::abort(); }
// Every pointer argument is ignored, null or not: the call aborts before any optional part is
// looked at.
Matrix* MatrixTransformation(Matrix * out, const Vector3* scalingCenter, const Quaternion* scalingRotation, const Vector3* scaling, const Vector3* rotationCenter, const Quaternion* rotation, const Vector3* translation) { std::abort(); }
Matrix* MatrixRotationYawPitchRoll(Matrix * out, float yaw, float pitch, float roll) { std::abort(); }
Matrix* MatrixAffineTransformation(Matrix * out, float scaling, const Vector3* rotationCenter, const Quaternion* rotation, const Vector3* translation) { std::abort(); }
Matrix* MatrixRotationAxis(Matrix * out, const Vector3* axis, float angle) { std::abort(); }
Matrix* MatrixTransformation2D(Matrix * out, const Vector2* scalingCenter, float scalingRotation, const Vector2* scaling, const Vector2* rotationCenter, float rotation, const Vector2* translation) { std::abort(); }
// The float scaling and rotation are ignored too, so an angle of exactly 0 aborts just like any
// other.
Matrix* MatrixAffineTransformation2D(Matrix * out, float scaling, const Vector2* rotationCenter, float rotation, const Vector2* translation) { std::abort(); }

}  // namespace v3id::portable
