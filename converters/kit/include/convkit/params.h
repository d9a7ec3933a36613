#pragma once
// Which parameters a call works on and how deep: the pairs, the override, FindActiveParams and
// DrawDepths.
#include <cstdint>
#include <initializer_list>

#include "convkit/call.h"
#include "convkit/random.h"

namespace qv::conv {

// A set of parameters, one bit per pair index (kPairTempo ...).
using ParamMask = uint32_t;
constexpr ParamMask ParamBit(int pair) { return ParamMask(1) << pair; }
inline bool Has(ParamMask m, int pair) { return (m & ParamBit(pair)) != 0; }
constexpr ParamMask ParamBits(std::initializer_list<int> pairs) {
    ParamMask m = 0;
    for (int p : pairs) m |= ParamBit(p);
    return m;
}

// The call's copy of the nine global pairs (after the override) and the step's nine pairs.
struct PairSet {
    DepthPair global[kPairCount];
    DepthPair step[kPairCount];
};

inline bool PairIsSet(const DepthPair& p) { return p.depth != 0 || p.random != 0; }

// Copies both pair arrays; false when either is missing.
bool LoadPairs(const ConvCall& call, PairSet& out);

// When selector names a pair of allowed, that global pair becomes (Variable depth, random).
void ApplyOverride(PairSet& pairs, int selector, int16_t random, ParamMask allowed);

// The parameters of candidates (those whose curve test passed) whose global and step pairs are
// both set; 0 when none is active.
ParamMask FindActiveParams(const PairSet& pairs, ParamMask candidates);

// Drawn depth per pair index, signed percent.
struct Depths {
    int16_t of[kPairCount] = {};
    int operator[](int pair) const { return of[pair]; }
};

// Draws one depth per active parameter in the fixed order start time, tempo, velocity,
// controller, durations, pitch bend, modulation, clamped to lo..hi.
void DrawDepths(KitRandom& rng, const PairSet& pairs, ParamMask active, Depths& out, int lo = 10,
                int hi = 400);

// One depth: the step's depth moved by a random offset within the smaller range, times the
// global depth.
int DrawDepth(KitRandom& rng, const DepthPair& step, const DepthPair& global, int lo, int hi);

// DrawDepths for one pair set, prepared once for the many notes of a call. The depths a treatment
// never reads (those of active not in used) are not worked out: their draws only advance the
// generator, together with the draw that follows. The generator ends where DrawDepths leaves it,
// and each depth of used is what DrawDepths gives; the others stay as out had them.
class DepthDraws {
public:
    DepthDraws(const PairSet& pairs, ParamMask active, ParamMask used, int lo = 10, int hi = 400);

    // Inline: the per-note converters draw for every note they treat.
    void Draw(KitRandom& rng, Depths& out) const {
        for (int k = 0; k < count_; ++k) {
            const One& d = draws_[k];
            rng.Advance(d.jump);
            if (d.pair >= 0) out.of[d.pair] = int16_t(Depth(rng.Last(), d));
        }
    }

private:
    // Offsets r = rand * spread / kMax lie between 0 and spread: for a small spread each depth is
    // worked out once, here.
    static constexpr int kTabled = 64;
    struct One {
        KitRandom::Jump jump;
        int pair = -1;  // -1: the generator's advance past the last depth worked out
        int32_t spread = 1, from = 0, lowest = 0;
        int64_t global = 0;
        bool tabled = false;
        int16_t byOffset[kTabled + 1] = {};  // depth at offset lowest + i
    };
    int Worked(int32_t r, const One& d) const {
        // As DrawDepth, with the step's part and the spread taken once.
        const int64_t v = (d.from + r) * d.global / 100;
        return int(v < lo_ ? lo_ : v > hi_ ? hi_ : v);
    }
    int Depth(int rand, const One& d) const {
        const int32_t r = rand * d.spread / KitRandom::kMax;
        return d.tabled ? d.byOffset[r - d.lowest] : Worked(r, d);
    }

    One draws_[kPairCount];
    int count_ = 0;
    int lo_, hi_;
};

}  // namespace qv::conv
