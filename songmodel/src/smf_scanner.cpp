#include "songmodel/smf_scanner.h"

#include <cstring>
#include <new>

#include "songmodel/event_record.h"

namespace qv {

namespace {

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Smallest track chunk: "MTrk", length, and a delta with an end-of-track event.
constexpr size_t kMinTrackChunk = 12;
// SysEx references hold a 24-bit offset into the SysEx block.
constexpr uint64_t kMaxSysexBlock = uint64_t(kMaxTick) + 1;

// A time signature whose measure comes out as 0 ticks (numerator 0, or a denominator power
// that shifts everything away) would make every measure computation divide by zero.
bool UsableTimeSig(int division, uint32_t numerator, uint32_t power) {
    if (numerator == 0 || power > 31) return false;
    return ((uint64_t(division) * 4 * numerator) >> power) > 0;
}

// A SysEx packet must end its message unless the writer split it into 255-byte packets.
bool SysexEndsWell(const SmfEvent& ev) {
    return ev.value == 255 || ev.data[ev.value - 1] == 0xF7;
}

}  // namespace

CSmfScanner::~CSmfScanner() { FreeInfo(); }

void CSmfScanner::FreeInfo() {
    if (!m_pInfo) return;
    qv::mem::Unlock(m_pInfo->hStats);
    qv::mem::Free(m_pInfo->hStats);
    qv::mem::Unlock(m_pInfo->hChunks);
    qv::mem::Free(m_pInfo->hChunks);
    delete m_pInfo;
    m_pInfo = nullptr;
}

int CSmfScanner::Scan(SmfScanInfo** out) {
    if (out) *out = nullptr;
    if (!m_pImage) return kSmfNoImage;
    FreeInfo();
    m_bUnrecognized = false;
    m_nUnrecognizedOffset = 0;
    m_bSeenSysex = false;

    const uint8_t* img = m_pImage;
    if (m_nSize < 14 || std::memcmp(img, "MThd\0\0\0\6\0", 9) != 0) return kSmfBadHeader;
    int format = img[9];
    if (format > 1) return kSmfBadHeader;
    uint32_t fileTracks = format == 0 ? 1 : Be16(img + 10);
    // Refuse before allocating: an empty format 1 file, or more tracks than the bytes can hold.
    if (fileTracks == 0 || fileTracks * kMinTrackChunk > m_nSize - 14) return kSmfBadHeader;

    auto* info = new (std::nothrow) SmfScanInfo;
    if (!info) return kSmfNoMemory;
    m_pInfo = info;
    info->format = format;
    info->statsCount = format == 0 ? 16 : fileTracks;
    info->hStats = qv::mem::Alloc(sizeof(SmfTrackStats) * info->statsCount);
    info->hChunks = qv::mem::Alloc(sizeof(const uint8_t*) * 2 * fileTracks);
    if (!info->hStats || !info->hChunks) {
        FreeInfo();
        return kSmfNoMemory;
    }
    info->stats = static_cast<SmfTrackStats*>(qv::mem::Lock(info->hStats));
    info->chunks = static_cast<const uint8_t**>(qv::mem::Lock(info->hChunks));

    int16_t division = int16_t(Be16(img + 12));
    int result = kSmfOk;
    if (division <= 0) {
        result = kSmfBadDivision;
    } else if (division < 24) {
        result = kSmfBadHeader;
    }
    info->division = division;

    // Track chunks, each bounded by its length field and the image.
    size_t pos = 14;
    for (uint32_t t = 0; result == kSmfOk && t < fileTracks; ++t) {
        if (m_nSize - pos < 8 || std::memcmp(img + pos, "MTrk", 4) != 0) {
            result = kSmfBadHeader;
            break;
        }
        uint32_t len = Be32(img + pos + 4);
        if (len > m_nSize - pos - 8) {
            result = kSmfBadHeader;
            break;
        }
        info->chunks[2 * t] = img + pos + 8;
        info->chunks[2 * t + 1] = img + pos + 8 + len;
        pos += 8 + size_t(len);
    }
    for (uint32_t t = 0; result == kSmfOk && t < fileTracks; ++t)
        result = ScanTrack(int(t), info->chunks[2 * t], info->chunks[2 * t + 1]);
    if (result == kSmfOk &&
        info->sysexBytes + 8 * uint64_t(info->sysexCount) > kMaxSysexBlock)
        result = kSmfBadData;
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

int CSmfScanner::ScanTrack(int fileTrack, const uint8_t* from, const uint8_t* to) {
    SmfScanInfo& info = *m_pInfo;
    bool conductor = info.format == 0 || fileTrack == 0;
    SmfTrackCursor c;
    c.Start(m_pImage, from, to, uint32_t(info.division), 0);
    SmfEvent ev;
    for (;;) {
        if (!ReadDeltaTime(c)) return kSmfBadData;
        if (c.time > kMaxTick) return kSmfTooLong;
        if (ParseSmfEvent(c, &ev) != kSmfEventOk) return kSmfBadData;
        if (ev.time > info.lastTime) info.lastTime = ev.time;
        switch (ev.type) {
            case kSmfNoteOn:
            case kSmfChannel: {
                // Format 1's first track is counted too, in case it carries channel events.
                SmfTrackStats& s = info.stats[info.format == 0 ? ev.channel : fileTrack];
                ++s.channelEvents;
                s.channelMask |= 1u << ev.channel;
                if (ev.type == kSmfChannel && ev.key == 0xC0) {
                    if (s.programCount++ == 0) s.firstProgram = uint8_t(ev.value);
                } else if (ev.type == kSmfChannel && ev.key == 0xB0) {
                    if (s.ctrlCount[ev.value]++ == 0) s.ctrlFirst[ev.value] = ev.value2;
                }
                break;
            }
            case kSmfSysex:
            case kSmfSysexCont:
                // An 0xF7 with no 0xF0 before it has no record to extend.
                if (ev.value == 0 || !SysexEndsWell(ev)) return kSmfBadData;
                if (ev.type == kSmfSysex) {
                    m_bSeenSysex = true;
                    ++info.sysexCount;
                    info.sysexBytes += uint64_t(ev.value) + 1;
                } else {
                    if (!m_bSeenSysex) return kSmfBadData;
                    info.sysexBytes += ev.value;
                }
                break;
            case kSmfText:
                ++info.textCount;
                info.textBytes += uint64_t(ev.value) + 1;
                break;
            case kSmfTempo:
                if (conductor) ++info.tempoCount;
                break;
            case kSmfTimeSig:
                if (conductor && !info.haveTimeSig && UsableTimeSig(info.division, ev.value, ev.value2)) {
                    info.haveTimeSig = true;
                    info.numerator = int(ev.value);
                    info.denomPower = ev.value2;
                }
                break;
            case kSmfUndefined:
                m_bUnrecognized = true;
                m_nUnrecognizedOffset = c.eventOffset;
                return kSmfBadData;
            case kSmfEndOfTrack:
                return kSmfOk;
            default:
                break;
        }
    }
}

int CSmfScanner::Parse(SmfSinkFn format0, SmfSinkFn format1, SmfNewTrackFn newTrack, void* context,
                       int targetDivision) {
    if (!m_pImage || !m_pInfo) return kSmfNoImage;
    if (targetDivision < 0) targetDivision = 0;
    const SmfScanInfo& info = *m_pInfo;
    uint32_t fileTracks = info.format == 0 ? 1 : info.statsCount;
    for (uint32_t t = 0; t < fileTracks; ++t) {
        if (info.format == 0 || t > 0 || info.firstTrackIsOrdinary) newTrack(context);
        int r = ParseTrack(int(t), format0, format1, context, targetDivision);
        if (r != kSmfOk) return r;
    }
    return kSmfOk;
}

int CSmfScanner::ParseTrack(int fileTrack, SmfSinkFn format0, SmfSinkFn format1, void* context,
                            int target) {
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
    bool conductorTrack = info.format == 1 && fileTrack == 0;
    SmfEvent ev;
    for (;;) {
        if (!ReadDeltaTime(c)) return kSmfBadData;
        if (c.time > kMaxTick) return kSmfTooLong;
        if (ParseSmfEvent(c, &ev) != kSmfEventOk || ev.type == kSmfUndefined) return kSmfBadData;
        int ok = 1;
        if (info.format == 0) {
            ok = format0(context, ev.type <= kSmfChannel ? ev.channel : -1, ev);
        } else if (conductorTrack) {
            if (ev.type >= kSmfTempo || (index < 0 && ev.type >= kSmfSysex))
                ok = format1(context, -1, ev);
            if (ok && index >= 0 && (ev.type <= kSmfText || ev.type == kSmfEndOfTrack))
                ok = format1(context, index, ev);
        } else if (ev.type <= kSmfText || ev.type == kSmfEndOfTrack) {
            ok = format1(context, index, ev);
        }
        if (!ok) return kSmfBadHeader;
        if (ev.type == kSmfEndOfTrack) return kSmfOk;
    }
}

}  // namespace qv
