#pragma once
// The song: conductor track, tracks, SysEx and text blocks, timing, and the playback image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/memblock.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "songmodel/midi_track.h"
#include "songmodel/playback.h"
#include "songmodel/track_record.h"

namespace qv {

// Why the last CSong::LoadSmf failed.
enum class SmfLoadError {
    None,
    NoMemory,
    NoImage,
    BadHeader,      // bad header or chunk structure
    BadDivision,    // SMPTE or too small a division
    BadData,        // damaged event data
    Unrecognized,   // undefined status byte; see CSong::m_nUnrecognizedOffset
    TooLong,        // a time beyond 24 bits
    Format2,        // a format 2 file: independent patterns the song cannot hold
    Truncated,      // the file ends inside a track
};

// The text of the import failure: the caption's text, then on a second line the file's name
// (when there is one) and the reason.
std::string ImportErrorText(const std::string& fileName, const std::string& reason);

enum SongInfo {
    kInfoRows = 0,
    kInfoMeasures = 1,
    kInfoTrackRecord = 2,
    kInfoNumerator = 3,
    kInfoDenomPower = 4,
    kInfoLength = 5,
    kInfoTicksPerMeasure = 6,
    kInfoDivision = 7,
    kInfoSysexState = 8,
};

// Told during CSong::LoadSmf that the load reads no byte of the image before offset again, so
// that a caller holding the file in memory of its own can give those pages back early.
class IImageRelease {
public:
    virtual ~IImageRelease() = default;
    virtual void ReleaseBefore(size_t offset) = 0;
};

class CSong {
public:
    CSong();
    virtual ~CSong();
    CSong(const CSong&) = delete;
    CSong& operator=(const CSong&) = delete;

    IProgress* m_pProgress = nullptr;  // receives load progress; null = none
    IImageRelease* m_pImageRelease = nullptr;  // null = none
    int m_nFormat = 1;
    int m_nDivision = 120;
    int m_nSysexCount = 0;
    QvHandle m_hSysex = nullptr;
    int m_nTextCount = 0;
    QvHandle m_hText = nullptr;
    // The meta type (0x01..0x07) of each text record in block order; empty when not known, and
    // the writer then uses 0x03 for track names and 0x01 for the rest.
    std::vector<uint8_t> m_TextTypes;
    int m_nLength = 0;
    int m_nNumerator = 4;
    int m_nDenomPower = 2;
    std::unique_ptr<CMidiTrack> m_pConductor;
    std::vector<std::unique_ptr<CMidiTrack>> m_Tracks;

    // Import diagnostics of the last load.
    SmfLoadError m_LoadError = SmfLoadError::None;
    bool m_bUnrecognized = false;
    unsigned long m_nUnrecognizedOffset = 0;
    std::string m_strLoadReason;  // why, in words for the user

    int TrackCount() const { return int(m_Tracks.size()); }
    long TicksPerMeasure() const;

    // kind: SongInfo. For kInfoTrackRecord, fills rec (name, channel, program, volume, pan).
    long GetInfo(int kind, int index = 0, TrackRecord* rec = nullptr) const;

    EventRecord* LockTrack(int index);
    void UnlockTrack(int index);
    CMidiTrack* GetTrack(int index) const;
    uint32_t GetTrackEventCount(int index) const;
    bool AllocTrackEvents(int index, uint32_t n);
    void SetTrackInitials(int index, int program, int volume, int pan);
    void SetTrackMute(int index, int flag);
    void SetTrackProgram(int index, int value);
    void SetTrackVolume(int index, int value);
    void SetTrackPan(int index, int value);
    void RefreshTrackInitials(int index);

    bool AddEvent(int index, uint32_t time, const uint8_t bytes3to7[5]);
    bool MergeEvents(int index, uint32_t n, const EventRecord* source, bool tempoOnly);
    bool PurgeDeletedEvents(int index);
    bool DeleteEventsInRange(int index, uint32_t from, uint32_t to);
    void SetDivision(int newDivision);
    void Clear();

    // New buffer of *size bytes (caller frees with std::free); null when out of memory or when a
    // SysEx offset would not fit 24 bits.
    uint8_t* BuildPlaybackImage(size_t* size) const;

    // Reads a Standard MIDI File image of size bytes. 1 when the song was built, 0 otherwise (the
    // song is then empty and m_LoadError says why).
    int LoadSmf(const uint8_t* image, size_t size);
    // Shows the message for the last failed load: 275 with the offset, else 259 with the file's
    // name (when given) and the reason.
    void ReportImportError(IMessageSink& sink, const std::string& fileName = {}) const;

    // Text of a text-block record at offset (the offset a track's name offset holds); "" if none.
    std::string TextAt(uint32_t offset) const;
};

}  // namespace qv
