#include "convkit/event_order.h"

namespace qv::conv {

int EventClass(const EventRecord& r) {
    if (r.IsNote()) return 3;
    if (!r.IsSpecial()) return 2;  // a channel message never counts as a special, whatever byte 4
    switch (r.b[4]) {
        case kSpecialMarker: return 0;
        case kSpecialTempo: return 1;
        case kSpecialEnd: return 4;
        default: return 2;
    }
}

int CompareEvents(const EventRecord& a, const EventRecord& b) {
    uint32_t ta = a.Time(), tb = b.Time();
    if (ta != tb) return ta < tb ? -1 : 1;
    int ca = EventClass(a), cb = EventClass(b);
    return ca == cb ? 0 : (ca < cb ? -1 : 1);
}

}  // namespace qv::conv
