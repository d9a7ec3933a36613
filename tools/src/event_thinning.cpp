#include "tools/event_thinning.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "songmodel/event_record.h"
#include "songmodel/midi_track.h"
#include "songmodel/wheel_codec.h"

namespace qv {

namespace {
constexpr int kFarAway = 10000;
// Tempo records have no channel: they take a slot of their own.
constexpr int kSlots = 17;
constexpr uint32_t kNowhere = UINT32_MAX;
// No record of a thinned kind has these bytes: an own entry already matched.
constexpr uint64_t kTaken = 0;

int ChannelSlot(const EventRecord& x) { return x.IsTempo() ? 16 : x.Channel(); }

uint64_t BytesOf(const EventRecord& x) {
    uint64_t v = 0;
    std::memcpy(&v, x.b, sizeof v);
    return v;
}

EventRecord RecordOf(uint64_t bytes) {
    EventRecord x;
    std::memcpy(x.b, &bytes, sizeof bytes);
    return x;
}

// Per kind and channel slot, the index of the last record, or kNowhere.
using LastIndex = uint32_t[5][kSlots];

// One walk up to the end record (or n records): the digest of the thinned kinds, with the records
// listed in d.own (kList), the last record of each kind and channel in lastAt (kLast) and the end
// check's facts in endFacts (when given). Returns the index of the end record, or n.
template <bool kList, bool kLast, bool kEndFacts = false>
uint32_t DigestWalk(const EventRecord* r, uint32_t n, uint8_t exprCtrl, ThinDigest& d, LastIndex* lastAt,
                    TrackEndFacts* endFacts = nullptr) {
    if constexpr (kLast)
        for (auto& k : *lastAt) std::fill(std::begin(k), std::end(k), kNowhere);
    ThinDigestTaker taker(d, kList, n);
    // Held here, as the taker holds its own: a store through a pointer might be any record's byte.
    TrackEndFacts facts = endFacts ? *endFacts : TrackEndFacts();
    uint32_t i = 0;
    for (; i < n; ++i) {
        const EventRecord& x = r[i];
        if constexpr (kEndFacts) {
            if (!facts.Take(x, i)) break;
        }
        // Notes, the most records by far, are told by one comparison.
        if (x.b[3] < 0xB0) continue;
        if constexpr (!kEndFacts) {
            if (x.IsEnd()) break;
        }
        const int k = ThinKindOf(x, exprCtrl);
        if (k < 0) continue;
        taker.Take(k, x);
        if constexpr (kLast) (*lastAt)[k][ChannelSlot(x)] = i;
    }
    taker.Finish();
    if constexpr (kEndFacts) {
        facts.end = i;
        facts.walked = true;
        *endFacts = facts;
    }
    return i;
}

// Random access over the own list, for sorting it in place.
class OwnIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = uint64_t;
    using difference_type = std::ptrdiff_t;
    using pointer = uint64_t*;
    using reference = uint64_t&;

    OwnIterator() = default;
    OwnIterator(OwnRecordList* list, size_t i) : list_(list), i_(difference_type(i)) {}

    reference operator*() const { return (*list_)[size_t(i_)]; }
    reference operator[](difference_type d) const { return (*list_)[size_t(i_ + d)]; }
    OwnIterator& operator++() {
        ++i_;
        return *this;
    }
    OwnIterator operator++(int) {
        OwnIterator t = *this;
        ++i_;
        return t;
    }
    OwnIterator& operator--() {
        --i_;
        return *this;
    }
    OwnIterator operator--(int) {
        OwnIterator t = *this;
        --i_;
        return t;
    }
    OwnIterator& operator+=(difference_type d) {
        i_ += d;
        return *this;
    }
    OwnIterator& operator-=(difference_type d) {
        i_ -= d;
        return *this;
    }
    friend OwnIterator operator+(OwnIterator a, difference_type d) { return a += d; }
    friend OwnIterator operator-(OwnIterator a, difference_type d) { return a -= d; }
    friend difference_type operator-(const OwnIterator& a, const OwnIterator& b) { return a.i_ - b.i_; }
    friend bool operator==(const OwnIterator& a, const OwnIterator& b) { return a.i_ == b.i_; }
    friend std::strong_ordering operator<=>(const OwnIterator& a, const OwnIterator& b) { return a.i_ <=> b.i_; }

private:
    OwnRecordList* list_ = nullptr;
    difference_type i_ = 0;
};

// Which records are the track's own, asked in block order, when the own list and the block both
// run by tick: equal records share their tick, so a record is looked for only among the own
// records of its tick, and those mostly come in the order the block keeps.
class OwnInOrder {
public:
    explicit OwnInOrder(OwnRecordList& own) : own_(own), size_(own.size()), atTo_(TickAt(0)) {}

