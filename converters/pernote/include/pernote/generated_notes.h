#pragma once
// What the generators share: the velocity of a generated note and the finish after adding notes.
#include <cstdint>

#include "convkit/event_block.h"

namespace qv::pernote {

// trunc(product) clamped 1..127; a product that is not a number gives 1.
int GeneratedVelocity(double product);

// A double stored in a blob, read byte for byte (blobs hold it at odd word offsets).
double BlobDouble(const uint8_t* bytes);

// Finish after the notes were added: when any was, the block is sorted with the end record last,
// (with trim) every note is cut at the next note of its key and deleted when nothing is left, and
// the end record moves to the latest tick or note end, earlier or later. Nothing added: no change.
void FinishGenerated(qv::conv::EventBlock& block, bool trim);

}  // namespace qv::pernote
