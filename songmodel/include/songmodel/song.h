#pragma once
// The song: conductor track, tracks, SysEx and text blocks, timing, and the playback image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/memblock.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "songmodel/midi_track.h"
#include "songmodel/playback.h"
#include "songmodel/smf_load.h"
#include "songmodel/track_record.h"

namespace qv {

// A record of the text block: tick, track index (signed: -1 for the conductor and for every one of
// a format 0 file) and length, 4 bytes each, then the meta event's bytes and a 0, so that a text
// reads as a string up to its first 0 byte. A track's name offset is that of its bytes.
constexpr uint32_t kTextRecordHead = 12;

// One record of the text block, as CSong::TextRecords finds it.
struct TextRecord {
    uint32_t tick;
    int32_t track;
    uint32_t offset;  // of its bytes, as a track's name offset holds it
    uint32_t length;
    int type;         // its meta type; -1 when the song does not know it (then a text)
};

// Meta types 0x01..0x07 are texts: the first of a track names it.
inline bool IsTextMetaType(int type) { return type < 0 || (type >= 0x01 && type <= 0x07); }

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
// that a caller holding the file in memory of its own can give those pages back early. An offset
// past the image's end (size_t(-1)) stands for the whole image.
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
    // The text block keeps every meta event the song does not hold otherwise, as it came: texts,
    // and all others but tempo changes, the end of a track and the song's meter. Beside it, the
    // meta type of each record in block order; past its end a record is a text whose type is not
    // known, and the writer then uses 0x03 for track names and 0x01 for the rest.
    std::vector<uint8_t> m_TextTypes;
    int m_nLength = 0;
    int m_nNumerator = 4;
    int m_nDenomPower = 2;
    std::unique_ptr<CMidiTrack> m_pConductor;
    std::vector<std::unique_ptr<CMidiTrack>> m_Tracks;

    // Exchanges the songs' contents (everything but the progress and image-release wiring), so
    // that a song read on the side replaces this one only once it has been read.
    void Swap(CSong& other) noexcept;

    int TrackCount() const { return int(m_Tracks.size()); }
    long TicksPerMeasure() const;

    // kind: SongInfo. For kInfoTrackRecord, fills rec (named, channel, program, volume, pan).
    long GetInfo(int kind, int index = 0, TrackRecord* rec = nullptr) const;
    // A row's name: the track's name text (its first 31 bytes, see TextAt), else "track " or
    // "chan. " and index + 1; "---" when there is no such track.
    std::string TrackName(int index) const;

    EventRecord* LockTrack(int index);
    void UnlockTrack(int index);
    CMidiTrack* GetTrack(int index) const;
    uint32_t GetTrackEventCount(int index) const;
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

    // Reads a Standard MIDI File image of size bytes. On a failure the song is empty and the
    // result says why.
    SmfLoadResult LoadSmf(const uint8_t* image, size_t size, const SmfLoadOptions& options = {});

    // Text of a text-block record at offset (the offset a track's name offset holds), up to its
    // first 0 byte; "" if none.
    std::string TextAt(uint32_t offset) const;
    // The text block's records in block order; the walk ends at a record that does not fit.
    std::vector<TextRecord> TextRecords() const;
    // The same walk, each record handed to f in turn rather than copied.
    template <class F>
    void ForEachText(F&& f) const {
        if (!m_hText || m_nTextCount <= 0) return;
        const uint8_t* p = static_cast<const uint8_t*>(m_hText->data);
        const size_t size = mem::Size(m_hText);
        size_t off = 0;
        for (int i = 0; i < m_nTextCount && size - off > kTextRecordHead; ++i) {
            uint32_t tick, length;
            int32_t track;
            std::memcpy(&tick, p + off, 4);
            std::memcpy(&track, p + off + 4, 4);
            std::memcpy(&length, p + off + 8, 4);
            // The bytes and their 0.
            if (length >= size - off - kTextRecordHead) break;
            const int type = size_t(i) < m_TextTypes.size() ? m_TextTypes[size_t(i)] : -1;
            f(TextRecord{tick, track, uint32_t(off + kTextRecordHead), length, type});
            off += kTextRecordHead + size_t(length) + 1;
        }
    }
};

}  // namespace qv
