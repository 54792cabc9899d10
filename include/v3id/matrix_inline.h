// Inline helpers on matrices. Plain inline code, never dispatched.
#pragma once

#include "types.h"

namespace v3id {

/// True when m is exactly the identity: 1 on the diagonal and 0 (of either sign) elsewhere.
/// A matrix that is merely close to it does not count, nor one holding a NaN.
constexpr bool MatrixIsIdentity(const Matrix* m) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (m->m[row][column] != (row == column ? 1.0f : 0.0f)) return false;
    return true;
}

}  // namespace v3id
