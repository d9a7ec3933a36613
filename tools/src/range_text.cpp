/*
 * Renders a range as one number when both ends match, otherwise as a...b.
 */
#include "tools/range_text.h"

namespace qv {

std::string FormatRange(int a, int b) {
    return a == b ? std::to_string(a) : std::to_string(a) + "..." + std::to_string(b);
}

}  // namespace qv
