#include "smf_song_build.h"

#include <cstring>
#include <new>

#include "songmodel/image_pages.h"

namespace qv {

namespace {

constexpr long kLoadSteps = 7;
// What a read in one pass adds to the blocks its first track's scan sizes, before they grow.
constexpr size_t kOnePassRoom = 256;

SmfLoadError ErrorOf(int result, bool unrecognized) {
    switch (result) {
        case kSmfNoMemory: return SmfLoadError::NoMemory;
        case kSmfNoImage: return SmfLoadError::NoImage;
        case kSmfBadHeader: return SmfLoadError::BadHeader;
        case kSmfBadDivision: return SmfLoadError::BadDivision;
        case kSmfTooLong: return SmfLoadError::TooLong;
        case kSmfFormat2: return SmfLoadError::Format2;
        case kSmfTruncated: return SmfLoadError::Truncated;
        default: return unrecognized ? SmfLoadError::Unrecognized : SmfLoadError::BadData;
    }
}

// Removes the deleted marks (the sinks counted them) and sorts, in one pass over the block.
// Records arrive nearly in order (notes are written at their note-on), so an insertion sort
// nearly never moves a record far; past a budget of moves the general sort takes over.
void CompactAndSortLoadedTrack(CMidiTrack& track, uint32_t deleted) {
    EventRecord* r = track.Records();
    size_t all = size_t(track.m_nEventCount) + 1;
    bool compact = deleted > 0;
    size_t budget = 4 * (all - deleted) + 64;
    bool sorting = true;
    size_t n = 0;
    uint32_t lastTime = 0;  // time of r[n - 1]
    for (size_t i = 0; i < all; ++i) {
        EventRecord v = r[i];
        if (compact && v.IsDeleted()) continue;
        uint32_t time = v.Time();
        size_t j = n++;
        // In order whatever the kinds when the time moves on; at the same time a note sorts after
        // everything but an end record, and nothing follows the end record of a track with notes.
        // One test for both, since which of them holds follows no pattern.
        const bool note = v.IsNote(), sounding = v.Velocity() > 0;
        bool inOrder = (time > lastTime) | ((time == lastTime) & note & sounding);
        if (j == 0 || inOrder) {
            r[j] = v;
            lastTime = time;
            continue;
        }
        if (sorting) {
            while (j > 0 && CompareTrackEvents(r[j - 1], v) > 0) {
                r[j] = r[j - 1];
                --j;
                if (--budget == 0) {
                    sorting = false;
                    break;
                }
            }
        }
        r[j] = v;
        // r[n - 1] is v itself unless v moved back.
        if (j == n - 1) lastTime = time;
    }
    track.m_nEventCount -= uint32_t(all - n);
    if (!sorting) track.Sort();
}

// Shrinks a block to count + 1 records; a failed shrink keeps the larger block, its rest cleared
// (the parse does not clear a track's block before it fills it).
void FitBlock(CMidiTrack& track) {
    if (!track.HasBlock()) return;
    const size_t used = (size_t(track.m_nEventCount) + 1) * sizeof(EventRecord);
    if (qv::mem::Realloc(track.Handle(), used)) return;
    const size_t size = qv::mem::Size(track.Handle());
    if (size > used) std::memset(reinterpret_cast<uint8_t*>(track.Records()) + used, 0, size - used);
}

}  // namespace

CSmfLoadSteps::CSmfLoadSteps(IProgress* progress) : m_pProgress(progress) {
    if (!progress) return;
    progress->Begin(kLoadSteps);
    progress->PostEnd();
}

SmfLoadResult SmfRefused(CSong& song, SmfLoadError error, std::string reason) {
    song.Clear();
    SmfLoadResult result;
    result.error = error;
    result.reason = std::move(reason);
    if (error == SmfLoadError::NoMemory) result.reason = "not enough memory";
    else if (error == SmfLoadError::BadData && result.reason.empty()) result.reason = "damaged data";
    return result;
}

SmfLoadResult SmfRefusedByScan(CSong& song, const CSmfScanner& scanner, int refusal, size_t size) {
    std::string reason = scanner.FaultReason();
    if (refusal == kSmfNoImage) reason = size ? "no data" : "the file is empty";
    SmfLoadResult result = SmfRefused(song, ErrorOf(refusal, scanner.Unrecognized()), std::move(reason));
    result.offset = scanner.FaultOffset();
    result.track = scanner.FaultTrack();
    return result;
}

SmfLoadResult SmfParseRefused(CSong& song, int result) {
    return SmfRefused(song, result == kSmfTooLong    ? SmfLoadError::TooLong
                            : result == kSmfNoMemory ? SmfLoadError::NoMemory
                                                     : SmfLoadError::BadData);
}

uint64_t SmfMeasureTicks(const CSong& song) {
    return (uint64_t(song.m_nDivision) * 4 * uint64_t(song.m_nNumerator)) >> song.m_nDenomPower;
}

SmfLoadResult CSmfSongBuild::Make(const SmfScanInfo& info, const uint8_t* image, bool onePass, bool releaseStats) {
    CSong& song = m_song;
    song.m_nFormat = info.format;
    song.m_nDivision = info.division;
    song.m_nNumerator = info.numerator;
    song.m_nDenomPower = info.denomPower;
    uint64_t length = RoundUpToMeasures(info.lastTime, SmfMeasureTicks(song));
    // The conductor's end record holds the length in 24 bits. In one pass only the first track's
    // time is known yet.
    if (length > kMaxTick && !onePass) return SmfRefused(song, SmfLoadError::TooLong);
    song.m_nLength = int(length);

    // In one pass the blocks start at what the first track needs and grow as the others are read.
    const size_t room = onePass ? kOnePassRoom : 0;
    song.m_nSysexCount = int(info.sysexCount);
    if (info.sysexCount || onePass) {
        song.m_hSysex = qv::mem::Alloc(size_t(info.sysexBytes) + 8 * size_t(info.sysexCount) + room);
        if (!song.m_hSysex) return SmfRefused(song, SmfLoadError::NoMemory);
    }
    if (info.textCount || onePass) {
        const size_t textSize = size_t(info.textBytes) + kTextRecordHead * size_t(info.textCount) + room;
        song.m_hText = qv::mem::Alloc(textSize);
        if (!song.m_hText) return SmfRefused(song, SmfLoadError::NoMemory);
        try {
            // In one pass, a type for every record the block can hold: each takes a head and a byte.
            song.m_TextTypes.assign(onePass ? textSize / (kTextRecordHead + 1) + 1 : info.textCount, 0x01);
        } catch (const std::bad_alloc&) {
            return SmfRefused(song, SmfLoadError::NoMemory);
        }
    }
    m_steps.Step();

    song.m_pConductor.reset(new (std::nothrow) CMidiTrack(-1));
    uint32_t tempoRoom = info.tempoCount ? info.tempoCount : 1;
    if (!song.m_pConductor || !song.m_pConductor->Alloc(size_t(info.sysexCount) + tempoRoom + 1 + room))
        return SmfRefused(song, SmfLoadError::NoMemory);
    try {
        song.m_Tracks.reserve(size_t(info.trackCount));
    } catch (const std::bad_alloc&) {
        return SmfRefused(song, SmfLoadError::NoMemory);
    }
    if (info.format == 1) {
        if (!m_fileRecords.Alloc(sizeof(uint32_t) * info.statsCount)) return SmfRefused(song, SmfLoadError::NoMemory);
        uint32_t* records = m_fileRecords.As<uint32_t>();
        for (uint32_t t = 0; t < info.statsCount; ++t) records[t] = info.stats[t].channelEvents;
        // Past the first track, one pass gives each as many records as its bytes could make: a
        // counted message takes a delta and a data byte at least.
        if (onePass)
            for (uint32_t t = 1; t < info.statsCount; ++t)
                records[t] = uint32_t(size_t(info.chunks[2 * t + 1] - info.chunks[2 * t]) / 2);
    }
    // A format 1 file's statistics are done with once its tracks are made, unless the threads
    // still share them out: their pages go as the tracks come, or a song of many small tracks
    // would hold the whole image, the statistics and the tracks at once.
    const bool statsGoFirst = info.format == 1 && releaseStats;
    CImagePages statsPages(reinterpret_cast<const uint8_t*>(info.stats),
                           statsGoFirst ? sizeof(SmfTrackStats) * info.statsCount : 0);
    if (info.format == 0) {
        for (int ch = 0; ch < 16; ++ch) {
            const SmfTrackStats& s = info.stats[ch];
            if (!s.channelEvents) continue;
            song.m_Tracks.emplace_back(new (std::nothrow) CMidiTrack(ch));
            CMidiTrack* t = song.m_Tracks.back().get();
            if (!t || !t->Alloc(size_t(s.channelEvents) + 1)) return SmfRefused(song, SmfLoadError::NoMemory);
            t->m_nChannelMask = 1u << ch;
            if (s.programCount) t->m_nProgram = s.firstProgram;
            if (s.volumeSeen) t->m_nVolume = s.firstVolume;
            if (s.panSeen) t->m_nPan = s.firstPan;
        }
    } else if (statsGoFirst) {
        // Read on one thread, a track is made when its file track is read, from what it takes of
        // the statistics (8 bytes where a track takes 56): the image and every track are never
        // held at once.
        if (!m_trackStarts.Alloc(sizeof(SmfTrackStart) * size_t(info.trackCount)))
            return SmfRefused(song, SmfLoadError::NoMemory);
        SmfTrackStart* starts = m_trackStarts.As<SmfTrackStart>();
        for (int i = 0; i < info.trackCount; ++i) {
            const SmfTrackStats& s = info.TrackStats(i);
            SmfTrackStart& start = starts[i];
            start = SmfTrackStart{};
            if (!s.channelEvents) continue;
            start.channelMask = s.channelMask;
            if (s.programCount) start.program = s.firstProgram;
            if (s.volumeSeen) start.volume = s.firstVolume;
            if (s.panSeen) start.pan = s.firstPan;
            statsPages.ReleaseBefore(size_t(&s + 1 - info.stats) * sizeof(SmfTrackStats));
        }
    } else {
        for (int i = 0; i < info.trackCount; ++i) {
            const SmfTrackStats& s = info.TrackStats(i);
            song.m_Tracks.emplace_back(new (std::nothrow) CMidiTrack(i));
            CMidiTrack* t = song.m_Tracks.back().get();
            if (!t) return SmfRefused(song, SmfLoadError::NoMemory);
            // Its block comes when its file track is read.
            if (!s.channelEvents) continue;
            t->m_nChannelMask = s.channelMask;
            if (s.programCount) t->m_nProgram = s.firstProgram;
            if (s.volumeSeen) t->m_nVolume = s.firstVolume;
            if (s.panSeen) t->m_nPan = s.firstPan;
            statsPages.ReleaseBefore(size_t(&s + 1 - info.stats) * sizeof(SmfTrackStats));
        }
    }
    m_steps.Step();

    // Format 1 finds its tracks in the song itself; format 0 maps channels to them.
    int slots = info.format == 0 ? 16 : (info.trackCount > 16 ? info.trackCount : 16);
    if (!m_pending.Alloc(sizeof(SmfPendingNote) * 16 * 128) ||
        (info.format == 0 && !m_map.Alloc(sizeof(CMidiTrack*) * 16)) || !m_deleted.Alloc(sizeof(uint32_t) * size_t(slots)))
        return SmfRefused(song, SmfLoadError::NoMemory);
    m_steps.Step();

    SmfLoadContext& ctx = m_ctx;
    ctx.format = info.format;
    ctx.image = image;
    ctx.imageRelease = song.m_pImageRelease;
    ctx.conductor = song.m_pConductor.get();
    ctx.trackCount = info.format == 0 ? 16 : info.trackCount;
    if (info.format == 0) {
        ctx.tracks = m_map.As<CMidiTrack*>();
        for (auto& t : song.m_Tracks) ctx.tracks[t->m_nIndex] = t.get();
    } else {
        ctx.songTracks = song.m_Tracks.data();
    }
    ctx.pending = m_pending.As<SmfPendingNote>();
    ctx.deletedMarks = m_deleted.As<uint32_t>();
    ctx.sysex = static_cast<uint8_t*>(qv::mem::Lock(song.m_hSysex));
    ctx.sysexSize = qv::mem::Size(song.m_hSysex);
    ctx.text = static_cast<uint8_t*>(qv::mem::Lock(song.m_hText));
    ctx.textSize = qv::mem::Size(song.m_hText);
    ctx.textTypes = song.m_TextTypes.empty() ? nullptr : song.m_TextTypes.data();
    ctx.meterData = info.timeSigData;
    song.m_pConductor->Lock();
    song.m_pConductor->m_nEventCount = 0;
    if (info.format == 1) {
        ctx.fileRecords = m_fileRecords.As<uint32_t>();
        ctx.firstTrackIsOrdinary = info.firstTrackIsOrdinary;
        if (statsGoFirst) {
            ctx.trackStarts = m_trackStarts.As<SmfTrackStart>();
            ctx.trackList = &song.m_Tracks;
        }
    }
    // Records nearly arrive in order: putting one in its place nearly never moves it far.
    ctx.movesLeft = 64;
    if (info.format == 1)
        for (int i = 0; i < info.trackCount; ++i)
            if (const uint32_t events = ctx.fileRecords[info.firstTrackIsOrdinary ? i : i + 1])
                ctx.movesLeft += 4 * (uint64_t(events) + 1);
    for (auto& t : song.m_Tracks) {
        t->m_nEventCount = 0;
        if (info.format == 1 || !t->HasBlock()) continue;
        t->Lock();
        ctx.movesLeft += 4 * uint64_t(t->Capacity());
    }
    return {};
}

void CSmfSongBuild::EndParse() {
    m_song.m_nTextCount = int(m_ctx.textCount);
    qv::mem::Unlock(m_song.m_hSysex);
    qv::mem::Unlock(m_song.m_hText);
}

SmfLoadResult CSmfSongBuild::Finish(uint64_t lastTime) {
    CSong& song = m_song;
    if (m_ctx.latestEnd > lastTime) {
        const uint64_t length = RoundUpToMeasures(m_ctx.latestEnd, SmfMeasureTicks(song));
        if (length > kMaxTick) return SmfRefused(song, SmfLoadError::TooLong);
        song.m_nLength = int(length);
    }
    song.m_pConductor->SetEndTime(uint32_t(song.m_nLength));
    m_steps.Step();

    CompactAndSortLoadedTrack(*song.m_pConductor, 0);
    song.m_pConductor->Unlock();
    FitBlock(*song.m_pConductor);
    // The parse left each track in order.
    for (size_t i = 0; i < song.m_Tracks.size(); ++i) {
        CMidiTrack& t = *song.m_Tracks[i];
        if (!t.HasBlock()) continue;
        t.Unlock();
        FitBlock(t);
    }
    m_steps.Step();
    return {};
}

}  // namespace qv
