#pragma once
// A range of values as the dialogs and the style host show it: "40...120", or "40" alone.
#include <string>

namespace qv {

std::string FormatRange(int a, int b);

}  // namespace qv
