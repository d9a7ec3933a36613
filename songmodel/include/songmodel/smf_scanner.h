#pragma once
// The two passes of the reader: Scan validates the file and sizes every allocation; Parse hands
// each event to the sinks that write the song.
#include <cstddef>
#include <cstdint>

#include "platform/memblock.h"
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
};

// Statistics of one track (format 1: one file track; format 0: one channel).
struct SmfTrackStats {
    uint32_t channelEvents;   // note-ons plus other channel messages
    uint32_t channelMask;
    uint32_t programCount;
    uint8_t firstProgram;     // meaningful when programCount > 0
    uint8_t ctrlFirst[128];   // meaningful when ctrlCount[n] > 0
    uint32_t ctrlCount[128];
};

struct SmfScanInfo {
    int format = 0;
    int division = 0;
    int trackCount = 0;        // tracks the song will have
    int numerator = 4;
    int denomPower = 2;
    bool haveTimeSig = false;  // a usable time signature was seen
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
    // Where each file track's events begin and end (format 1: statsCount entries; format 0: 1).
    QvHandle hChunks = nullptr;
    const uint8_t** chunks = nullptr;  // 2 pointers per track: first event, chunk end

    // Statistics of song track t (format 0: channel t).
    const SmfTrackStats& TrackStats(int t) const {
        return stats[format == 0 ? t : (firstTrackIsOrdinary ? t : t + 1)];
    }
};

// Sinks take the index (channel or track, -1 = conductor) and the event; 1 to go on, 0 to stop.
using SmfSinkFn = int (*)(void* context, int index, const SmfEvent& ev);
using SmfNewTrackFn = void (*)(void* context);

class CSmfScanner {
public:
    CSmfScanner(const uint8_t* image, size_t size) : m_pImage(image), m_nSize(size) {}
    virtual ~CSmfScanner();
    CSmfScanner(const CSmfScanner&) = delete;
    CSmfScanner& operator=(const CSmfScanner&) = delete;

    // SmfResult. On kSmfBadData from an undefined status byte, Unrecognized() is true and
    // UnrecognizedOffset() is that byte's offset in the image.
    int Scan(SmfScanInfo** info = nullptr);
    // 0 success, 2 no image or no info, 3 a sink refused an event, 5 bad data, 6 a rescaled
    // time beyond 24 bits. targetDivision 0 = the file's own.
    int Parse(SmfSinkFn format0, SmfSinkFn format1, SmfNewTrackFn newTrack, void* context,
              int targetDivision = 0);

    const SmfScanInfo* Info() const { return m_pInfo; }
    bool Unrecognized() const { return m_bUnrecognized; }
    size_t UnrecognizedOffset() const { return m_nUnrecognizedOffset; }

private:
    int ScanTrack(int fileTrack, const uint8_t* from, const uint8_t* to);
    int ParseTrack(int fileTrack, SmfSinkFn format0, SmfSinkFn format1, void* context, int target);
    void FreeInfo();

    const uint8_t* m_pImage;
    size_t m_nSize;
    SmfScanInfo* m_pInfo = nullptr;
    bool m_bUnrecognized = false;
    size_t m_nUnrecognizedOffset = 0;
    bool m_bSeenSysex = false;
};

}  // namespace qv
