#pragma once
// What a converter's core receives: the export's arguments gathered in one place, with the size of
// the blob that may be read. The export fills it from the host's call; tests fill it directly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convkit/contract.h"

namespace qv::conv {

struct ConvCall {
    const void* blob = nullptr;
    size_t blobSize = 0;  // readable bytes at blob
    QvHandle* block = nullptr;
    const int32_t* capacity = nullptr;
    int32_t* used = nullptr;
    const ConvParams* global = nullptr;
    const DepthPair* step = nullptr;
    uint32_t timeSignature = 0;
    uint32_t division = 0;
    uint32_t controller = 0;
};

// A converter's core: the whole call, with the random seed handed in (the export passes the clock).
using ConvCore = int32_t (*)(const ConvCall& call, uint32_t seed);

// Copies the blob into a zeroed Blob; a short blob leaves the rest zero. False when there is none.
template <class Blob>
bool LoadBlob(const ConvCall& call, Blob& out) {
    std::memset(&out, 0, sizeof(Blob));
    if (!call.blob) return false;
    std::memcpy(&out, call.blob, call.blobSize < sizeof(Blob) ? call.blobSize : sizeof(Blob));
    return true;
}

// The controller number the step shapes (argument 11, low byte).
inline uint8_t ChosenController(const ConvCall& call) { return uint8_t(call.controller & 0xFF); }
// A number above 127 names no controller: no record can carry it, so none may be created.
inline bool IsControllerNumber(uint8_t number) { return number <= 127; }

}  // namespace qv::conv
