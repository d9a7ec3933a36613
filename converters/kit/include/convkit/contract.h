#pragma once
// The one call between the host and a converter plug-in, shared by both sides.
//
// Each plug-in exports QV12Convert with C linkage. Its eleven arguments keep their order on 64-bit
// Linux: scalars are 32-bit, handles and pointers pointer-sized. The raw parameter block is shared
// as memory, so its layout is pinned here.
#include <cstddef>
#include <cstdint>

#include "platform/memblock.h"

extern "C" {

// Depth and random range, both signed percentages.
typedef struct DepthPair {
    int16_t depth;
    int16_t random;
} DepthPair;

// Pairs in the order both the Modeler's block and every step row use.
enum DepthPairIndex {
    kPairTempo = 0,
    kPairStartTime = 1,
    kPairDurations = 2,
    kPairVelocity = 3,
    kPairExpression = 4,
    kPairPitchBend = 5,
    kPairModulation = 6,
    kPairVariable = 7,
    kPairSpare = 8,
    kPairCount = 9,
};

typedef struct ConvOptimizeSwitch {
    uint32_t enable;
    uint32_t threshold;
} ConvOptimizeSwitch;

// The host's parameter block; plug-ins read only the nine pairs at its start.
typedef struct ConvParams {
    DepthPair pairs[kPairCount];
    uint32_t reserved;
    uint32_t keep[6];      // tempo, velocity, Expression*, pitch wheel, modulation, pan
    uint16_t initial[4];   // tempo, velocity, Expression*, pan
    ConvOptimizeSwitch optimize[5];  // tempo, Expression*, pitch wheel, modulation, pan
} ConvParams;

// 1 done or nothing to do; 0 failure, with *block either null (freed on overflow) or untouched.
typedef int32_t (*QV12ConvertFn)(uint32_t reserved1, const void* blob, QvHandle* block,
                                 const int32_t* capacity, int32_t* used, const ConvParams* global,
                                 const DepthPair* step, uint32_t timeSignature, uint32_t reserved2,
                                 uint32_t division, uint32_t controller);

}  // extern "C"

static_assert(sizeof(DepthPair) == 4);
static_assert(offsetof(DepthPair, random) == 2);
static_assert(sizeof(ConvParams) == 112);
static_assert(offsetof(ConvParams, reserved) == 36);
static_assert(offsetof(ConvParams, keep) == 40);
static_assert(offsetof(ConvParams, initial) == 64);
static_assert(offsetof(ConvParams, optimize) == 72);
static_assert(sizeof(ConvOptimizeSwitch) == 8);

namespace qv::conv {
// The bytes of ConvParams a plug-in reads: the nine global pairs.
constexpr size_t kGlobalPairBytes = sizeof(DepthPair) * kPairCount;
static_assert(kGlobalPairBytes == 36);
// The export's name, for the host's symbol lookup.
constexpr const char* kExportName = "QV12Convert";
// Headroom the host gives every track's block.
constexpr int32_t kHostHeadroom = 1024000;
}  // namespace qv::conv