    bool operator()(const EventRecord& x, uint32_t) {
        const uint32_t t = x.Time();
        if (!entered_ || t != tick_) Enter(t);
        if (from_ == to_) return false;
        const uint64_t bytes = BytesOf(x);
        if (!sorted_) {
            if (own_[from_] == bytes) {
                ++from_;
                while (from_ < to_ && own_[from_] == kTaken) ++from_;
                return true;
            }
            // Many own records at one tick are sorted once, not searched once per record.
            if (to_ - from_ <= kFew || !Sort()) {
                for (size_t j = from_ + 1; j < to_; ++j)
                    if (own_[j] == bytes) {
                        own_[j] = kTaken;
                        return true;
                    }
                return false;
            }
        }
        const OwnIterator first(&own_, from_), last(&own_, to_);
        const OwnIterator o = std::lower_bound(first, last, bytes);
        if (o == last || *o != bytes) return false;
        // At the first entry of each run of equal entries: how many of the run were matched.
        uint32_t& taken = taken_[size_t(o - first)];
        const size_t at = size_t(o - first) + taken;
        if (at >= to_ - from_ || own_[from_ + at] != bytes) return false;
        ++taken;
        return true;
    }

private:
    static constexpr size_t kFew = 16;

    // The tick of entry i, past every tick behind the list. Entries from to_ on are never changed.
    uint32_t TickAt(size_t i) const { return i < size_ ? RecordOf(own_[i]).Time() : UINT32_MAX; }

    void Enter(uint32_t t) {
        // The tick at to_ is kept: most ticks the chain wrote to have no own records, and those
        // are told by it without a look into the list.
        size_t i = to_;
        uint32_t at = atTo_;
        for (; at < t; at = TickAt(++i)) {}
        from_ = i;
        for (; at == t; at = TickAt(++i)) {}
        to_ = i;
        atTo_ = at;
        tick_ = t;
        entered_ = true;
        if (sorted_) std::vector<uint32_t>().swap(taken_);
        sorted_ = false;
    }

    bool Sort() {
        try {
            taken_.assign(to_ - from_, 0);
        } catch (const std::bad_alloc&) {
            return false;  // searched record by record instead
        }
        // Entries already matched are kTaken and sort first, where no record finds them.
        std::sort(OwnIterator(&own_, from_), OwnIterator(&own_, to_));
        sorted_ = true;
        return true;
    }

    OwnRecordList& own_;
    const size_t size_;
    size_t from_ = 0, to_ = 0;
    uint32_t atTo_;  // TickAt(to_)
    uint32_t tick_ = 0;
    bool entered_ = false, sorted_ = false;
    std::vector<uint32_t> taken_;
};

// Which of the records before end are in own, for a block or list out of tick order: own is kept
// to the kinds s thins and sorted in place. Empty when there was no memory for it.
std::vector<bool> OwnRecordsSorted(const EventRecord* r, uint32_t end, uint8_t exprCtrl, const ConvOptimizeSwitch s[5],
                                   OwnRecordList& own) {
    size_t kept = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        const int k = ThinKindOf(RecordOf(own[i]), exprCtrl);
        if (k >= 0 && s[k].enable) own[kept++] = own[i];
    }
    own.Truncate(kept);
    const OwnIterator first(&own, 0), last(&own, own.size());
    std::sort(first, last);
    std::vector<bool> found;
    try {
        // At the first entry of each run of equal entries: how many of the run were matched.
        std::vector<uint32_t> taken(own.size(), 0);
        found.assign(end, false);
        for (uint32_t i = 0; i < end; ++i) {
            const int k = ThinKindOf(r[i], exprCtrl);
            if (k < 0 || !s[k].enable) continue;
            const uint64_t bytes = BytesOf(r[i]);
            const OwnIterator o = std::lower_bound(first, last, bytes);
            if (o == last || *o != bytes) continue;
            const size_t at = size_t(o - first), next = at + taken[at];
            if (next < own.size() && own[next] == bytes) {
                found[i] = true;
                ++taken[at];
            }
        }
    } catch (const std::bad_alloc&) {
        found.clear();
    }
    return found;
}

