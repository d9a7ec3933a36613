/*
 * Moves the notes of a locked event block to mapped keys and scales their velocity and duration by
 * per-key percent factors, each with a randomly drawn depth. Only notes that are in the channel
 * scope and below the treatment level are changed. A first pass handles velocity and keys. A
 * second pass runs only when durations are active and scales durations at the new keys. The level
 * mark is set in whichever pass runs last, so the duration pass still sees unmarked notes.
 */
#include "conv40/conv40.h"

#include "conv40/blob.h"
#include "convkit/curve.h"
#include "convkit/durations.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/params.h"
#include "convkit/shapers.h"

namespace qv::conv40 {

using namespace qv::conv;

namespace {

// A byte above 127 is not a key: it leaves the note where it is.
bool MapsKey(const Conv40Blob& blob, int key) { return blob.keyMap[key] <= 127 && blob.keyMap[key] != key; }

}  // namespace

int32_t RunConv40(const ConvCall& call, uint32_t seed) {
    Conv40Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    ApplyOverride(pairs, blob.overrideSelector, blob.overrideRandom, ParamBits({kPairDurations, kPairVelocity}));

    bool remap = false;
    for (int k = 0; k < 128 && !remap; ++k) remap = MapsKey(blob, k);
    ParamMask candidates = 0;
    // A factor table that is 100 at every key scales nothing, so its pair is not even a candidate.
    if ((Curve{blob.velocity, 128, 100}.Differs())) candidates |= ParamBit(kPairVelocity);
    if ((Curve{blob.duration, 128, 100}.Differs())) candidates |= ParamBit(kPairDurations);
    const ParamMask active = FindActiveParams(pairs, candidates);
    // Returns 1 before locking the block, so the block stays exactly as it was.
    if (!remap && !active) return 1;
    const bool velocity = Has(active, kPairVelocity), durations = Has(active, kPairDurations);

    KitRandom rng(seed);
    EventBlock block;
    // A failed lock is the only case that returns 0.
    if (!block.Lock(call)) return 0;
    const unsigned level = blob.level;
    Depths depth;
    for (size_t i = 0; !block.IsEnd(i); ++i) {
        EventRecord& note = block[i];
        if (!note.IsNote() || IsTreated(note, level) || !InChannelScope(note, blob.channel)) continue;
        const int key = note.Key();
        if (velocity) {
            DrawDepths(rng, pairs, active, depth);
            // Reads the factor at the old key, because the remap below has not happened yet.
            note.SetVelocity(uint8_t(ScaleVelocity(note.Velocity(), blob.velocity[key] - 100, depth[kPairVelocity])));
        }
        if (remap && MapsKey(blob, key)) note.SetKey(blob.keyMap[key]);
        if (!durations && blob.markFlag) SetLevel(note, level);
    }
    if (durations) {
        for (size_t i = 0; !block.IsEnd(i); ++i) {
            EventRecord& note = block[i];
            if (!note.IsNote() || IsTreated(note, level) || !InChannelScope(note, blob.channel)) continue;
            DrawDepths(rng, pairs, ParamBit(kPairDurations), depth);
            // By this pass the key is already the remapped one.
            const int scaled = ScaleDuration(note.Duration(), blob.duration[note.Key()] - 100, depth[kPairDurations]);
            note.SetDuration(LimitDuration(scaled, block, i));
            if (blob.markFlag) SetLevel(note, level);
        }
    }
    block.Finish(durations);
    return 1;
}

}  // namespace qv::conv40
