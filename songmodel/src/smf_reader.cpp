// CSong::LoadSmf: a strategy is chosen before a byte is read, then it builds the song.
#include <algorithm>
#include <thread>

#include "smf_song_build.h"

namespace qv {

namespace {

constexpr unsigned kMaxThreads = 4;
constexpr size_t kThreadedSize = 1 << 20;
// Below this many bytes a track on average, a read on one thread scans first: the blocks a read in
// one pass gives each track, as many records as its bytes could make, would weigh more than the
// records themselves in a song of many small tracks.
constexpr size_t kOnePassTrackBytes = 4096;

}  // namespace

SmfLoadResult CSong::LoadSmf(const uint8_t* image, size_t size, const SmfLoadOptions& options) {
    const CSmfLoadSteps steps(m_pProgress);
    Clear();
    steps.Step();

    // Tracks are read apart on other cores where the file is large enough to be worth it.
    unsigned threads = options.threads;
    if (!threads) threads = size < kThreadedSize ? 1 : std::min(std::thread::hardware_concurrency(), kMaxThreads);
    CSmfScanner scanner(image, size);
    // On one thread, a file that allows it is read in one pass.
    if (threads == 1 && options.onePass != SmfOnePass::Never) {
        const size_t minTrackBytes = options.onePass == SmfOnePass::Always ? 0 : kOnePassTrackBytes;
        if (auto read = ReadSmfInOnePass(*this, scanner, image, size, minTrackBytes, steps)) return *read;
    }
    return ReadSmfScanned(*this, scanner, image, size, threads, steps);
}

}  // namespace qv
