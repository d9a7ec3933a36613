// CSong::LoadSmf: the scan sizes every block, the parse fills them in the track order; on one
// thread, a file that allows it is read in one pass, its blocks growing as they fill.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "resources/strings.h"
#include "songmodel/image_pages.h"
#include "songmodel/scratch_table.h"
#include "songmodel/smf_scanner.h"
#include "songmodel/smf_sinks.h"
#include "songmodel/song.h"

namespace qv {

namespace {

constexpr long kLoadSteps = 7;
constexpr unsigned kMaxThreads = 4;
constexpr size_t kThreadedSize = 1 << 20;
// Below this many bytes a track on average, a read on one thread scans first: the blocks a read in
// one pass gives each track, as many records as its bytes could make, would weigh more than the
// records themselves in a song of many small tracks.
constexpr size_t kOnePassTrackBytes = 4096;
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
        bool inOrder = (time > lastTime) | ((time == lastTime) & v.IsNote() & (v.Velocity() > 0));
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

// A block of a read in one pass, shrunk to the bytes used, or freed when none were.
bool FitOrFree(QvHandle& block, size_t used) {
    if (!used) {
        qv::mem::Free(block);
        block = nullptr;
        return true;
    }
    return used == qv::mem::Size(block) || qv::mem::Realloc(block, used);
}

// The song's length: the last time rounded up to whole measures.
uint64_t RoundUpToMeasures(uint64_t time, uint64_t measure) {
    return time % measure ? (time / measure + 1) * measure : time;
}

}  // namespace

int CSong::LoadSmf(const uint8_t* image, size_t size) {
    m_bUnrecognized = false;
    m_nUnrecognizedOffset = 0;
    m_LoadError = SmfLoadError::None;
    m_strLoadReason.clear();
    IProgress* progress = m_pProgress;
    auto step = [progress] {
        if (progress) progress->Step();
    };
    if (progress) {
        progress->Begin(kLoadSteps);
        progress->PostEnd();
    }
    Clear();
    step();

    auto fail = [this](SmfLoadError error, const char* reason = nullptr) {
        Clear();
        m_LoadError = error;
        if (reason) m_strLoadReason = reason;
        else if (error == SmfLoadError::NoMemory) m_strLoadReason = "not enough memory";
        else if (error == SmfLoadError::BadData && m_strLoadReason.empty()) m_strLoadReason = "damaged data";
        return 0;
    };

    // Tracks are read apart on other cores where the file is large enough to be worth it.
    unsigned threads = g_nSmfReadThreads;
    if (!threads) threads = size < kThreadedSize ? 1 : std::min(std::thread::hardware_concurrency(), kMaxThreads);
    CSmfScanner scanner(image, size);
    // What a song keeps of its last file when a scan refuses the next one: a read in one pass
    // that refuses what a scan would have puts it back.
    const int kept[4] = {m_nFormat, m_nDivision, m_nNumerator, m_nDenomPower};
    auto keep = [&] {
        m_nFormat = kept[0];
        m_nDivision = kept[1];
        m_nNumerator = kept[2];
        m_nDenomPower = kept[3];
    };
    auto refuse = [&](int result) {
        m_bUnrecognized = scanner.Unrecognized();
        m_nUnrecognizedOffset = static_cast<unsigned long>(scanner.UnrecognizedOffset());
        m_strLoadReason = scanner.FaultReason();
        if (result == kSmfNoImage) m_strLoadReason = size ? "no data" : "the file is empty";
        return fail(ErrorOf(result, m_bUnrecognized));
    };
    SmfScanInfo* info = nullptr;
    // On one thread, a file that allows it is read in one pass: its first track alone is scanned
    // first, for the song's meter and whether it holds ordinary events as well.
    int result = -1;
    if (threads == 1 && g_nSmfOnePass)
        result = scanner.ScanLayout(&info, g_nSmfOnePass == 2 ? 0 : kOnePassTrackBytes);
    const bool onePass = result == kSmfOk;
    if (result == -1) result = scanner.Scan(&info, int(threads));
    if (result != kSmfOk) return refuse(result);
    step();

    m_nFormat = info->format;
    m_nDivision = info->division;
    m_nNumerator = info->numerator;
    m_nDenomPower = info->denomPower;
    uint64_t measure = (uint64_t(m_nDivision) * 4 * uint64_t(m_nNumerator)) >> m_nDenomPower;
    uint64_t length = RoundUpToMeasures(info->lastTime, measure);
    // The conductor's end record holds the length in 24 bits. In one pass only the first track's
    // time is known yet.
    if (length > kMaxTick && !onePass) return fail(SmfLoadError::TooLong);
    m_nLength = int(length);

    // In one pass the blocks start at what the first track needs and grow as the others are read.
    const size_t room = onePass ? kOnePassRoom : 0;
    m_nSysexCount = int(info->sysexCount);
    if (info->sysexCount || onePass) {
        m_hSysex = qv::mem::Alloc(size_t(info->sysexBytes) + 8 * size_t(info->sysexCount) + room);
        if (!m_hSysex) return fail(SmfLoadError::NoMemory);
    }
    if (info->textCount || onePass) {
        const size_t textSize = size_t(info->textBytes) + kTextRecordHead * size_t(info->textCount) + room;
        m_hText = qv::mem::Alloc(textSize);
        if (!m_hText) return fail(SmfLoadError::NoMemory);
        try {
            // In one pass, a type for every record the block can hold: each takes a head and a byte.
            m_TextTypes.assign(onePass ? textSize / (kTextRecordHead + 1) + 1 : info->textCount, 0x01);
        } catch (const std::bad_alloc&) {
            return fail(SmfLoadError::NoMemory);
        }
    }
    step();

    m_pConductor.reset(new (std::nothrow) CMidiTrack(-1));
    uint32_t tempoRoom = info->tempoCount ? info->tempoCount : 1;
    if (!m_pConductor || !m_pConductor->Alloc(size_t(info->sysexCount) + tempoRoom + 1 + room))
        return fail(SmfLoadError::NoMemory);
    try {
        m_Tracks.reserve(size_t(info->trackCount));
    } catch (const std::bad_alloc&) {
        return fail(SmfLoadError::NoMemory);
    }
    CScratchTable fileRecords;
    if (info->format == 1) {
        if (!fileRecords.Alloc(sizeof(uint32_t) * info->statsCount)) return fail(SmfLoadError::NoMemory);
        uint32_t* records = fileRecords.As<uint32_t>();
        for (uint32_t t = 0; t < info->statsCount; ++t) records[t] = info->stats[t].channelEvents;
        // Past the first track, one pass gives each as many records as its bytes could make: a
        // counted message takes a delta and a data byte at least.
        if (onePass)
            for (uint32_t t = 1; t < info->statsCount; ++t)
                records[t] = uint32_t(size_t(info->chunks[2 * t + 1] - info->chunks[2 * t]) / 2);
    }
    // Read on one thread, a format 1 file's statistics are done with once its tracks are made:
    // their pages go as the tracks come, or a song of many small tracks would hold the whole
    // image, the statistics and the tracks at once.
    const bool statsGoFirst = info->format == 1 && !onePass && !(info->statsCount > 1 && threads > 1);
    CImagePages statsPages(reinterpret_cast<const uint8_t*>(info->stats),
                           statsGoFirst ? sizeof(SmfTrackStats) * info->statsCount : 0);
    if (info->format == 0) {
        for (int ch = 0; ch < 16; ++ch) {
            const SmfTrackStats& s = info->stats[ch];
            if (!s.channelEvents) continue;
            m_Tracks.emplace_back(new (std::nothrow) CMidiTrack(ch));
            CMidiTrack* t = m_Tracks.back().get();
            if (!t || !t->Alloc(size_t(s.channelEvents) + 1)) return fail(SmfLoadError::NoMemory);
            t->m_nChannelMask = 1u << ch;
            if (s.programCount) t->m_nProgram = s.firstProgram;
            if (s.volumeSeen) t->m_nVolume = s.firstVolume;
            if (s.panSeen) t->m_nPan = s.firstPan;
        }
    } else {
        for (int i = 0; i < info->trackCount; ++i) {
            const SmfTrackStats& s = info->TrackStats(i);
            m_Tracks.emplace_back(new (std::nothrow) CMidiTrack(i));
            CMidiTrack* t = m_Tracks.back().get();
            if (!t) return fail(SmfLoadError::NoMemory);
            // Its block comes when its file track is read.
            if (!s.channelEvents) continue;
            t->m_nChannelMask = s.channelMask;
            if (s.programCount) t->m_nProgram = s.firstProgram;
            if (s.volumeSeen) t->m_nVolume = s.firstVolume;
            if (s.panSeen) t->m_nPan = s.firstPan;
            statsPages.ReleaseBefore(size_t(&s + 1 - info->stats) * sizeof(SmfTrackStats));
        }
    }
    step();

    int slots = info->format == 0 ? 16 : (info->trackCount > 16 ? info->trackCount : 16);
    CScratchTable pending, map, deleted;
    if (!pending.Alloc(sizeof(SmfPendingNote) * 16 * 128) || !map.Alloc(sizeof(CMidiTrack*) * size_t(slots)) ||
        !deleted.Alloc(sizeof(uint32_t) * size_t(slots)))
        return fail(SmfLoadError::NoMemory);
    step();

    SmfLoadContext ctx;
    ctx.format = info->format;
    ctx.image = image;
    ctx.imageRelease = m_pImageRelease;
    ctx.conductor = m_pConductor.get();
    ctx.tracks = map.As<CMidiTrack*>();
    ctx.trackCount = info->format == 0 ? 16 : info->trackCount;
    for (auto& t : m_Tracks) ctx.tracks[t->m_nIndex] = t.get();
    ctx.pending = pending.As<SmfPendingNote>();
    ctx.deletedMarks = deleted.As<uint32_t>();
    ctx.sysex = static_cast<uint8_t*>(qv::mem::Lock(m_hSysex));
    ctx.sysexSize = qv::mem::Size(m_hSysex);
    ctx.text = static_cast<uint8_t*>(qv::mem::Lock(m_hText));
    ctx.textSize = qv::mem::Size(m_hText);
    ctx.textTypes = m_TextTypes.empty() ? nullptr : m_TextTypes.data();
    ctx.meterData = info->timeSigData;
    m_pConductor->Lock();
    m_pConductor->m_nEventCount = 0;
    if (info->format == 1) {
        ctx.fileRecords = fileRecords.As<uint32_t>();
        ctx.firstTrackIsOrdinary = info->firstTrackIsOrdinary;
    }
    // Records nearly arrive in order: putting one in its place nearly never moves it far.
    ctx.movesLeft = 64;
    for (auto& t : m_Tracks) {
        t->m_nEventCount = 0;
        if (info->format == 1) {
            const int fileTrack = info->firstTrackIsOrdinary ? t->m_nIndex : t->m_nIndex + 1;
            const uint32_t events = ctx.fileRecords[fileTrack];
            if (events) ctx.movesLeft += 4 * (uint64_t(events) + 1);
            continue;
        }
        if (!t->HasBlock()) continue;
        t->Lock();
        ctx.movesLeft += 4 * uint64_t(t->Capacity());
    }

    uint32_t failedTrack = 0;
    if (onePass) {
        ctx.onePass = true;
        ctx.sysexBlock = m_hSysex;
        ctx.textBlock = m_hText;
        ctx.textTypeList = &m_TextTypes;
        ctx.division = info->division;
        result = ParseIntoSongInOnePass(scanner, ctx, &failedTrack);
    } else if (info->format == 1 && info->statsCount > 1 && threads > 1) {
        result = ParseTracksInThreads(scanner, ctx, int(std::min(threads, info->statsCount)));
    } else {
        // Gone before the blocks are made: for a song of many small tracks they weigh about as
        // much as the records.
        if (info->format == 1) scanner.FreeStats();
        result = ParseIntoSong(scanner, ctx);
    }
    m_nTextCount = int(ctx.textCount);
    qv::mem::Unlock(m_hSysex);
    qv::mem::Unlock(m_hText);
    // Unscanned, a damaged track is scanned now, for the refusal a scan of the file would give.
    if (result != kSmfOk && result != kSmfNoMemory && onePass) {
        const int refusal = scanner.ScanFailedTrack(failedTrack);
        if (refusal != kSmfOk) {
            keep();
            return refuse(refusal);
        }
    }
    if (result != kSmfOk)
        return fail(result == kSmfTooLong    ? SmfLoadError::TooLong
                    : result == kSmfNoMemory ? SmfLoadError::NoMemory
                                             : SmfLoadError::BadData);
    if (onePass) {
        if (ctx.sysexOffset > kSmfMaxSysexBlock) {
            keep();
            return fail(SmfLoadError::BadData, "its SysEx messages take more than 16 MiB");
        }
        // The blocks as a scan would have sized them.
        m_nSysexCount = int(ctx.sysexCount);
        if (!FitOrFree(m_hSysex, ctx.sysexOffset) || !FitOrFree(m_hText, ctx.textOffset))
            return fail(SmfLoadError::NoMemory);
        m_TextTypes.resize(ctx.textCount);
        m_TextTypes.shrink_to_fit();
        if (ctx.meterFound) {
            m_nNumerator = ctx.meterNumerator;
            m_nDenomPower = ctx.meterPower;
            measure = (uint64_t(m_nDivision) * 4 * uint64_t(m_nNumerator)) >> m_nDenomPower;
        }
        info->lastTime = std::max(info->lastTime, ctx.lastTime);
        length = RoundUpToMeasures(info->lastTime, measure);
        if (length > kMaxTick) return fail(SmfLoadError::TooLong);
        m_nLength = int(length);
    }
    // A note given the shortest length may end past every end-of-track event.
    if (ctx.latestEnd > info->lastTime) {
        length = RoundUpToMeasures(ctx.latestEnd, measure);
        if (length > kMaxTick) return fail(SmfLoadError::TooLong);
        m_nLength = int(length);
    }

    m_pConductor->SetEndTime(uint32_t(m_nLength));
    step();

    CompactAndSortLoadedTrack(*m_pConductor, 0);
    m_pConductor->Unlock();
    FitBlock(*m_pConductor);
    // The parse left each track in order.
    for (size_t i = 0; i < m_Tracks.size(); ++i) {
        CMidiTrack& t = *m_Tracks[i];
        if (!t.HasBlock()) continue;
        t.Unlock();
        FitBlock(t);
    }
    step();
    return 1;
}

std::string ImportErrorText(const std::string& fileName, const std::string& reason) {
    std::string text = LoadString(IDS_IMPORT_ERROR);
    if (reason.empty() && fileName.empty()) return text;
    text += "\n";
    if (!fileName.empty()) text += fileName + (reason.empty() ? "" : ": ");
    return text + reason;
}

void CSong::ReportImportError(IMessageSink& sink, const std::string& fileName) const {
    if (m_bUnrecognized) {
        char text[96];
        std::snprintf(text, sizeof text, LoadString(IDS_UNRECOGNIZED_DATA), m_nUnrecognizedOffset);
        sink.ShowMessage(IDS_UNRECOGNIZED_DATA, text);
        return;
    }
    if (m_LoadError == SmfLoadError::Format2) {
        sink.ShowMessage(IDS_FORMAT2_UNSUPPORTED, LoadString(IDS_FORMAT2_UNSUPPORTED));
        return;
    }
    sink.ShowMessage(IDS_IMPORT_ERROR, ImportErrorText(fileName, m_strLoadReason));
}

}  // namespace qv
