// Reading the tracks of a format 1 file on several threads at once. Each run of neighbouring file
// tracks is read by one thread in file order; its tracks write their own blocks, the stretches of
// the SysEx and text blocks that the scan's counts place for the run, and conductor records of the
// run's own, which are joined in file order afterwards: the song is the one a single pass builds.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "songmodel/scratch_table.h"
#include "songmodel/smf_scanner.h"
#include "songmodel/smf_sinks.h"
#include "songmodel/song.h"

namespace qv {

namespace {

struct RunJob {
    SmfLoadContext ctx;
    std::unique_ptr<CMidiTrack> conductor;
    int result = kSmfOk;
    bool done = false;
};

// Appends the conductor records a track wrote to the song's conductor, as the sinks wrote them.
bool AppendConductorRecords(CMidiTrack& to, const CMidiTrack& from) {
    for (const EventRecord* r = from.Records(); r < from.AppendCursor(); ++r) {
        bool ok = r->IsEnd()     ? to.AppendEnd(r->Time())
                  : r->IsTempo() ? to.AppendTempo(r->Time(), r->Bpm())
                                 : to.AppendSysexRef(r->Time(), r->SysexOffset());
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::vector<uint32_t> SplitTrackRuns(const uint8_t* const* chunks, uint32_t count, int threads) {
    // Sixteen runs a thread at most; a track larger than a run's share stands alone.
    size_t total = 0;
    for (uint32_t t = 0; t < count; ++t) total += size_t(chunks[2 * t + 1] - chunks[2 * t]);
    const size_t share = std::max<size_t>(total / (16 * size_t(std::max(threads, 1))), 1);
    std::vector<uint32_t> runs;
    runs.push_back(0);
    size_t bytes = 0;
    for (uint32_t t = 0; t < count; ++t) {
        bytes += size_t(chunks[2 * t + 1] - chunks[2 * t]);
        if (bytes >= share && t + 1 < count) {
            runs.push_back(t + 1);
            bytes = 0;
        }
    }
    runs.push_back(count);
    return runs;
}

int ParseTracksInThreads(CSmfScanner& scanner, SmfLoadContext& song, int threads) {
    const SmfScanInfo& info = *scanner.Info();
    const uint32_t count = scanner.FileTrackCount();
    std::vector<uint32_t> runs;
    std::vector<RunJob> jobs;
    try {
        runs = SplitTrackRuns(info.chunks, count, threads);
        jobs.resize(runs.size() - 1);
    } catch (const std::bad_alloc&) {
        return kSmfNoMemory;
    }
    const uint32_t runCount = uint32_t(jobs.size());
    // Everything is allocated here, before any thread starts. A table of pending notes a thread.
    constexpr size_t kTable = 16 * 128;
    CScratchTable tables;
    if (!tables.Alloc(sizeof(SmfPendingNote) * kTable * size_t(threads))) return kSmfNoMemory;
    size_t sysexAt = 0, textAt = 0;
    uint32_t textIndex = 0;
    for (uint32_t r = 0; r < runCount; ++r) {
        RunJob& job = jobs[r];
        job.ctx = song;
        job.ctx.imageRelease = nullptr;
        job.ctx.sysexOffset = sysexAt;
        job.ctx.textOffset = textAt;
        job.ctx.textCount = textIndex;
        size_t conductorRoom = 1;
        for (uint32_t t = runs[r]; t < runs[r + 1]; ++t) {
            const SmfTrackStats& s = info.stats[t];
            sysexAt += size_t(s.sysexBytes) + 8 * size_t(s.sysexCount);
            textAt += size_t(s.textBytes) + kTextRecordHead * size_t(s.textCount);
            textIndex += s.textCount;
            conductorRoom += size_t(s.tempoCount) + s.sysexCount;
        }
        job.ctx.sysexSize = std::min(sysexAt, song.sysexSize);
        job.ctx.textSize = std::min(textAt, song.textSize);
        job.conductor.reset(new (std::nothrow) CMidiTrack(-1));
        if (!job.conductor || !job.conductor->Alloc(conductorRoom)) return kSmfNoMemory;
        job.conductor->Lock();
        job.conductor->m_nEventCount = 0;
        job.ctx.conductor = job.conductor.get();
    }

    // The statistics are placed; they go before the threads make the blocks.
    scanner.FreeStats();
    // The threads allocate their tracks' blocks one at a time.
    std::mutex allocLock;
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    // The image is given back up to the first run not yet read.
    std::mutex releaseLock;
    uint32_t passed = 0;
    auto work = [&](SmfPendingNote* pending) {
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) return;
            uint32_t r = next.fetch_add(1);
            if (r >= runCount) return;
            RunJob& job = jobs[r];
            job.ctx.pending = pending;
            // The tracks of a run in file order, as a single pass reads them; the first failure
            // ends the run.
            for (uint32_t t = runs[r]; t < runs[r + 1] && job.result == kSmfOk; ++t)
                job.result = ParseTrackIntoSong(scanner, job.ctx, t, &allocLock);
            // A table left with notes pending would mark them in the next track.
            if (job.result != kSmfOk) {
                failed = true;
                return;
            }
            if (!song.imageRelease) continue;
            std::lock_guard<std::mutex> hold(releaseLock);
            job.done = true;
            uint32_t before = passed;
            while (passed < runCount && jobs[passed].done) ++passed;
            if (passed != before)
                song.imageRelease->ReleaseBefore(passed < runCount ? size_t(info.chunks[2 * runs[passed]] - song.image)
                                                                   : size_t(-1));
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work, tables.As<SmfPendingNote>() + kTable * size_t(i));
        } catch (const std::system_error&) {
            break;  // the threads that did start, and this one, read every track
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    work(tables.As<SmfPendingNote>());
    for (auto& h : helpers) h.join();

    // The first track that failed, in file order, says why, as a single pass would.
    for (const RunJob& job : jobs)
        if (job.result != kSmfOk) return job.result;
    for (const RunJob& job : jobs) {
        if (!AppendConductorRecords(*song.conductor, *job.conductor)) return kSmfBadHeader;
        song.latestEnd = std::max(song.latestEnd, job.ctx.latestEnd);
    }
    song.textCount = textIndex;
    return kSmfOk;
}

}  // namespace qv
