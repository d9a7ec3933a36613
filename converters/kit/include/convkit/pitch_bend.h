#pragma once
// The 9-bit bend form the converters work in: -256..255, 0 the centre.
#include "songmodel/event_record.h"
#include "songmodel/wheel_codec.h"

namespace qv::conv {

// Inline: the walks read the bend of every pitch-wheel record they pass.
inline int ReadBend(const qv::EventRecord& r) { return qv::DecodeWheel9(r); }
void WriteBend(qv::EventRecord& r, int v);

}  // namespace qv::conv
