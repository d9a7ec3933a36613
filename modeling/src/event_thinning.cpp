/*
 * Thins a converted event list in place. For each of five kinds (tempo, the expression controller,
 * pitch wheel, modulation and pan) that has its switch on, an event whose value lies within the
 * kind's threshold of the last kept value is marked deleted. Deleted records are then compacted
 * away and the used byte count shrinks by 8 bytes per removed record.
 */
#include "modeling/event_thinning.h"

#include <algorithm>
#include <cstdlib>

#include "modeling/chain_runner.h"
#include "modeling/conv_params.h"
#include "songmodel/event_record.h"
#include "songmodel/midi_track.h"

namespace qv {

namespace {
enum Kind { kTempo, kExpr, kWheel, kMod, kPan };
// The first event of each kind is compared against this distant value rather than against 0.
constexpr int kFarAway = 10000;
}  // namespace

void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch s[5]) {
    bool any = false;
    for (int k = 0; k < 5; ++k) any |= s[k].enable != 0;
    // Nothing to do when every switch is off or fewer than 8 bytes (one record) are used.
    if (!any || !block || *used < 8) return;
    auto* r = static_cast<EventRecord*>(mem::Lock(block));
    // The record count is bounded by both the used bytes and the block's real size.
    const uint32_t n = uint32_t(std::min(size_t(*used) / 8, mem::Size(block) / 8));
    int last[5] = {kFarAway, kFarAway, kFarAway, kFarAway, kFarAway};
    auto on = [&](Kind k) { return s[k].enable != 0; };
    auto th = [&](Kind k) { return int(s[k].threshold); };
    bool dropped = false;
    uint32_t end = 0;
    for (; end < n && !r[end].IsEnd(); ++end) {
        EventRecord& x = r[end];
        // A dropped event is marked deleted; a kept one becomes the new reference for its kind.
        auto judge = [&](Kind k, int v, bool drop) {
            if (drop) {
                x.MarkDeleted();
                dropped = true;
            } else last[k] = v;
        };
        if (x.IsTempo()) {
            if (on(kTempo)) judge(kTempo, x.Bpm(), std::abs(x.Bpm() - last[kTempo]) < th(kTempo));
        } else if (x.IsController(exprCtrl)) {
            if (on(kExpr)) judge(kExpr, x.Data2(), std::abs(x.Data2() - last[kExpr]) < th(kExpr));
        } else if (x.IsChannelMessage() && x.StatusType() == 0xE0) {
            if (!on(kWheel)) continue;
            // The 14-bit wheel value is centred on 8192 and scaled down by 32; for example, MSB
            // 0x50 with LSB 0 gives (10240 - 8192) >> 5 = 64.
            const int v = ((x.Data2() * 128 + (x.Data1() & 0x7F)) - 8192) >> 5;
            // A small bend is dropped if the wheel was already centred. Otherwise it is rewritten
            // to exactly the centre (LSB 0, MSB 0x40), so it still returns the wheel to rest.
            if (v != 0 && std::abs(v) < th(kWheel)) {
                if (last[kWheel] == 0) judge(kWheel, v, true);
                else {
                    x.b[4] = 0x00;
                    x.b[5] = 0x40;
                    last[kWheel] = 0;
                }
            } else if (v != 0) {
                judge(kWheel, v, std::abs(v - last[kWheel]) < th(kWheel) || v == last[kWheel]);
            } else {
                // A centre value is dropped only when the last kept value was already the centre.
                judge(kWheel, 0, last[kWheel] == 0);
            }
        } else if (x.IsController(1)) {
            if (on(kMod)) {
                const int v = x.Data2();
                // Nonzero values near the last one are dropped, and so is any exact repeat,
                // including a repeated 0.
                judge(kMod, v, (v != 0 && std::abs(v - last[kMod]) < th(kMod)) || v == last[kMod]);
            }
        } else if (x.IsController(10)) {
            if (on(kPan)) judge(kPan, x.Data2(), std::abs(x.Data2() - last[kPan]) < th(kPan));
        }
    }
    // Compaction runs only when something was dropped and the end record was reached inside the
    // block.
    if (dropped && end < n) {
        const uint32_t removed = CompactEvents(r, end);
        *used -= int32_t(removed * 8);
    }
    mem::Unlock(block);
}

// ConvProgressStep runs even when there is no block to thin.
void OptimizeConvertedEvents(QvHandle* block, int32_t* used, int32_t* /*capacity*/, uint8_t exprCtrl) {
    if (block && *block) ThinEvents(*block, used, exprCtrl, GlobalConvParams().optimize);
    ConvProgressStep();
}

}  // namespace qv
