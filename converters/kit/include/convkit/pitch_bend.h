#pragma once
// The 9-bit bend form the converters work in: -256..255, 0 the centre.
#include "songmodel/event_record.h"

namespace qv::conv {

int ReadBend(const qv::EventRecord& r);
void WriteBend(qv::EventRecord& r, int v);

}  // namespace qv::conv
