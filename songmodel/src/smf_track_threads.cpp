// Reading the tracks of a format 1 file on several threads at once. Each file track writes its
// own block, the stretches of the SysEx and text blocks that the scan's counts place for it, and
// conductor records of its own, which are joined in file order afterwards: the song is the one a
// single pass builds.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "songmodel/smf_scanner.h"
#include "songmodel/smf_sinks.h"
#include "songmodel/song.h"

namespace qv {

namespace {

struct TrackJob {
    SmfLoadContext ctx;
    std::unique_ptr<CMidiTrack> conductor;
    int result = kSmfOk;
    bool done = false;
};

struct PendingTables {
    std::vector<QvHandle> handles;
    ~PendingTables() {
        for (QvHandle h : handles) qv::mem::Free(h);
    }
};

// Appends the conductor records a track wrote to the song's conductor, as the sinks wrote them.
bool AppendConductorRecords(CMidiTrack& to, const CMidiTrack& from) {
    for (const EventRecord* r = from.m_pLocked; r < from.m_pAppend; ++r) {
        bool ok = r->IsEnd()     ? to.AppendEnd(r->Time())
                  : r->IsTempo() ? to.AppendTempo(r->Time(), r->Bpm())
                                 : to.AppendSysexRef(r->Time(), r->SysexOffset());
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int ParseTracksInThreads(CSmfScanner& scanner, SmfLoadContext& song, int threads) {
    const SmfScanInfo& info = *scanner.Info();
    const uint32_t count = scanner.FileTrackCount();
    std::vector<TrackJob> jobs;
    PendingTables tables;
    try {
        jobs.resize(count);
        tables.handles.resize(size_t(threads), nullptr);
    } catch (const std::bad_alloc&) {
        return kSmfNoMemory;
    }
    // Everything is allocated here, before any thread starts.
    for (QvHandle& h : tables.handles) {
        h = qv::mem::Alloc(sizeof(SmfPendingNote) * 16 * 128);
        if (!h) return kSmfNoMemory;
    }
    size_t sysexAt = 0, textAt = 0;
    uint32_t textIndex = 0;
    for (uint32_t t = 0; t < count; ++t) {
        const SmfTrackStats& s = info.stats[t];
        TrackJob& job = jobs[t];
        job.ctx = song;
        job.ctx.imageRelease = nullptr;
        job.ctx.sysexOffset = sysexAt;
        sysexAt += size_t(s.sysexBytes) + 8 * size_t(s.sysexCount);
        job.ctx.sysexSize = std::min(sysexAt, song.sysexSize);
        job.ctx.textOffset = textAt;
        textAt += size_t(s.textBytes) + kTextRecordHead * size_t(s.textCount);
        job.ctx.textSize = std::min(textAt, song.textSize);
        job.ctx.textCount = textIndex;
        textIndex += s.textCount;
        job.conductor.reset(new (std::nothrow) CMidiTrack(-1));
        if (!job.conductor || !job.conductor->Alloc(size_t(s.tempoCount) + s.sysexCount + 1)) return kSmfNoMemory;
        job.conductor->Lock();
        job.conductor->m_nEventCount = 0;
        job.ctx.conductor = job.conductor.get();
    }

    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    // The image is given back up to the first track not yet read.
    std::mutex releaseLock;
    uint32_t passed = 0;
    auto work = [&](SmfPendingNote* pending) {
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) return;
            uint32_t t = next.fetch_add(1);
            if (t >= count) return;
            TrackJob& job = jobs[t];
            job.ctx.pending = pending;
            job.result = ParseTrackIntoSong(scanner, job.ctx, t);
            // A table left with notes pending would mark them in the next track.
            if (job.result != kSmfOk) {
                failed = true;
                return;
            }
            if (!song.imageRelease) continue;
            std::lock_guard<std::mutex> hold(releaseLock);
            job.done = true;
            uint32_t before = passed;
            while (passed < count && jobs[passed].done) ++passed;
            if (passed != before)
                song.imageRelease->ReleaseBefore(passed < count ? size_t(info.chunks[2 * passed] - song.image)
                                                                : size_t(-1));
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        auto* pending = static_cast<SmfPendingNote*>(qv::mem::Lock(tables.handles[size_t(i)]));
        try {
            helpers.emplace_back(work, pending);
        } catch (const std::system_error&) {
            break;  // the threads that did start, and this one, read every track
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    work(static_cast<SmfPendingNote*>(qv::mem::Lock(tables.handles[0])));
    for (auto& h : helpers) h.join();

    // The first track that failed, in file order, says why, as a single pass would.
    for (const TrackJob& job : jobs)
        if (job.result != kSmfOk) return job.result;
    for (uint32_t t = 0; t < count; ++t) {
        if (!AppendConductorRecords(*song.conductor, *jobs[t].conductor)) return kSmfBadHeader;
        song.latestEnd = std::max(song.latestEnd, jobs[t].ctx.latestEnd);
    }
    song.textCount = textIndex;
    return kSmfOk;
}

}  // namespace qv
