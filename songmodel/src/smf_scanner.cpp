#include "songmodel/smf_scanner.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "songmodel/event_record.h"

namespace qv {

namespace {

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Smallest track chunk: "MTrk", length, and a delta with an end-of-track event.
constexpr size_t kMinTrackChunk = 12;


// Note-ons and other channel messages count; note-offs do not. Mostly without branches, since
// the message kinds of a track follow no pattern a branch could learn.
// Inlined into each form of the scan loop, which runs it once per event.
// shape: the message's entry in kSmfDataShape. known: set once both first values of s are seen, a
// flag in a register for the loop to test; null when s changes from message to message.
[[gnu::always_inline]] inline void CountChannelMessage(SmfTrackStats& s, const SmfChannelMessage& m, uint32_t shape,
                                                       bool* known) {
    uint8_t type = m.status & 0xF0;
    uint32_t counts = IsCountedEvent(shape, m);
    s.channelEvents += counts;
    s.channelMask |= counts << (m.status & 0x0F);
    // Once both first values are known, which a track tells early if at all, a branch that is
    // always taken skips the rest.
    if (!(known ? *known : s.volumeSeen & s.panSeen)) {
        bool volume = (type == 0xB0) & (m.d1 == 7);
        bool pan = (type == 0xB0) & (m.d1 == 10);
        s.firstVolume = (volume & !s.volumeSeen) ? m.d2 : s.firstVolume;
        s.firstPan = (pan & !s.panSeen) ? m.d2 : s.firstPan;
        s.volumeSeen |= volume;
        s.panSeen |= pan;
        if (known) *known = s.volumeSeen & s.panSeen;
    }
    if (type == 0xC0 && s.programCount++ == 0) s.firstProgram = m.d1;
}

}  // namespace

CSmfScanner::~CSmfScanner() { FreeInfo(); }

int CSmfScanner::Refuse(int result, const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_strFault = text;
    return result;
}

void CSmfScanner::FreeInfo() {
    if (!m_pInfo) return;
    qv::mem::Unlock(m_pInfo->hStats);
    qv::mem::Free(m_pInfo->hStats);
    qv::mem::Unlock(m_pInfo->hChunks);
    qv::mem::Free(m_pInfo->hChunks);
    delete m_pInfo;
    m_pInfo = nullptr;
}

void CSmfScanner::FreeStats() {
    if (!m_pInfo) return;
    qv::mem::Unlock(m_pInfo->hStats);
    qv::mem::Free(m_pInfo->hStats);
    m_pInfo->hStats = nullptr;
    m_pInfo->stats = nullptr;
}

// How many of the announced track chunks begin where the lengths put them, from pos on.
uint32_t CSmfScanner::CountTrackChunks(size_t pos, uint32_t announced) const {
    uint32_t found = 0;
    while (found < announced && m_nSize - pos >= 8) {
        const uint8_t* p = m_pImage + pos;
        for (int i = 0; i < 4; ++i)
            if (p[i] < 0x20 || p[i] > 0x7E) return found;
        const uint32_t len = Be32(p + 4);
        found += std::memcmp(p, "MTrk", 4) == 0;
        // A chunk cut short counts: reading it says that the file ends inside it.
        if (len > m_nSize - pos - 8) return found;
        pos += 8 + size_t(len);
    }
    return found;
}

bool StartsAsSmfHeader(const uint8_t* image, size_t size) { return size >= 4 && std::memcmp(image, "MThd", 4) == 0; }

// The header's checks, the info's allocation and the division: what every scan does first.
int CSmfScanner::ScanHeader(uint32_t* tracksOut, size_t* posOut) {
    if (!m_pImage) return kSmfNoImage;
    FreeInfo();
    m_bUnrecognized = false;
    m_nUnrecognizedOffset = 0;
    m_strFault.clear();
    m_nFaultOffset = 0;
    m_nFaultTrack = -1;

    const uint8_t* img = m_pImage;
    if (m_nSize == 0) return Refuse(kSmfBadHeader, "the file is empty");
    if (!StartsAsSmfHeader(img, m_nSize)) return Refuse(kSmfBadHeader, "it is not a Standard MIDI File");
    if (m_nSize < 14) return Refuse(kSmfBadHeader, "the file ends inside its header");
    // A longer header may carry fields of a later version: they are skipped.
    uint32_t headerLength = Be32(img + 4);
    if (headerLength < 6) return Refuse(kSmfBadHeader, "its header is damaged");
    if (headerLength > m_nSize - 8) return Refuse(kSmfBadHeader, "the file ends inside its header");
    uint16_t format = Be16(img + 8);
    if (format == 2) return kSmfFormat2;
    if (format > 1) return Refuse(kSmfBadHeader, "format %u is unknown", unsigned(format));
    size_t pos = 8 + size_t(headerLength);
    uint32_t fileTracks = format == 0 ? 1 : Be16(img + 10);
    // A format 0 header that announces several track chunks, and has them: each is read as a track
    // of its own, as in format 1, rather than all but the first being dropped.
    if (format == 0 && Be16(img + 10) > 1) {
        const uint32_t present = CountTrackChunks(pos, Be16(img + 10));
        if (present > 1) {
            format = 1;
            fileTracks = present;
        }
    }
    // Refuse before allocating: an empty format 1 file, or more tracks than the bytes can hold.
    if (fileTracks == 0) return Refuse(kSmfBadHeader, "no tracks");
    if (fileTracks * kMinTrackChunk > m_nSize - pos)
        return Refuse(kSmfBadHeader, "the file is too short for the %u track%s its header announces",
                      unsigned(fileTracks), fileTracks == 1 ? "" : "s");

    auto* info = new (std::nothrow) SmfScanInfo;
    if (!info) return Refuse(kSmfNoMemory, "not enough memory");
    m_pInfo = info;
    info->format = format;
    info->statsCount = format == 0 ? 16 : fileTracks;
    info->hStats = qv::mem::Alloc(sizeof(SmfTrackStats) * info->statsCount);
    info->hChunks = qv::mem::Alloc(sizeof(const uint8_t*) * 2 * fileTracks);
    if (!info->hStats || !info->hChunks) {
        FreeInfo();
        return Refuse(kSmfNoMemory, "not enough memory");
    }
    info->stats = static_cast<SmfTrackStats*>(qv::mem::Lock(info->hStats));
    info->chunks = static_cast<const uint8_t**>(qv::mem::Lock(info->hChunks));

    int16_t division = int16_t(Be16(img + 12));
    info->division = division;
    int result = kSmfOk;
    if (division < 0) {
        result = Refuse(kSmfBadDivision, "SMPTE time division is not supported");
    } else if (division == 0) {
        result = Refuse(kSmfBadDivision, "the time division is 0");
    } else if (division < 24) {
        result = Refuse(kSmfBadHeader, "a time division of %d ticks per quarter note is below 24", int(division));
    }
    if (result != kSmfOk) {
        FreeInfo();
        return result;
    }
    *tracksOut = fileTracks;
    *posOut = pos;
    return kSmfOk;
}

int CSmfScanner::Scan(SmfScanInfo** out, int threads) {
    if (out) *out = nullptr;
    uint32_t fileTracks = 0;
    size_t pos = 0;
    int result = ScanHeader(&fileTracks, &pos);
    if (result != kSmfOk) return result;
    SmfScanInfo* info = m_pInfo;
    const int format = info->format;

    int apart = format == 1 && fileTracks > 1 && threads > 1 ? ScanChunksApart(fileTracks, pos, threads) : -1;
    result = apart == -1 ? ScanChunks(fileTracks, pos) : apart;
    if (result == kSmfOk &&
        info->sysexBytes + 8 * uint64_t(info->sysexCount) > kSmfMaxSysexBlock)
        result = Refuse(kSmfBadData, "its SysEx messages take more than 16 MiB");
    if (result == kSmfOk && info->haveTimeSig) {
        // The song's meter is not kept in the text block.
        --info->textCount;
        info->textBytes -= m_nTimeSigBytes;
        if (format == 1) {
            --info->stats[m_nTimeSigTrack].textCount;
            info->stats[m_nTimeSigTrack].textBytes -= m_nTimeSigBytes;
        }
    }
    if (result != kSmfOk) {
        FreeInfo();
        return result;
    }

    if (format == 0) {
        for (int ch = 0; ch < 16; ++ch) info->trackCount += info->stats[ch].channelEvents > 0;
    } else {
        info->firstTrackIsOrdinary = info->stats[0].channelEvents > 0;
        info->trackCount = int(fileTracks) - (info->firstTrackIsOrdinary ? 0 : 1);
    }
    if (out) *out = info;
    return kSmfOk;
}

int CSmfScanner::ScanLayout(SmfScanInfo** out, size_t minTrackBytes) {
    *out = nullptr;
    uint32_t fileTracks = 0;
    size_t pos = 0;
    int result = ScanHeader(&fileTracks, &pos);
    if (result != kSmfOk) return result;
    SmfScanInfo* info = m_pInfo;
    if (info->format != 1 || fileTracks < 2 || m_nSize / fileTracks < minTrackBytes ||
        !FindChunksWhereLengthsSay(fileTracks, pos)) {
        FreeInfo();
        return -1;
    }
    // The first track is scanned first by Scan too, the same way, so that a refusal is the same.
    SmfTrackScan found;
    const uint8_t* stop = info->chunks[1];
    const uint8_t* after = nullptr;
    result = Merge(ScanTrack<false, false>(0, info->chunks[0], &stop, &after, found), 0, false, found);
    if (result != kSmfOk) {
        FreeInfo();
        return result;
    }
    // The song's meter may stand in any track: the parse finds it.
    info->haveTimeSig = false;
    info->timeSigTime = 0;
    info->timeSigData = nullptr;
    info->numerator = 4;
    info->denomPower = 2;
    info->firstTrackIsOrdinary = info->stats[0].channelEvents > 0;
    info->trackCount = int(fileTracks) - (info->firstTrackIsOrdinary ? 0 : 1);
    *out = info;
    return kSmfOk;
}

int CSmfScanner::ScanFailedTrack(uint32_t fileTrack) {
    if (!m_pInfo || fileTrack >= FileTrackCount()) return kSmfOk;
    SmfTrackScan found;
    const uint8_t* stop = m_pInfo->chunks[2 * fileTrack + 1];
    const uint8_t* after = nullptr;
    return Merge(ScanTrack<false, false>(int(fileTrack), m_pInfo->chunks[2 * fileTrack], &stop, &after, found),
                 fileTrack, false, found);
}

namespace {

// Four characters of a chunk type and a length field: what the next chunk must begin with.
bool ChunkHeaderAt(const uint8_t* p, const uint8_t* end) {
    if (end - p < 8) return false;
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

}  // namespace

// Adds what a track's scan found to the info, in file order. cut: the chunk's length runs past
// the file's end.
int CSmfScanner::Merge(int result, uint32_t fileTrack, bool cut, const SmfTrackScan& found) {
    SmfScanInfo& info = *m_pInfo;
    if (result != kSmfOk) {
        m_bUnrecognized = found.unrecognized;
        m_nUnrecognizedOffset = found.unrecognizedOffset;
        m_nFaultOffset = found.unrecognized ? found.unrecognizedOffset : found.badOffset;
        m_nFaultTrack = int(fileTrack);
        // Tracks are counted from 1 in the file's order, the conductor first.
        const unsigned n = unsigned(fileTrack) + 1;
        if (result == kSmfBadData && !found.unrecognized) {
            if (cut) return Refuse(kSmfTruncated, "the file ends inside track %u", n);
            return Refuse(result, "damaged data in track %u at byte 0x%zX", n, found.badOffset);
        }
        if (result == kSmfNoMemory) return Refuse(result, "not enough memory");
        return result;
    }
    info.sysexCount += found.counts.sysexCount;
    info.sysexBytes += found.counts.sysexBytes;
    info.textCount += found.counts.textCount;
    info.textBytes += found.counts.textBytes;
    info.tempoCount += found.counts.tempoCount;
    info.lastTime = std::max(info.lastTime, found.lastTime);
    if (found.haveTimeSig && (!info.haveTimeSig || found.timeSigTime < info.timeSigTime)) {
        info.haveTimeSig = true;
        info.timeSigTime = found.timeSigTime;
        info.timeSigData = found.timeSigData;
        info.numerator = found.numerator;
        info.denomPower = found.denomPower;
        m_nTimeSigTrack = fileTrack;
        m_nTimeSigBytes = uint64_t(found.timeSigLength) + 1;
    }
    return kSmfOk;
}

// Whether every track chunk stands where the length fields say, with a chunk or the image's end
// behind each; their bounds go into the info's chunks. Chunks of other types are skipped.
bool CSmfScanner::FindChunksWhereLengthsSay(uint32_t fileTracks, size_t pos) {
    const uint8_t* img = m_pImage;
    const uint8_t* imageEnd = img + m_nSize;
    for (uint32_t t = 0; t < fileTracks; ++t) {
        for (;;) {
            if (!ChunkHeaderAt(img + pos, imageEnd)) return false;
            if (std::memcmp(img + pos, "MTrk", 4) == 0) break;
            uint32_t len = Be32(img + pos + 4);
            if (len > m_nSize - pos - 8) return false;
            pos += 8 + size_t(len);
        }
        uint32_t len = Be32(img + pos + 4);
        if (len > m_nSize - pos - 8) return false;
        const uint8_t* declared = img + pos + 8 + len;
        if (!ChunkHeaderAt(declared, imageEnd) && !(declared == imageEnd && t + 1 == fileTracks)) return false;
        m_pInfo->chunks[2 * t] = img + pos + 8;
        m_pInfo->chunks[2 * t + 1] = declared;
        pos = size_t(declared - img);
    }
    return true;
}

// When every track chunk stands where the length fields say, with a chunk or the image's end behind
// each, the tracks are scanned apart on several threads; -1 when they do not (the single pass then
// finds what is wrong).
int CSmfScanner::ScanChunksApart(uint32_t fileTracks, size_t pos, int threads) {
    if (!FindChunksWhereLengthsSay(fileTracks, pos)) return -1;
    // What a run of tracks found, as Merge would have added it up track by track: the sums, the
    // earliest time signature (an earlier track wins a tie) and the first failure.
    struct RunScan {
        int result = kSmfOk;
        uint32_t timeSigTrack = 0;
        uint32_t failTrack = 0;
        SmfTrackScan sum;
    };
    std::vector<uint32_t> runs;
    std::vector<RunScan> found;
    try {
        runs = SplitTrackRuns(m_pInfo->chunks, fileTracks, threads);
        found.resize(runs.size() - 1);
    } catch (const std::bad_alloc&) {
        return Refuse(kSmfNoMemory, "not enough memory");
    }
    std::atomic<uint32_t> next{0};
    auto work = [&] {
        for (uint32_t r; (r = next.fetch_add(1)) < found.size();) {
            RunScan& run = found[r];
            for (uint32_t t = runs[r]; t < runs[r + 1]; ++t) {
                SmfTrackScan one;
                const uint8_t* stop = m_pInfo->chunks[2 * t + 1];
                const uint8_t* after = nullptr;
                int result = ScanTrack<false, false>(int(t), m_pInfo->chunks[2 * t], &stop, &after, one);
                if (result != kSmfOk) {
                    run.result = result;
                    run.failTrack = t;
                    run.sum.unrecognized = one.unrecognized;
                    run.sum.unrecognizedOffset = one.unrecognizedOffset;
                    run.sum.badOffset = one.badOffset;
                    break;
                }
                SmfTrackStats& sum = run.sum.counts;
                sum.sysexCount += one.counts.sysexCount;
                sum.sysexBytes += one.counts.sysexBytes;
                sum.textCount += one.counts.textCount;
                sum.textBytes += one.counts.textBytes;
                sum.tempoCount += one.counts.tempoCount;
                run.sum.lastTime = std::max(run.sum.lastTime, one.lastTime);
                if (one.haveTimeSig && (!run.sum.haveTimeSig || one.timeSigTime < run.sum.timeSigTime)) {
                    run.sum.haveTimeSig = true;
                    run.sum.timeSigTime = one.timeSigTime;
                    run.sum.timeSigData = one.timeSigData;
                    run.sum.timeSigLength = one.timeSigLength;
                    run.sum.numerator = one.numerator;
                    run.sum.denomPower = one.denomPower;
                    run.timeSigTrack = t;
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::exception&) {
            break;  // the threads that did start, and this one, scan every track
        }
    }
    work();
    for (auto& h : helpers) h.join();
    for (const RunScan& run : found) {
        // A failure is told by its own track, a success keeps the track of the run's meter.
        int r = Merge(run.result, run.result != kSmfOk ? run.failTrack : run.timeSigTrack, false, run.sum);
        if (r != kSmfOk) return r;
    }
    return kSmfOk;
}

// Finds and scans the track chunks, skipping chunks of other types by their length. A track
// chunk's length field may be wrong: one too large is cut at the image's end, and the next chunk
// is looked for behind the end-of-track event; one too small is read past (up to the image's end)
// when no chunk follows where it says. A chunk that runs past the image's end without reaching
// its end-of-track event is a file cut short, not a wrong length.
int CSmfScanner::ScanChunks(uint32_t fileTracks, size_t pos) {
    const uint8_t* img = m_pImage;
    const uint8_t* imageEnd = img + m_nSize;
    for (uint32_t t = 0; t < fileTracks; ++t) {
        const unsigned n = unsigned(t) + 1;
        for (;;) {
            if (m_nSize - pos < 8) return Refuse(kSmfBadHeader, "the file ends before track %u", n);
            if (!ChunkHeaderAt(img + pos, imageEnd))
                return Refuse(kSmfBadHeader, "no chunk where track %u should begin, at byte 0x%zX", n, pos);
            if (std::memcmp(img + pos, "MTrk", 4) == 0) break;
            uint32_t len = Be32(img + pos + 4);
            if (len > m_nSize - pos - 8) return Refuse(kSmfBadHeader, "the file ends inside a chunk before track %u", n);
            pos += 8 + size_t(len);
        }
        uint32_t len = Be32(img + pos + 4);
        const uint8_t* from = img + pos + 8;
        const bool cut = len > m_nSize - pos - 8;
        const uint8_t* declared = cut ? imageEnd : from + len;
        const uint8_t* stop = declared;
        const uint8_t* after = nullptr;  // behind its end-of-track event
        bool mayExtend = declared != imageEnd && !ChunkHeaderAt(declared, imageEnd);
        bool declaredFits = ChunkHeaderAt(declared, imageEnd) || (declared == imageEnd && t + 1 == fileTracks);
        const bool trusted = !cut && declaredFits;
        SmfTrackScan found;
        int r;
        if (m_pInfo->format == 0)
            r = mayExtend ? ScanTrack<true, true>(int(t), from, &stop, &after, found, false)
                          : ScanTrack<false, true>(int(t), from, &stop, &after, found, trusted);
        else
            r = mayExtend ? ScanTrack<true, false>(int(t), from, &stop, &after, found, false)
                          : ScanTrack<false, false>(int(t), from, &stop, &after, found, trusted);
        r = Merge(r, t, cut, found);
        if (r != kSmfOk) return r;
        if (cut && !after) {
            m_nFaultTrack = int(t);
            return Refuse(kSmfTruncated, "the file ends inside track %u", n);
        }
        m_pInfo->chunks[2 * t] = from;
        // The parse stops at the end-of-track event that ended the scan.
        m_pInfo->chunks[2 * t + 1] = after ? after : stop;
        // Where the length says, unless no chunk is there and one follows the end-of-track event.
        const uint8_t* next = declared;
        if (stop != declared || (!declaredFits && after && ChunkHeaderAt(after, imageEnd))) next = after ? after : stop;
        pos = size_t(next - img);
    }
    return kSmfOk;
}

// kMayExtend: the chunk's length may be too small, since no chunk follows where it ends; reading
// then goes on past it. Apart, so that the usual chunk is read without that bookkeeping.
// kPerChannel: format 0, counted by channel; else by track, in a copy that stays in registers.
template <bool kMayExtend, bool kPerChannel>
int CSmfScanner::ScanTrack(int fileTrack, const uint8_t* from, const uint8_t** to, const uint8_t** after,
                           SmfTrackScan& found, bool lengthTrusted) {
    const SmfScanInfo& info = *m_pInfo;
    // Format 1's first track is counted too, in case it carries channel events.
    SmfTrackStats track{};
    auto finish = [&] {
        found.counts = track;
        if constexpr (!kPerChannel) info.stats[fileTrack] = track;
        return int(kSmfOk);
    };
    const uint8_t* imageEnd = m_pImage + m_nSize;
    bool extended = false;
    SmfTrackCursor c;
    c.Start(m_pImage, from, *to, uint32_t(info.division), 0);
    // A SysEx message whose last packet did not end it: the next 0xF7 packet continues it.
    bool sysexOpen = false;
    bool firstsKnown = false;  // the track's first volume and pan values
    SmfEvent ev;
    SmfChannelMessage m;
    [[maybe_unused]] const uint8_t* eventStart = nullptr;
    [[maybe_unused]] uint64_t eventTime = 0;
    [[maybe_unused]] uint8_t running = 0;
    for (;;) {
        if (!kMayExtend || !extended) {
            ReadChannelRun(c, [&](uint64_t, const SmfChannelMessage& msg, uint32_t shape) {
                CountChannelMessage(kPerChannel ? info.stats[msg.status & 0x0F] : track, msg, shape,
                                    kPerChannel ? nullptr : &firstsKnown);
                return true;
            });
        }
        if constexpr (kMayExtend) {
            eventStart = c.p;
            eventTime = c.time;
            running = c.running;
        }
        if (kMayExtend && extended && imageEnd - c.p >= 8 && std::memcmp(c.p, "MTrk", 4) == 0) {
            // Read past a too small length into the next track: this one ended without its event.
            *to = c.p;
            *after = c.p;
            found.lastTime = c.time;
            return finish();
        }
        int next = ReadNextEvent(c, &m, &ev);
        if (next == kSmfNextChannel) {
            CountChannelMessage(kPerChannel ? info.stats[m.status & 0x0F] : track, m, kSmfDataShape[m.status >> 4],
                                kPerChannel ? nullptr : &firstsKnown);
            continue;
        }
        if (next == kSmfNextTooLong) return kSmfTooLong;
        if (kMayExtend && (next == kSmfNextEnd || next == kSmfNextBad) && !extended) {
            // Read the event again with the image's end as the limit.
            extended = true;
            c.p = eventStart;
            c.time = eventTime;
            c.running = running;
            c.end = imageEnd;
            *to = imageEnd;
            continue;
        }
        if (next == kSmfNextEnd) {
            // No end-of-track event: the track ends with its last event.
            found.lastTime = c.time;
            *after = nullptr;
            return finish();
        }
        if (next == kSmfNextBad) {
            found.badOffset = size_t(c.p - m_pImage);
            return kSmfBadData;
        }
        switch (ev.type) {
            case kSmfSysex:
            case kSmfSysexCont:
                if (ev.type == kSmfSysexCont && sysexOpen) {
                    track.sysexBytes += ev.value;
                } else {
                    // An 0xF0 packet, or an 0xF7 "escape" that stands alone: a record of its own.
                    ++track.sysexCount;
                    track.sysexBytes += uint64_t(ev.value) + 1;
                }
                sysexOpen = SysexLeftOpen(ev, sysexOpen);
                break;
            case kSmfText:
            case kSmfKeySig:
            case kSmfMeta:
            case kSmfPort:
                ++track.textCount;
                track.textBytes += uint64_t(ev.length) + 1;
                break;
            case kSmfTempo:
                ++track.tempoCount;
                break;
            case kSmfTimeSig:
                // Kept as it came, but for the song's meter: the earliest, wherever it stands. Times
                // only grow along a track, so its first is its earliest.
                ++track.textCount;
                track.textBytes += uint64_t(ev.length) + 1;
                if (!found.haveTimeSig && UsableTimeSig(info.division, ev.value, ev.value2)) {
                    found.haveTimeSig = true;
                    found.timeSigTime = ev.time;
                    found.timeSigData = ev.data;
                    found.timeSigLength = ev.length;
                    found.numerator = int(ev.value);
                    found.denomPower = ev.value2;
                }
                break;
            case kSmfUndefined:
                found.unrecognized = true;
                found.unrecognizedOffset = c.eventOffset;
                return kSmfBadData;
            case kSmfEndOfTrack:
                // Behind an early one, the chunk's length holds more events: read on. A length that
                // does not fit the file says nothing, and the next chunk is looked for behind it.
                if (lengthTrusted && !extended && !EndOfTrackEndsChunk(c.p, c.end)) break;
                // Times only grow along a track, so its last event is its latest.
                found.lastTime = ev.time;
                *after = c.p;
                if (extended) *to = c.p;
                return finish();
            default:
                break;
        }
    }
}

}  // namespace qv
