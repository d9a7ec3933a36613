#include "convkit/pitch_bend.h"

#include "songmodel/wheel_codec.h"

namespace qv::conv {

// Clamped to the 9-bit range first, so a rewritten bend keeps only the top nine bits: 255 gives
// 0x60 0x7F, not the raw maximum.
void WriteBend(qv::EventRecord& r, int v) { EncodeWheel9(r, v < -256 ? -256 : (v > 255 ? 255 : v)); }

}  // namespace qv::conv
