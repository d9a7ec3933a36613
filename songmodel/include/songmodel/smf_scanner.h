#pragma once
// The two passes of the reader: Scan validates the file and sizes every allocation; Parse hands
// each event to the sinks that write the song.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memblock.h"
#include "songmodel/event_record.h"
#include "songmodel/smf_event.h"

namespace qv {

enum SmfResult {
    kSmfOk = 0,
    kSmfNoMemory = 1,
    kSmfNoImage = 2,
    kSmfBadHeader = 3,    // bad header or chunk; from Parse: a sink refused an event
    kSmfBadDivision = 4,  // SMPTE or zero division
    kSmfBadData = 5,
    kSmfTooLong = 6,      // a time beyond 24 bits
    kSmfFormat2 = 7,      // a valid header of a format the song cannot hold
    kSmfTruncated = 8,    // a track chunk cut by the file's end before its end-of-track event
};

// Whether an end-of-track event at p ends the track whose chunk ends at end: nothing but zeros
// (padding) stands behind it, or the next chunk does. Anything else is events that a writer left
// behind an early end-of-track event: they are the track's music and are read on.
inline bool EndOfTrackEndsChunk(const uint8_t* p, const uint8_t* end) {
    if (end - p >= 8 && std::memcmp(p, "MTrk", 4) == 0) return true;
    for (; p < end; ++p)
        if (*p) return false;
    return true;
}

// SysEx references hold a 24-bit offset into the SysEx block.
inline constexpr uint64_t kSmfMaxSysexBlock = uint64_t(kMaxTick) + 1;

// A time signature whose measure comes out as 0 ticks (numerator 0, or a denominator power
// that shifts everything away) would make every measure computation divide by zero.
inline bool UsableTimeSig(int division, uint32_t numerator, uint32_t power) {
    if (numerator == 0 || power > 31) return false;
    return ((uint64_t(division) * 4 * numerator) >> power) > 0;
}

// Statistics of one track (format 1: one file track; format 0: one channel).
// One per file track, all held at once while the song's tracks are made: no padding between fields.
struct SmfTrackStats {
    uint32_t channelEvents;   // note-ons plus other channel messages
    uint32_t channelMask;
    uint32_t programCount;
    // Format 1: what the track adds to the blocks and the conductor, as SmfScanInfo counts it
    // (textCount and textBytes: the meta events the text block keeps).
    uint32_t tempoCount;
    uint32_t sysexCount;
    uint32_t textCount;
    uint64_t sysexBytes;
    uint64_t textBytes;
    uint8_t firstProgram;     // meaningful when programCount > 0
    // The first value of the volume (7) and pan (10) controllers, meaningful when seen.
    bool volumeSeen;
    bool panSeen;
    uint8_t firstVolume;
    uint8_t firstPan;
};
static_assert(sizeof(SmfTrackStats) == 48, "a field out of place pads every file track");

struct SmfScanInfo {
    int format = 0;
    int division = 0;
    int trackCount = 0;        // tracks the song will have
    int numerator = 4;
    int denomPower = 2;
    bool haveTimeSig = false;  // a usable time signature was seen
    uint64_t timeSigTime = 0;  // and its time: the earliest of any track counts
    // Its data in the image: the song holds it as its meter, the parse keeps the others as they came.
    const uint8_t* timeSigData = nullptr;
    uint32_t tempoCount = 0;
    uint32_t sysexCount = 0;
    uint64_t sysexBytes = 0;
    uint32_t textCount = 0;
    uint64_t textBytes = 0;
    uint64_t lastTime = 0;
    // Format 1 only: the first file track carries channel events, so it is read as track 0 as
    // well as the conductor, and file track t becomes song track t instead of t - 1.
    bool firstTrackIsOrdinary = false;
    uint32_t statsCount = 0;   // format 0: 16; format 1: the file's track count
    QvHandle hStats = nullptr; // statsCount SmfTrackStats, kept locked
    SmfTrackStats* stats = nullptr;
    // Where each file track's events begin and where reading them must stop (format 1: statsCount
    // entries; format 0: 1). The stop is the chunk's end, or the image's end when the chunk's
    // length field was too small.
    QvHandle hChunks = nullptr;
    const uint8_t** chunks = nullptr;  // 2 pointers per track: first event, chunk end

