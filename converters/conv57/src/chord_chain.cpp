#include "conv57/chord_chain.h"

#include <algorithm>
#include <iterator>

#include "convkit/levels.h"

namespace qv::conv57 {

ChordChain::ChordChain(const ChainRule& rule) : rule_(rule) { Reset(); }

void ChordChain::Reset() {
    empty_ = true;
    std::fill(std::begin(latest_), std::end(latest_), -1);
}

void ChordChain::Add(const qv::EventRecord& note) {
    if (qv::conv::IsTreated(note, rule_.level)) {
        // No walk gets past a treated note.
        Reset();
        return;
    }
    if (note.Duration() < rule_.minDuration) return;
    const int64_t onset = note.Time();
    // A walk that reaches the run's latest note from this one fails there: start a new run.
    if (!empty_ && !GapFits(onset - lastOnset_)) Reset();
    empty_ = false;
    lastOnset_ = onset;
    latest_[note.Key() % 12] = ++stamp_;
}

bool ChordChain::Completes(const qv::EventRecord& note) const {
    if (rule_.count <= 0 || empty_) return false;
    if (!GapFits(int64_t(note.Time()) - lastOnset_)) return false;
    // Walking back meets the pitch classes in the order of their latest notes.
    int order[12], n = 0;
    for (int pc = 0; pc < 12; ++pc) {
        if (latest_[pc] < 0) continue;
        int at = n++;
        for (; at > 0 && latest_[order[at - 1]] < latest_[pc]; --at) order[at] = order[at - 1];
        order[at] = pc;
    }
    int hit = 0;
    for (int i = 0; i < n; ++i) {
        const int cls = ((order[i] - note.Key()) % 12 + 12) % 12;
        if (cls == 0 || !(rule_.mask & (1u << cls))) return false;
        if (++hit == rule_.count) return true;
    }
    return false;
}

}  // namespace qv::conv57
