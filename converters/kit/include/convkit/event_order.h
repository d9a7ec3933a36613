#pragma once
// The plug-in side's order of records: tick, then marker, tempo, other, note, end.
#include "songmodel/event_record.h"

namespace qv::conv {

using qv::EventRecord;

// 0 phrase marker, 1 tempo, 2 any other non-note record, 3 note, 4 end record.
int EventClass(const EventRecord& r);
// Negative, 0 or positive like a qsort comparator.
int CompareEvents(const EventRecord& a, const EventRecord& b);
inline bool EventLess(const EventRecord& a, const EventRecord& b) { return CompareEvents(a, b) < 0; }

}  // namespace qv::conv
