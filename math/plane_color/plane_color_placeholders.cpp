// Placeholders until the portable forms of this folder are written.
#include <cstdlib>

#include "math/runtime/dispatch.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id::portable {

// Every plane operation here keeps its declared signature but only calls std::abort, so any call
// ends the process without reading an input or writing out; abort never returns, so no return
// value is needed.
Plane* PlaneFromPointNormal(Plane * out, const Vector3* point, const Vector3* normal) { std::abort(); }
Plane* PlaneFromPoints(Plane * out, const Vector3* p1, const Vector3* p2, const Vector3* p3) { std::abort(); }
Plane* PlaneNormalize(Plane * out, const Plane* p) { std::abort(); }
Vector3* PlaneIntersectLine(Vector3 * out, const Plane* p, const Vector3* lineStart, const Vector3* lineEnd) { std::abort(); }
Plane* PlaneTransform(Plane * out, const Plane* p, const Matrix* m) { std::abort(); }
// The strides, m and n are ignored as well; a count of zero still aborts.
Plane* PlaneTransformArray(Plane * out, uint32_t outStride, const Plane* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }

}  // namespace v3id::portable
