#pragma once
// What every read strategy of CSong::LoadSmf shares: the progress of a load, the refusals, and
// the song built from what a scan found (its blocks, conductor and tracks, the parse's tables and
// context, and the song's end once the parse is done).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/progress.h"
#include "songmodel/scratch_table.h"
#include "songmodel/smf_load.h"
#include "songmodel/smf_scanner.h"
#include "songmodel/smf_sinks.h"
#include "songmodel/song.h"

namespace qv {

// A load's progress: a range of seven steps, its end posted before the first.
class CSmfLoadSteps {
public:
    explicit CSmfLoadSteps(IProgress* progress);
    void Step() const {
        if (m_pProgress) m_pProgress->Step();
    }

private:
    IProgress* m_pProgress;
};

// A failed read: the song is emptied; a kind that always has the same reason gets it.
SmfLoadResult SmfRefused(CSong& song, SmfLoadError error, std::string reason = {});
// The refusal of a scan (an SmfResult), with the scanner's reason, offset and track.
SmfLoadResult SmfRefusedByScan(CSong& song, const CSmfScanner& scanner, int result, size_t size);
// A parse that failed with an SmfResult.
SmfLoadResult SmfParseRefused(CSong& song, int result);

// The song's ticks a measure, from its division and meter.
uint64_t SmfMeasureTicks(const CSong& song);
// The song's length: the last time rounded up to whole measures.
inline uint64_t RoundUpToMeasures(uint64_t time, uint64_t measure) {
    return time % measure ? (time / measure + 1) * measure : time;
}

// The song a read builds from the scan's info, for the parse to fill.
class CSmfSongBuild {
public:
    CSmfSongBuild(CSong& song, const CSmfLoadSteps& steps) : m_song(song), m_steps(steps) {}
    CSmfSongBuild(const CSmfSongBuild&) = delete;
    CSmfSongBuild& operator=(const CSmfSongBuild&) = delete;

    // The song's timing, blocks, conductor and tracks as the info sizes them, then the parse's
    // tables and context, its blocks locked. In one pass the blocks get room to grow from, and
    // the length is not checked yet (only the first track's time is known). With releaseStats,
    // the pages of a format 1 file's statistics are given back as its tracks are made.
    SmfLoadResult Make(const SmfScanInfo& info, const uint8_t* image, bool onePass, bool releaseStats);
    SmfLoadContext& Context() { return m_ctx; }
    // After the parse, whatever its outcome: the text count kept and the blocks unlocked.
    void EndParse();
    // The song's end (a note given the shortest length may end past every end-of-track event
    // before lastTime), the tracks sorted and their blocks fitted.
    SmfLoadResult Finish(uint64_t lastTime);

private:
    CSong& m_song;
    const CSmfLoadSteps& m_steps;
    CScratchTable m_pending, m_map, m_deleted, m_fileRecords, m_trackStarts;
    SmfLoadContext m_ctx;
};

// The strategies, each in a file of its own. A scan sizes every block, then the parse fills them,
// on threads a run of tracks each when threads > 1.
SmfLoadResult ReadSmfScanned(CSong& song, CSmfScanner& scanner, const uint8_t* image, size_t size, unsigned threads,
                             const CSmfLoadSteps& steps);
// The blocks grow as the tracks are read; nothing when the file is not for one pass (a format 0
// file, one track, chunks whose lengths are wrong or tracks of fewer than minTrackBytes on average).
std::optional<SmfLoadResult> ReadSmfInOnePass(CSong& song, CSmfScanner& scanner, const uint8_t* image, size_t size,
                                              size_t minTrackBytes, const CSmfLoadSteps& steps);

}  // namespace qv