// The thinning walk over the records before end. lastAt names the last record of each kind and
// channel; isOwn(x) is asked, in block order, of each record of a kind thinned. True when any
// record was dropped.
template <class IsOwn>
bool ThinWalk(EventRecord* r, uint32_t end, uint8_t exprCtrl, const ConvOptimizeSwitch s[5], const LastIndex& lastAt,
              IsOwn&& isOwn) {
    int last[5] = {kFarAway, kFarAway, kFarAway, kFarAway, kFarAway};
    int sounding[5][kSlots];
    for (auto& k : sounding) std::fill(std::begin(k), std::end(k), kFarAway);
    auto th = [&](ThinKind k) { return int(s[k].threshold); };
    // By the status byte alone most records are of no kind switched on: a look-up passes them by.
    bool mayThin[256] = {};
    const bool controllers = s[kThinExpr].enable || s[kThinMod].enable || s[kThinPan].enable;
    for (int st = 0xB0; st < 0xC0; ++st) mayThin[st] = controllers;
    for (int st = 0xE0; st < 0xF0; ++st) mayThin[st] = s[kThinWheel].enable != 0;
    mayThin[0xFF] = s[kThinTempo].enable != 0;
    bool dropped = false;
    for (uint32_t i = 0; i < end; ++i) {
        EventRecord& x = r[i];
        if (!mayThin[x.b[3]]) continue;
        const int kind = ThinKindOf(x, exprCtrl);
        if (kind < 0 || !s[kind].enable) continue;
        const ThinKind k = ThinKind(kind);
        const int slot = ChannelSlot(x);
        int& here = sounding[k][slot];
        // The last record of each kind and channel sets what sounds from there on, past the
        // block's range into the rest of the track; thinning may drop it only where that value
        // sounds anyway.
        const bool closes = lastAt[k][slot] == i;
        auto keep = [&](int v) { last[k] = here = v; };
        auto judge = [&](int v, bool drop) {
            if (drop && (!closes || here == v)) {
                x.MarkDeleted();
                dropped = true;
            } else
                keep(v);
        };
        if (isOwn(x, i)) {
            keep(k == kThinTempo ? x.Bpm() : k == kThinWheel ? DecodeWheel9(x) : x.Data2());
            continue;
        }
        switch (k) {
            case kThinTempo: judge(x.Bpm(), std::abs(x.Bpm() - last[k]) < th(k)); break;
            case kThinExpr: judge(x.Data2(), std::abs(x.Data2() - last[k]) < th(k)); break;
            case kThinWheel: {
                const int v = DecodeWheel9(x);
                if (v != 0 && std::abs(v) < th(k)) {
                    if (last[k] == 0) judge(v, true);
                    else if (closes)
                        keep(v);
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
            case kThinMod: {
                const int v = x.Data2();
                judge(v, (v != 0 && std::abs(v - last[k]) < th(k)) || v == last[k]);
                break;
            }
            case kThinPan: judge(x.Data2(), std::abs(x.Data2() - last[k]) < th(k)); break;
        }
    }
    return dropped;
}

bool AnyOn(const ConvOptimizeSwitch s[5]) {
    bool any = false;
    for (int k = 0; k < 5; ++k) any |= s[k].enable != 0;
    return any;
}

uint32_t UsedRecords(QvHandle block, int32_t used) {
    return uint32_t(std::min(size_t(used) / 8, mem::Size(block) / 8));
}
}  // namespace

ThinDigest DigestThinKinds(QvHandle block, int32_t used, uint8_t exprCtrl, bool listOwn) {
    ThinDigest d;
    if (!block || used < 8) return d;
    const auto* r = static_cast<const EventRecord*>(block->data);
    if (listOwn)
        DigestWalk<true, false>(r, UsedRecords(block, used), exprCtrl, d, nullptr);
    else
        DigestWalk<false, false>(r, UsedRecords(block, used), exprCtrl, d, nullptr);
    return d;
}

void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch s[5]) {
    if (!AnyOn(s) || !block || *used < 8) return;
    auto* r = static_cast<EventRecord*>(mem::Lock(block));
    const uint32_t n = UsedRecords(block, *used);
    ThinDigest unused;
    LastIndex lastAt;
    const uint32_t end = DigestWalk<false, true>(r, n, exprCtrl, unused, &lastAt);
    const bool dropped = ThinWalk(r, end, exprCtrl, s, lastAt, [](const EventRecord&, uint32_t) { return false; });
    if (dropped && end < n) *used -= int32_t(CompactEvents(r, end) * 8);
    mem::Unlock(block);
}

