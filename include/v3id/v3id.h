/// \file
/// \brief Everything of the library in one include.
///
/// One header per subsystem, each self-contained:
///  - types.h: the records (Vector2/3/4, Quaternion, Plane, Color, Matrix,
///    Half, D3DVIEWPORT9);
///  - dispatch.h: the dispatch table, the processor families, thread safety;
///  - matrix.h, vector.h, half.h, quaternion.h, plane.h, color.h, pipeline.h:
///    the operations;
///  - version.h: the version macros.
///
/// Conventions of every operation: the output record comes first and is
/// returned; inputs are pointers to const records, scalars are floats, counts
/// and strides are uint32_t (strides in bytes); angles are in radians; points
/// are row vectors (v * M). No operation allocates (only the first dispatched
/// call in a process checks the global allocator once, with two zero-byte
/// requests), none throws, and none reports an error other than through its
/// documented result (a null pointer, a zero record or NaN).
#pragma once

#include "color.h"
#include "dispatch.h"
#include "half.h"
#include "matrix.h"
#include "pipeline.h"
#include "plane.h"
#include "quaternion.h"
#include "types.h"
#include "vector.h"
#include "version.h"

/// The library's namespace: every record, constant and operation.
namespace v3id {}
