#pragma once
// The sinks that turn parsed events into the song's records, SysEx block and text block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "songmodel/midi_track.h"
#include "songmodel/smf_event.h"

namespace qv {

class CSmfScanner;
struct SmfTrackStats;

// A note waiting for its note-off. The note's record is written at its note-on, so that the
// track is filled in time order, and completed (or marked deleted) when it ends.
struct SmfPendingNote {
    uint32_t start;
    uint8_t velocity;  // 0 = none pending
    bool ended;        // not pending: record ended on its own tick, start, with the shortest length
    EventRecord* record;
};

class IImageRelease;

// What only a read in one pass keeps: the SysEx and text blocks and the conductor are not sized
// by a scan but grow as records come, and each track's channel statistics and the song's meter
// are gathered as the tracks are read.
struct SmfOnePassState {
    QvHandle sysexBlock = nullptr;          // the SysEx block, locked, that the context's sysex points into
    QvHandle textBlock = nullptr;           // the text block, likewise
    std::vector<uint8_t>* textTypeList = nullptr;  // what the context's textTypes points into
    bool outOfMemory = false;               // a block could not grow
    uint32_t sysexCount = 0;                // SysEx records written
    uint64_t lastTime = 0;                  // the latest end-of-track event of any track
    SmfTrackStats* gathered = nullptr;      // the statistics of the track being read
    // The records the block of the track being read is expected to end with, as many a byte as
    // the tracks before made; 0 when none did. Its pages are mapped ahead no further.
    size_t expectedRecords = 0;
    // Where the tracks' blocks are carved one after another, each shrunk to its records before the
    // next is carved; null: each its own allocation.
    mem::CBlockRegion* trackRegion = nullptr;
    // The song's meter, which only the end of the parse knows: the earliest usable time signature,
    // of two at one time the earlier one's. Kept in the text block until then.
    int division = 0;
    bool meterFound = false;
    uint64_t meterTime = 0;
    size_t meterOffset = 0;                 // of its text record
    uint32_t meterRecord = 0;               // that record's place among the texts
    int meterNumerator = 4;
    int meterPower = 2;
};

// What a format 1 song track takes from the scan when it is made as its file track is read.
struct SmfTrackStart {
    uint32_t channelMask = 0;
    // 0..127, or -1 when absent.
    int8_t program = -1;
    int8_t volume = -1;
    int8_t pan = -1;
};

// What the sinks write into while the tracks are read, whatever the strategy.
struct SmfLoadContext {
    int format = 1;
    const uint8_t* image = nullptr;
    IImageRelease* imageRelease = nullptr;  // told of the image the parse has passed; may be null
    CMidiTrack* conductor = nullptr;
    CMidiTrack** tracks = nullptr;      // format 0: by channel (or null)
    // Format 1: the song's own tracks, by track index: a table of their own would cost a song of
    // many small tracks 8 bytes a track at the load's peak.
    const std::unique_ptr<CMidiTrack>* songTracks = nullptr;
    int trackCount = 0;
    // A track the parse has not made yet (trackList below) is none.
    CMidiTrack* Track(int index) const {
        if (trackList && size_t(index) >= trackList->size()) return nullptr;
        return songTracks ? songTracks[index].get() : tracks[index];
    }
    SmfPendingNote* pending = nullptr;  // 16 channels x 128 keys
    uint32_t* deletedMarks = nullptr;   // per entry of tracks: records marked deleted
    // Moves left for putting the records of a tick in order; at 0 the tracks that end from then
    // on are sorted as a whole. One budget for all tracks: which tracks are sorted how does not
    // change their order.
    uint64_t movesLeft = 0;
    // SysEx block, locked.
    uint8_t* sysex = nullptr;
    size_t sysexSize = 0;
    size_t sysexOffset = 0;
    size_t latestSysex = 0;
    bool sysexOpen = false;  // the latest record's message awaits an 0xF7 continuation

    // Text block, locked.
    uint8_t* text = nullptr;
    size_t textSize = 0;
    size_t textOffset = 0;
    uint32_t textCount = 0;
    uint8_t* textTypes = nullptr;  // the meta type of each text record, textCount of them
    const uint8_t* meterData = nullptr;  // the song's meter in the image, which is not kept as a record
    // Index into tracks of the track now being read (format 1), for its pending notes.
    int current = -1;
    // The latest end of a note of the file track now being read that was struck and ended on one
    // tick and so got the shortest length, which may reach past the track's end-of-track event.
    uint32_t shortNoteEnd = 0;
    uint32_t latestEnd = 0;  // the latest end of any track
    // Format 1: the records each file track's song track needs, by file track. A track's block is
    // allocated when its file track is read, so that the image read before it can be given back
    // as its records are made.
    const uint32_t* fileRecords = nullptr;
    bool firstTrackIsOrdinary = false;
    // Format 1 read on one thread: the song's tracks are made in trackList as their file tracks
    // are read, from these (by track index); null when they were all made before the parse.
    const SmfTrackStart* trackStarts = nullptr;
    std::vector<std::unique_ptr<CMidiTrack>>* trackList = nullptr;

    SmfOnePassState* onePass = nullptr;  // a read in one pass; null otherwise
};

// Reads the song's records at the file's own division; each track is left in the track order,
// without deleted marks, when its file track ends.
int ParseIntoSong(CSmfScanner& scanner, SmfLoadContext& ctx);
// One file track of ParseIntoSong; the image is not released. allocLock: held around the track's
// allocation when threads read at once.
int ParseTrackIntoSong(CSmfScanner& scanner, SmfLoadContext& ctx, uint32_t fileTrack, std::mutex* allocLock = nullptr);
// ParseIntoSong after CSmfScanner::ScanLayout: fileRecords holds, past the first track, as many
// records as each file track's bytes could make; each song track takes its channel statistics
// from what was read, and one that appended nothing loses its block. The song's meter leaves the
// text block at the end. ctx.onePass is set. *fileTrack: the file track a failure stopped in.
int ParseIntoSongInOnePass(CSmfScanner& scanner, SmfLoadContext& ctx, uint32_t* fileTrack);
// ParseIntoSong for a format 1 file, its tracks read by up to threads threads at once; the song
// is the same. Falls back to one thread when no other can be started.
int ParseTracksInThreads(CSmfScanner& scanner, SmfLoadContext& ctx, int threads);

// Block writers. Each refuses (false) when the record would not fit the block.
// status is 0xF0, or 0xF7 for an "escape" packet that starts no message.
bool WriteSysexRecord(SmfLoadContext& ctx, uint32_t time, uint8_t status, const uint8_t* data, uint32_t length,
                      uint32_t* offset);
bool AppendSysexData(SmfLoadContext& ctx, const uint8_t* data, uint32_t length);
// A meta event into the text block, every byte of it; offset: where the record starts.
bool WriteTextRecord(SmfLoadContext& ctx, uint32_t time, int trackIndex, uint8_t metaType, const uint8_t* text,
                     uint32_t length, uint32_t* offset);

}  // namespace qv
