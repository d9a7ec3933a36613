#pragma once
// How CSong::LoadSmf reads a file: the choice of a strategy, made before a byte of it is read.
#include <cstddef>
#include <cstdint>

#include "songmodel/smf_load.h"

namespace qv {

enum class SmfReadWay {
    ScanThenParse,  // a scan sizes every block, the parse fills them
    OnePass,        // the blocks grow as they fill; a file unfit for it is scanned first after all
    Threads,        // scanned and parsed a run of tracks a thread
};

struct SmfReadPlan {
    SmfReadWay way = SmfReadWay::ScanThenParse;
    unsigned threads = 1;
    // OnePass: the bytes a track must have on average for one pass to pay.
    size_t minTrackBytes = 0;
};

// The plan for an image of size bytes whose header announces announcedTracks (0 when unknown), on
// a machine of machineThreads (0 when unknown).
SmfReadPlan ChooseSmfReadPlan(size_t size, uint32_t announcedTracks, const SmfLoadOptions& options,
                              unsigned machineThreads);

}  // namespace qv
