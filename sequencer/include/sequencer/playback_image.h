#pragma once
// An uploaded playback image, checked once so that the player can trust every record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::seq {

struct ImageRecord {
    uint32_t tick;
    uint8_t status;  // 0x80..0xEF channel message, 0xF0 SysEx, 0xFE tempo, 0xFF end
    uint8_t data1;
    uint8_t data2;
    uint32_t sysexOffset;  // SysEx: offset of its message bytes in the image; else 0
    uint32_t sysexLength;  // SysEx: number of message bytes
};

struct PlaybackImage {
    std::vector<ImageRecord> records;  // up to and including the end record
    std::vector<uint8_t> bytes;        // the whole image, for the SysEx messages
    int sysexState = 0;                // the upload's SysEx state (0, 1, 2)
    uint32_t EndTick() const { return records.back().tick; }
    const uint8_t* SysEx(const ImageRecord& r) const { return bytes.data() + r.sysexOffset; }
};

// Largest image accepted.
constexpr size_t kMaxImageSize = 64u << 20;

// The image, or null with why set: refused when it is too large, has no end record, holds an
// unknown or malformed record, is not in time order, or a SysEx offset or length that does not
// lie inside it.
std::shared_ptr<const PlaybackImage> ParsePlaybackImage(const uint8_t* data, size_t size, int sysexState,
                                                        std::string* why);

}  // namespace qv::seq