void OptimizeChangedEvents(QvHandle* block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5],
                           ThinDigest before, TrackEndFacts* endFacts) {
    if (endFacts) *endFacts = TrackEndFacts(endFacts->trackEnd);
    if (!block || !*block || *used < 8) return;
    auto* r = static_cast<EventRecord*>(mem::Lock(*block));
    const uint32_t n = UsedRecords(*block, *used);
    ThinDigest after;
    LastIndex lastAt;
    const uint32_t end = endFacts ? DigestWalk<false, true, true>(r, n, exprCtrl, after, &lastAt, endFacts)
                                  : DigestWalk<false, true>(r, n, exprCtrl, after, &lastAt);
    ConvOptimizeSwitch s[5];
    for (int k = 0; k < 5; ++k) {
        s[k] = settings[k];
        if (after.hash[k] == before.hash[k] && after.count[k] == before.count[k]) s[k].enable = 0;
    }
    // Without the list of the track's own records, they could not be told from the chain's.
    bool dropped = false;
    if (AnyOn(s) && before.ownComplete) {
        if (before.own.empty()) {
            dropped = ThinWalk(r, end, exprCtrl, s, lastAt, [](const EventRecord&, uint32_t) { return false; });
        } else if (before.inTimeOrder && after.inTimeOrder) {
            dropped = ThinWalk(r, end, exprCtrl, s, lastAt, OwnInOrder(before.own));
        } else {
            const std::vector<bool> own = OwnRecordsSorted(r, end, exprCtrl, s, before.own);
            // Thinning is a saving, never a need: without the memory to tell the own records, none.
            if (before.own.empty() || !own.empty())
                dropped = ThinWalk(r, end, exprCtrl, s, lastAt,
                                   [&](const EventRecord&, uint32_t i) { return !own.empty() && own[i]; });
        }
    }
    if (dropped && end < n) {
        if (endFacts) {
            // The end check's facts are gathered again from what stays, as the block closes up
            // (held here: a record stored might otherwise be any of their bytes).
            TrackEndFacts facts(endFacts->trackEnd);
            uint32_t out = 0;
            for (uint32_t i = 0; i < end; ++i) {
                const EventRecord x = r[i];
                if (x.IsDeleted()) continue;
                facts.Take(x, out);
                r[out++] = x;
            }
            r[out] = r[end];
            facts.end = out;
            facts.walked = true;
            *endFacts = facts;
            *used -= int32_t((end - out) * 8);
        } else {
            *used -= int32_t(CompactEvents(r, end) * 8);
        }
    } else if (dropped && endFacts) {
        endFacts->walked = false;
    }
    mem::Unlock(*block);
}

}  // namespace qv
