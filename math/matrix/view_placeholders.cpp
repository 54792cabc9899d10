// Placeholders until the view and projection builders are written.
#include <cstdlib>

#include "math/v3id.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id {
// Each builder here in namespace v3id calls std::abort, so the process ends at the call; eye, at
// and up are not dereferenced and out is never written.
Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) { std::abort(); }
Matrix* MatrixLookAtRH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) { std::abort(); }
// The size and depth arguments are not read, so a degenerate volume such as zn equal to zf aborts
// like any other.
Matrix* MatrixPerspectiveLH(Matrix* out, float w, float h, float zn, float zf) { std::abort(); }
Matrix* MatrixPerspectiveRH(Matrix* out, float w, float h, float zn, float zf) { std::abort(); }
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovy, float aspect, float zn, float zf) { std::abort(); }
Matrix* MatrixPerspectiveFovRH(Matrix* out, float fovy, float aspect, float zn, float zf) { std::abort(); }
Matrix* MatrixPerspectiveOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn, float zf) { std::abort(); }
Matrix* MatrixPerspectiveOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn, float zf) { std::abort(); }
// The orthographic forms abort the same way and return no matrix.
Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf) { std::abort(); }
Matrix* MatrixOrthoRH(Matrix* out, float w, float h, float zn, float zf) { std::abort(); }
Matrix* MatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn, float zf) { std::abort(); }
Matrix* MatrixOrthoOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn, float zf) { std::abort(); }
}  // namespace v3id
