// CSong::LoadSmf: the plan is chosen before a byte is read, then its strategy builds the song.
#include <algorithm>
#include <thread>

#include "smf_song_build.h"
#include "songmodel/smf_read_plan.h"

namespace qv {

namespace {

constexpr unsigned kMaxThreads = 4;
constexpr size_t kThreadedSize = 1 << 20;
// Below this many bytes a track on average, a read on one thread scans first: the blocks a read in
// one pass gives each track, as many records as its bytes could make, would weigh more than the
// records themselves in a song of many small tracks.
constexpr size_t kOnePassTrackBytes = 4096;
// Below this many bytes a track on average, the reader's own choice is one thread: the threads
// share the tracks out by the scan's statistics, kept beside the image and the tracks until the
// parse ends, and for a song of many small tracks those weigh about as much as its records.
constexpr size_t kThreadedTrackBytes = 4096;

// The track count the header announces; 0 when there is no header to read it from.
uint32_t AnnouncedTracks(const uint8_t* image, size_t size) {
    return size >= 14 ? uint32_t(image[10]) << 8 | image[11] : 0;
}

}  // namespace

SmfReadPlan ChooseSmfReadPlan(size_t size, uint32_t announcedTracks, const SmfLoadOptions& options,
                              unsigned machineThreads) {
    // Tracks are read apart on other cores where the file and its tracks are large enough to be
    // worth it.
    unsigned threads = options.threads;
    const bool worthThreads = size >= kThreadedSize && size / std::max(announcedTracks, 1u) >= kThreadedTrackBytes;
    if (!threads) threads = worthThreads ? std::clamp(machineThreads, 1u, kMaxThreads) : 1;
    if (threads > 1) return {SmfReadWay::Threads, threads, 0};
    switch (options.onePass) {
        case SmfOnePass::Never: return {SmfReadWay::ScanThenParse, 1, 0};
        case SmfOnePass::Always: return {SmfReadWay::OnePass, 1, 0};
        case SmfOnePass::WherePays: break;
    }
    return {SmfReadWay::OnePass, 1, kOnePassTrackBytes};
}

SmfLoadResult CSong::LoadSmf(const uint8_t* image, size_t size, const SmfLoadOptions& options) {
    const CSmfLoadSteps steps(m_pProgress);
    Clear();
    steps.Step();
    // The machine's core count is read from a system file: asked only where threads may pay.
    const unsigned machine = size >= kThreadedSize ? std::thread::hardware_concurrency() : 1;
    const SmfReadPlan plan = ChooseSmfReadPlan(size, AnnouncedTracks(image, size), options, machine);
    CSmfScanner scanner(image, size);
    if (plan.way == SmfReadWay::OnePass)
        if (auto read = ReadSmfInOnePass(*this, scanner, image, size, plan.minTrackBytes, steps)) return *read;
    return ReadSmfScanned(*this, scanner, image, size, plan.threads, steps);
}

}  // namespace qv
