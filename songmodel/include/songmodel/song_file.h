#pragma once
// Reading a song file whole, for the open and the tools: only a regular file is read, it is
// opened without waiting on a pipe or a device, and a file larger than any song is refused
// before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/progress.h"

namespace qv {

// The largest file a song can come from. Every record of a song travels in one playback image,
// 8 bytes a record, whose size is a signed 32-bit word: at most 2^28 records. The event a
// record comes from takes at most 7 bytes of a file (a 4-byte delta, status and two data bytes;
// a note's two events make its two records there), so its events fill at most 1.75 GiB; the
// rest up to 2 GiB leaves room for the SysEx block (24-bit offsets), texts, tempo changes and
// chunk headers.
constexpr uint64_t kMaxSongFileSize = (uint64_t(1) << 31) - 1;

// The first bytes of a file, read ahead of the rest: one that does not start as a Standard MIDI
// File is refused on these alone, without reading up to 2 GiB first.
constexpr size_t kSongFileHeadBytes = 4;

// Files from this size on are read in steps that move the progress bar.
constexpr size_t kProgressReadSize = size_t(16) << 20;

enum class SongFileStatus {
    Ok,
    CantOpen,  // missing, unreadable, not a regular file, or a read error
    TooLarge,  // larger than kMaxSongFileSize
};

// Storage for the bytes CSongFile::Read fills, uncleared: a file of some megabytes and more lies
// in 2 MiB pages, which its read maps a few faults at a time where 4 KiB pages would take one a
// page. Given back with free(); null when out of memory.
uint8_t* AllocSongImage(size_t size);

class CSongFile {
public:
    CSongFile() = default;
    ~CSongFile();
    CSongFile(const CSongFile&) = delete;
    CSongFile& operator=(const CSongFile&) = delete;

    SongFileStatus Open(const std::string& path);
    uint64_t Size() const { return m_nSize; }
    // Reads the whole file into `into` (Size() bytes). A large file moves the progress bar,
    // once per step. False on a read error or a file that shrank meanwhile.
    bool Read(uint8_t* into, IProgress* progress = nullptr);
    // The first kSongFileHeadBytes bytes of a file at least that long, without moving where Read
    // starts. False on a read error.
    bool ReadHead(uint8_t* into);
    // errno of the failure, 0 when the file was there but not a regular one.
    int Error() const { return m_nError; }

private:
    int m_fd = -1;
    uint64_t m_nSize = 0;
    int m_nError = 0;
};

}  // namespace qv