    // Statistics of song track t (format 0: channel t).
    const SmfTrackStats& TrackStats(int t) const {
        return stats[format == 0 ? t : (firstTrackIsOrdinary ? t : t + 1)];
    }
};

// What scanning one track found, added to SmfScanInfo in file order.
struct SmfTrackScan {
    SmfTrackStats counts{};
    uint64_t lastTime = 0;
    bool haveTimeSig = false;     // the track's first usable time signature
    uint64_t timeSigTime = 0;
    const uint8_t* timeSigData = nullptr;
    uint32_t timeSigLength = 0;
    int numerator = 4;
    int denomPower = 2;
    bool unrecognized = false;
    size_t unrecognizedOffset = 0;
    size_t badOffset = 0;         // where damaged data stopped the scan
};

// By a channel status's high nibble: the bits its data bytes keep, as a little-endian 16-bit word
// (0xCn and 0xDn have one, their d2 is 0); in bit 16 + (d2 != 0) whether it is counted as an
// event (not a note-off); from bit 24 how many data bytes it takes. Looked up, not computed: fewer
// instructions for every event.
inline constexpr uint32_t kSmfDataShape[16] = {0,          0,          0,          0,          0,          0,
                                               0,          0,          0x0200FFFF, 0x0202FFFF, 0x0203FFFF, 0x0203FFFF,
                                               0x010300FF, 0x010300FF, 0x0203FFFF, 0};

// Whether a channel message counts as an event: anything but a note-off. shape: its entry above.
inline uint32_t IsCountedEvent(uint32_t shape, const SmfChannelMessage& m) { return (shape >> (16 + (m.d2 != 0))) & 1; }

// The bulk of a track, for both passes: channel messages after one-byte deltas, running status or
// not. Hands each to on(time, message, its kSmfDataShape entry), which returns false to stop the
// read, until anything else comes: a longer delta, a system, SysEx or meta event, the chunk's last
// bytes, a time past 24 bits or data ReadNextEvent refuses. The cursor then stands before that
// event, as it was, so that ReadNextEvent reads it and every fault is told as before. Returns false
// when on refused. Running status must be set (before it, ReadNextEvent reads or refuses the first
// data byte) and the times kept at the file's own division.
template <class On>
[[gnu::always_inline]] inline bool ReadChannelRun(SmfTrackCursor& c, On&& on) {
    const uint8_t* p = c.p;
    // An event here takes at most four bytes (delta, status, two data bytes), and d[1] below is
    // read for the one-byte messages as well.
    if (c.end - p < 4 || !c.running) return true;
    if (c.targetDivision != 0 && c.targetDivision != c.fileDivision) return true;
    const uint8_t* const last = c.end - 4;
    uint64_t time = c.time;
    uint32_t running = c.running;
    bool go = true;
    while (p <= last) {
        uint32_t delta = p[0];
        uint32_t b = p[1];
        if ((delta >= 0x80) | (b >= 0xF0)) break;
        uint64_t t = time + delta;
        if (t > kMaxTick) break;
        uint32_t have = b >> 7;
        uint32_t status = have ? b : running;
        const uint8_t* d = p + 1 + have;
        const uint32_t shape = kSmfDataShape[status >> 4];
        uint32_t data = (d[0] | uint32_t(d[1]) << 8) & shape;
        if (data & 0x8080) break;
        p = d + (shape >> 24);
        running = status;
        time = t;
        if (!on(t, SmfChannelMessage{uint8_t(status), uint8_t(data), uint8_t(data >> 8)}, shape)) {
            go = false;
            break;
        }
    }
    c.p = p;
    c.time = time;
    c.running = uint8_t(running);
    return go;
}

// Splits file tracks 0..count-1 (their events at chunks[2t]..chunks[2t + 1]) into runs of
// neighbours that one thread reads in turn: bookkeeping per run rather than per track, and still
// enough runs for the threads to share the work evenly. Result: the first track of each run, then
// count.
std::vector<uint32_t> SplitTrackRuns(const uint8_t* const* chunks, uint32_t count, int threads);

// True when an image of size bytes starts as a Standard MIDI File's header chunk does.
bool StartsAsSmfHeader(const uint8_t* image, size_t size);

class CSmfScanner {
public:
    CSmfScanner(const uint8_t* image, size_t size) : m_pImage(image), m_nSize(size) {}
    virtual ~CSmfScanner();
    CSmfScanner(const CSmfScanner&) = delete;
    CSmfScanner& operator=(const CSmfScanner&) = delete;

