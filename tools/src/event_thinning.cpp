#include "tools/event_thinning.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "songmodel/event_record.h"
#include "songmodel/midi_track.h"
#include "songmodel/wheel_codec.h"

namespace qv {

namespace {
enum Kind { kTempo, kExpr, kWheel, kMod, kPan };
constexpr int kFarAway = 10000;
// Tempo records have no channel: they take a slot of their own.
constexpr int kSlots = 17;

int ChannelSlot(const EventRecord& x) { return x.IsTempo() ? 16 : x.Channel(); }

uint64_t BytesOf(const EventRecord& x) {
    uint64_t v = 0;
    std::memcpy(&v, x.b, sizeof v);
    return v;
}

// Which of the records before end are in own: of equal records, the first ones in block order, as
// many as own lists. Empty when there was no memory for it.
// Only records of the kinds s thins are looked for. Each thread holds this beside its track, so
// beside own it keeps only a count per run of equal entries, not a sorted list of the block.
std::vector<bool> OwnRecords(const EventRecord* r, uint32_t end, uint8_t exprCtrl, const ConvOptimizeSwitch s[5],
                             const std::vector<uint64_t>& own) {
    std::vector<bool> found;
    try {
        // At the first entry of each run of equal entries: how many of the run were matched.
        std::vector<uint32_t> taken(own.size(), 0);
        found.assign(end, false);
        for (uint32_t i = 0; i < end; ++i) {
            const int k = ThinKindOf(r[i], exprCtrl);
            if (k < 0 || !s[k].enable) continue;
            const uint64_t bytes = BytesOf(r[i]);
            const auto o = std::lower_bound(own.begin(), own.end(), bytes);
            if (o == own.end() || *o != bytes) continue;
            const size_t first = size_t(o - own.begin()), at = first + taken[first];
            if (at < own.size() && own[at] == bytes) {
                found[i] = true;
                ++taken[first];
            }
        }
    } catch (const std::bad_alloc&) {
        found.clear();
    }
    return found;
}

// Records of the block, up to the end record and within the used size.
uint32_t RecordsBeforeEnd(const EventRecord* r, uint32_t n) {
    uint32_t end = 0;
    while (end < n && !r[end].IsEnd()) ++end;
    return end;
}
}  // namespace

ThinDigest DigestThinKinds(QvHandle block, int32_t used, uint8_t exprCtrl, bool listOwn) {
    ThinDigest d;
    if (!block || used < 8) return d;
    const auto* r = static_cast<const EventRecord*>(block->data);
    const uint32_t end = RecordsBeforeEnd(r, uint32_t(std::min(size_t(used) / 8, mem::Size(block) / 8)));
    // A whole record per multiply: the chain of one multiply a byte cost more than the walk.
    uint64_t hash[5] = {d.hash[0], d.hash[1], d.hash[2], d.hash[3], d.hash[4]};
    for (uint32_t i = 0; i < end; ++i) {
        const int k = ThinKindOf(r[i], exprCtrl);
        if (k < 0) continue;
        const uint64_t h = (hash[k] ^ BytesOf(r[i])) * 0x9E3779B97F4A7C15ull;
        hash[k] = h ^ (h >> 29);
        ++d.count[k];
    }
    std::copy(std::begin(hash), std::end(hash), d.hash);
    d.ownComplete = listOwn;
    if (!listOwn) return d;
    try {
        // Sized once: a thread holds this list through the whole chain.
        d.own.reserve(size_t(d.count[0]) + d.count[1] + d.count[2] + d.count[3] + d.count[4]);
        for (uint32_t i = 0; i < end; ++i)
            if (ThinKindOf(r[i], exprCtrl) >= 0) d.own.push_back(BytesOf(r[i]));
    } catch (const std::bad_alloc&) {
        d.own.clear();
        d.ownComplete = false;
    }
    return d;
}

void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch s[5],
                const std::vector<uint64_t>* own) {
    bool any = false;
    for (int k = 0; k < 5; ++k) any |= s[k].enable != 0;
    if (!any || !block || *used < 8) return;
    auto* r = static_cast<EventRecord*>(mem::Lock(block));
    const uint32_t n = uint32_t(std::min(size_t(*used) / 8, mem::Size(block) / 8));
    const uint32_t end = RecordsBeforeEnd(r, n);
    // The last record of each kind and channel sets what sounds from there on, past the block's
    // range into the rest of the track; thinning may drop it only where that value sounds anyway.
    std::vector<bool> closes;
    try {
        closes.assign(end, false);
    } catch (const std::bad_alloc&) {
        mem::Unlock(block);
        return;  // thinning is a saving, never a need
    }
    {
        bool seen[5][kSlots] = {};
        for (uint32_t i = end; i-- > 0;) {
            const int k = ThinKindOf(r[i], exprCtrl);
            if (k < 0 || seen[k][ChannelSlot(r[i])]) continue;
            seen[k][ChannelSlot(r[i])] = true;
            closes[i] = true;
        }
    }
    std::vector<bool> untouched;
    if (own && !own->empty()) {
        untouched = OwnRecords(r, end, exprCtrl, s, *own);
        if (untouched.empty()) {
            mem::Unlock(block);
            return;
        }
    }
    int last[5] = {kFarAway, kFarAway, kFarAway, kFarAway, kFarAway};
    int sounding[5][kSlots];
    for (auto& k : sounding) std::fill(std::begin(k), std::end(k), kFarAway);
    auto on = [&](Kind k) { return s[k].enable != 0; };
    auto th = [&](Kind k) { return int(s[k].threshold); };
    bool dropped = false;
    for (uint32_t i = 0; i < end; ++i) {
        EventRecord& x = r[i];
        const int kind = ThinKindOf(x, exprCtrl);
        if (kind < 0 || !on(Kind(kind))) continue;
        const Kind k = Kind(kind);
        int& here = sounding[k][ChannelSlot(x)];
        auto keep = [&](int v) { last[k] = here = v; };
        auto judge = [&](int v, bool drop) {
            if (drop && (!closes[i] || here == v)) {
                x.MarkDeleted();
                dropped = true;
            } else keep(v);
        };
        if (!untouched.empty() && untouched[i]) {
            keep(k == kTempo ? x.Bpm() : k == kWheel ? DecodeWheel9(x) : x.Data2());
            continue;
        }
        switch (k) {
            case kTempo: judge(x.Bpm(), std::abs(x.Bpm() - last[k]) < th(k)); break;
            case kExpr: judge(x.Data2(), std::abs(x.Data2() - last[k]) < th(k)); break;
            case kWheel: {
                const int v = DecodeWheel9(x);
                if (v != 0 && std::abs(v) < th(k)) {
                    if (last[k] == 0) judge(v, true);
                    else if (closes[i]) keep(v);
                    else {
                        EncodeWheel9(x, 0);
                        keep(0);
                    }
                } else if (v != 0) {
                    judge(v, std::abs(v - last[k]) < th(k) || v == last[k]);
                } else {
                    judge(0, last[k] == 0);
                }
                break;
            }
            case kMod: {
                const int v = x.Data2();
                judge(v, (v != 0 && std::abs(v - last[k]) < th(k)) || v == last[k]);
                break;
            }
            case kPan: judge(x.Data2(), std::abs(x.Data2() - last[k]) < th(k)); break;
        }
    }
    if (dropped && end < n) {
        const uint32_t removed = CompactEvents(r, end);
        *used -= int32_t(removed * 8);
    }
    mem::Unlock(block);
}

void OptimizeChangedEvents(QvHandle* block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5],
                           ThinDigest before) {
    if (!block || !*block) return;
    const ThinDigest after = DigestThinKinds(*block, *used, exprCtrl, false);
    ConvOptimizeSwitch s[5];
    bool any = false;
    for (int k = 0; k < 5; ++k) {
        s[k] = settings[k];
        if (after.hash[k] == before.hash[k] && after.count[k] == before.count[k]) s[k].enable = 0;
        any |= s[k].enable != 0;
    }
    // Without the list of the track's own records, they could not be told from the chain's.
    if (!any || !before.ownComplete) return;
    // Own records of a kind left alone are never looked up.
    std::erase_if(before.own, [&](uint64_t bytes) {
        EventRecord x;
        std::memcpy(x.b, &bytes, sizeof bytes);
        const int k = ThinKindOf(x, exprCtrl);
        return k < 0 || !s[k].enable;
    });
    std::sort(before.own.begin(), before.own.end());
    ThinEvents(*block, used, exprCtrl, s, &before.own);
}

}  // namespace qv
