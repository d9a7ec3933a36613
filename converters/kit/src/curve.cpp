/*
 * Tells whether any of the first count points differs from neutral.
 */
#include "convkit/curve.h"

namespace qv::conv {

bool Curve::Differs() const {
    for (int i = 0; i < count; ++i)
        if (points[i] != neutral) return true;
    return false;
}

}  // namespace qv::conv
