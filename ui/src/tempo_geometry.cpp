/*
 * Hit tests the tempo buttons below the caption, and gives factor labels, using the default label
 * for an index out of range.
 */
#include "ui/tempo_geometry.h"

namespace qv {

int TempoHitTest(int x, int y, int height) {
    if (y < kTempoCaptionHeight || y >= height || x < 0 || x >= kTempoControlWidth) return -1;
    return x / kTempoButtonWidth;
}

const char* TempoFactorText(int index) {
    static const char* const kTexts[kTempoCount] = {"0.5", "0.75", "1.0", "1.5", "2.0"};
    return index >= 0 && index < kTempoCount ? kTexts[index] : kTexts[kDefaultTempoIndex];
}

}  // namespace qv
