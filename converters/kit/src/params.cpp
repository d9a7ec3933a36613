/*
 * Loads the global and step depth pairs from a call, and lets a step point the Variable depth at
 * one allowed pair. It then finds the parameters set in both pair sets and draws a depth for each
 * active one in one fixed order. DepthDraws precomputes those draws and keeps only the used
 * parameters, each with the count of draws leading up to it.
 */
#include "convkit/params.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::conv {

bool LoadPairs(const ConvCall& call, PairSet& out) {
    // Cleared first, so a failed load leaves every pair zero.
    std::memset(&out, 0, sizeof out);
    if (!call.global || !call.step) return false;
    std::memcpy(out.global, call.global->pairs, kGlobalPairBytes);
    std::memcpy(out.step, call.step, sizeof out.step);
    return true;
}

void ApplyOverride(PairSet& pairs, int selector, int16_t random, ParamMask allowed) {
    // A selector that is out of range or not allowed changes nothing.
    if (selector < 0 || selector >= kPairCount || !Has(allowed, selector)) return;
    // The Modeler's Variable depth drives the pair the step names, with the step's own range.
    pairs.global[selector] = DepthPair{pairs.global[kPairVariable].depth, random};
}

ParamMask FindActiveParams(const PairSet& pairs, ParamMask candidates) {
    ParamMask active = 0;
    for (int p = 0; p < kPairCount; ++p)
        if (Has(candidates, p) && PairIsSet(pairs.global[p]) && PairIsSet(pairs.step[p])) active |= ParamBit(p);
    return active;
}

int DrawDepth(KitRandom& rng, const DepthPair& step, const DepthPair& global, int lo, int hi) {
    const int32_t m = std::min(step.random, global.random);
    // |rand * (2m + 1)| stays below 2^31 for every 16-bit m.
    const int32_t r = rng.Next() * (2 * m + 1) / KitRandom::kMax;
    // With step depth 50, m 10, r 10 and global depth 80, the product is 4000, giving 40 before
    // the clamp.
    const int64_t product = (int64_t(step.depth) - m + r) * int64_t(global.depth);
    // trunc(product * 0.01) in doubles: for these products (|product| < 2^33) the same as the
    // integer quotient, which rounds toward zero too.
    return int(std::clamp<int64_t>(product / 100, lo, hi));
}

namespace {
// Draws are taken in this order, so reordering it changes which depth each draw of a seed lands
// on.
constexpr int kOrder[] = {kPairStartTime, kPairTempo,     kPairVelocity, kPairExpression,
                          kPairDurations, kPairPitchBend, kPairModulation};
}  // namespace

void DrawDepths(KitRandom& rng, const PairSet& pairs, ParamMask active, Depths& out, int lo, int hi) {
    for (int p : kOrder)
        if (Has(active, p)) out.of[p] = int16_t(DrawDepth(rng, pairs.step[p], pairs.global[p], lo, hi));
}

DepthDraws::DepthDraws(const PairSet& pairs, ParamMask active, ParamMask used, int lo, int hi) : lo_(lo), hi_(hi) {
    int pending = 0;  // draws since the last depth worked out
    for (int p : kOrder) {
        if (!Has(active, p)) continue;
        // Every active parameter takes one draw, used or not, so pending counts the draws to jump
        // over before the next used one.
        ++pending;
        if (!Has(used, p)) continue;
        One& d = draws_[count_++];
        d.jump = KitRandom::JumpOf(pending);
        pending = 0;
        d.pair = p;
        const int32_t m = std::min(pairs.step[p].random, pairs.global[p].random);
        d.spread = 2 * m + 1;
        d.from = int32_t(pairs.step[p].depth) - m;
        d.global = pairs.global[p].depth;
        // byOffset is indexed from lowest, which is below zero only when spread is.
        d.lowest = std::min(0, d.spread);
        d.tabled = std::abs(d.spread) <= kTabled;
        if (d.tabled)
            for (int32_t r = d.lowest; r <= std::max(0, d.spread); ++r) d.byOffset[r - d.lowest] = int16_t(Worked(r, d));
    }
    // A last entry holding only a jump accounts for the draws of active parameters after the last
    // used one.
    if (pending) draws_[count_++].jump = KitRandom::JumpOf(pending);
}

}  // namespace qv::conv