    // SmfResult. On kSmfBadData from an undefined status byte, Unrecognized() is true and
    // UnrecognizedOffset() is that byte's offset in the image.
    // threads: how many a format 1 file's tracks may be scanned on at once.
    int Scan(SmfScanInfo** info = nullptr, int threads = 1);
    // For a read in one pass, which sizes its blocks as it goes and gathers the statistics of each
    // track as it reads it: checks the header as Scan does, finds every track chunk where the
    // lengths put it and scans the first track alone (its counts and time added to the info; its
    // meter left out, since a later track may hold an earlier one, which the parse finds). -1 when
    // the file is not for one pass (a format 0 file, a single track, chunks whose lengths are
    // wrong, or tracks of fewer than minTrackBytes on average): Scan it. A refusal is Scan's own,
    // reason and all.
    int ScanLayout(SmfScanInfo** info, size_t minTrackBytes);
    // After ScanLayout, when the parse stopped in a file track: scans it alone and refuses as
    // Scan would have. kSmfOk when the scan finds nothing wrong.
    int ScanFailedTrack(uint32_t fileTrack);
    // Hands every event to the sink, in file order: 0 success, 2 no image or no info, 3 a sink
    // refused an event, 5 bad data, 6 a rescaled time beyond 24 bits. targetDivision 0 = the
    // file's own. The sink's handlers, known at compile time so that they can be inlined into the
    // loop: int Format0(int channel, const SmfEvent&), int Format1(int index, const SmfEvent&),
    // void NewTrack(), void EndTrack(int index) after a file track's end (index as for Format1, -1
    // in format 0), void Passed(const uint8_t* p) when no byte before p will be read again, and
    // for the channel messages that would go to Format0 or to Format1 with an index of 0 or more,
    // int Channel(int index, uint64_t time, const SmfChannelMessage&).
    template <class Sink>
    int ParseInto(Sink& sink, int targetDivision = 0);
    // One file track of ParseInto, NewTrack first; for callers that read tracks apart.
    template <class Sink>
    int ParseFileTrack(uint32_t fileTrack, Sink& sink, int targetDivision = 0);
    uint32_t FileTrackCount() const { return !m_pInfo ? 0 : m_pInfo->format == 0 ? 1 : m_pInfo->statsCount; }

    const SmfScanInfo* Info() const { return m_pInfo; }
    // Frees the per-track statistics once nothing will read them again (stats becomes null).
    void FreeStats();
    bool Unrecognized() const { return m_bUnrecognized; }
    size_t UnrecognizedOffset() const { return m_nUnrecognizedOffset; }
    // Why the scan refused the file, for the user ("the file ends inside track 3"); empty
    // after a success.
    const std::string& FaultReason() const { return m_strFault; }
    // Where the scan found the fault, in the image (the undefined status byte, or where damaged data
    // stopped it), and the file track it was in (from 0); 0 and -1 where not known.
    size_t FaultOffset() const { return m_nFaultOffset; }
    int FaultTrack() const { return m_nFaultTrack; }

private:
    [[gnu::format(printf, 3, 4)]] int Refuse(int result, const char* format, ...);
    int ScanHeader(uint32_t* fileTracks, size_t* pos);
    uint32_t CountTrackChunks(size_t pos, uint32_t announced) const;
    bool FindChunksWhereLengthsSay(uint32_t fileTracks, size_t pos);
    int ScanChunks(uint32_t fileTracks, size_t pos);
    int ScanChunksApart(uint32_t fileTracks, size_t pos, int threads);
    template <bool kMayExtend, bool kPerChannel>
    int ScanTrack(int fileTrack, const uint8_t* from, const uint8_t** to, const uint8_t** after,
                  SmfTrackScan& found, bool lengthTrusted = true);
    int Merge(int result, uint32_t fileTrack, bool cut, const SmfTrackScan& found);
    template <class Sink>
    int ParseTrack(int fileTrack, Sink& sink, int target);
    template <class Sink, class Channels>
    int ParseTrackEvents(SmfTrackCursor& c, int fileTrack, int index, Sink& sink, Channels& channels);
    void FreeInfo();

    const uint8_t* m_pImage;
    size_t m_nSize;
    SmfScanInfo* m_pInfo = nullptr;
    bool m_bUnrecognized = false;
    size_t m_nUnrecognizedOffset = 0;
    // The file track of the song's meter and what its record would take of the text block.
    uint32_t m_nTimeSigTrack = 0;
    uint64_t m_nTimeSigBytes = 0;
    std::string m_strFault;
    size_t m_nFaultOffset = 0;
    int m_nFaultTrack = -1;
};

template <class Sink>
int CSmfScanner::ParseInto(Sink& sink, int targetDivision) {
    if (!m_pImage || !m_pInfo) return kSmfNoImage;
    const SmfScanInfo& info = *m_pInfo;
    uint32_t fileTracks = FileTrackCount();
    for (uint32_t t = 0; t < fileTracks; ++t) {
        int r = ParseFileTrack(t, sink, targetDivision);
        if (r != kSmfOk) return r;
        // Chunks follow one another: later tracks read nothing before the next one's first event.
        sink.Passed(t + 1 < fileTracks ? info.chunks[2 * (t + 1)] : m_pImage + m_nSize);
    }
    return kSmfOk;
}

template <class Sink>
int CSmfScanner::ParseFileTrack(uint32_t t, Sink& sink, int targetDivision) {
    if (!m_pImage || !m_pInfo) return kSmfNoImage;
    if (targetDivision < 0) targetDivision = 0;
    const SmfScanInfo& info = *m_pInfo;
    if (info.format == 0 || t > 0 || info.firstTrackIsOrdinary) sink.NewTrack();
    return ParseTrack(int(t), sink, targetDivision);
}

// Hands the channel messages of a track to the sink's Channel handler.
template <class Sink>
struct SmfSinkChannels {
    Sink& sink;
    int index;
    bool perChannel;  // format 0: by the message's channel
    bool pass;
    int Channel(uint64_t time, const SmfChannelMessage& m) {
        return !pass || sink.Channel(perChannel ? m.status & 0x0F : index, time, m);
    }
    void Sync() {}
    void Reload() {}
};

template <class Sink>
int CSmfScanner::ParseTrack(int fileTrack, Sink& sink, int target) {
    const SmfScanInfo& info = *m_pInfo;
    SmfTrackCursor c;
    c.Start(m_pImage, info.chunks[2 * fileTrack], info.chunks[2 * fileTrack + 1],
            uint32_t(info.division), uint32_t(target));
    // Song index of this file track's ordinary events; -1 when it is the conductor alone.
    int index = -1;
    if (info.format == 1) {
        if (fileTrack > 0) index = info.firstTrackIsOrdinary ? fileTrack : fileTrack - 1;
        else if (info.firstTrackIsOrdinary) index = 0;
    }
    // A sink may take a format 1 track's channel messages through a handler of its own, which it
    // gets back in step (Sync) before any other of its handlers runs.
    if constexpr (requires { sink.Channels(index).Usable(); }) {
        if (info.format == 1 && index >= 0) {
            auto channels = sink.Channels(index);
            if (channels.Usable()) return ParseTrackEvents(c, fileTrack, index, sink, channels);
        }
    }
    // Channel messages of the conductor alone are not passed on.
    SmfSinkChannels<Sink> channels{sink, index, info.format == 0, info.format == 0 || index >= 0};
    return ParseTrackEvents(c, fileTrack, index, sink, channels);
}

template <class Sink, class Channels>
int CSmfScanner::ParseTrackEvents(SmfTrackCursor& cursor, int fileTrack, int index, Sink& sink, Channels& handler) {
    // Copies no pointer reaches, so that their fields stay in registers: reached through the
    // references, they would be loaded again after every record stored (as bytes, which may alias
    // any memory). Nothing reads the originals afterwards; every return follows a Sync.
    SmfTrackCursor c = cursor;
    Channels channels = handler;
    const SmfScanInfo& info = *m_pInfo;
    const int format = info.format;
    const bool conductorTrack = format == 1 && fileTrack == 0;
    SmfEvent ev;
    SmfChannelMessage m;
    for (;;) {
        if (!ReadChannelRun(c, [&](uint64_t time, const SmfChannelMessage& msg, uint32_t) {
                return channels.Channel(time, msg) != 0;
            })) {
            channels.Sync();
            return kSmfBadHeader;
        }
        int next = ReadNextEvent(c, &m, &ev);
        if (next == kSmfNextChannel) {
            if (channels.Channel(c.time, m)) continue;
            channels.Sync();
            return kSmfBadHeader;
        }
        channels.Sync();
        if (next == kSmfNextTooLong) return kSmfTooLong;
        if (next == kSmfNextEnd) {
            // A track may end without its end-of-track event.
            ev = SmfEvent{};
            ev.time = c.time;
            ev.type = kSmfEndOfTrack;
        } else if (next == kSmfNextBad || ev.type == kSmfUndefined) {
            return kSmfBadData;
        }
        if (ev.type == kSmfEndOfTrack && !EndOfTrackEndsChunk(c.p, c.end)) {
            channels.Reload();
            continue;
        }
        int ok = 1;
        if (format == 0) {
            ok = sink.Format0(ev.type <= kSmfChannel ? ev.channel : -1, ev);
        } else if (conductorTrack) {
            // When the first track is an ordinary one too, its meta events stay with its events.
            if (ev.type == kSmfTempo || ev.type == kSmfEndOfTrack || (index < 0 && ev.type >= kSmfSysex))
                ok = sink.Format1(-1, ev);
            if (ok && index >= 0 && ev.type != kSmfTempo) ok = sink.Format1(index, ev);
        } else {
            // Tempo changes of any track go to the conductor.
            ok = sink.Format1(ev.type == kSmfTempo ? -1 : index, ev);
        }
        if (!ok) return kSmfBadHeader;
        if (ev.type == kSmfEndOfTrack) {
            sink.EndTrack(index);
            return kSmfOk;
        }
        channels.Reload();
    }
}

}  // namespace qv
