/*
 * Checks and copies a playback image: a run of 8-byte records closed by an end record of status
 * 0xFF, followed by the SysEx records that they point to. On the first violation it returns null
 * and, when why is given, a reason. On success the image owns a copy of all the bytes, and each
 * SysEx record's offset and length describe its message inside that copy, starting at the 0xF0
 * byte.
 */
#include "sequencer/playback_image.h"

namespace qv::seq {

namespace {
// Little-endian read: the bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

std::shared_ptr<const PlaybackImage> ParsePlaybackImage(const uint8_t* data, size_t size, int sysexState,
                                                        std::string* why) {
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (size > kMaxImageSize) return refuse("image too large");
    if (sysexState < 0 || sysexState > 2) return refuse("unknown SysEx state");
    auto img = std::make_shared<PlaybackImage>();
    img->sysexState = sysexState;
    // First pass: the records up to the end record; their size R is where the SysEx block begins.
    size_t pos = 0;
    bool ended = false;
    uint32_t lastTick = 0;
    // The scan stops at the first record that does not fit whole, so trailing bytes shorter than 8
    // never form a record.
    for (; pos + 8 <= size; pos += 8) {
        const uint8_t* p = data + pos;
        ImageRecord r{U32(p), p[4], p[5], p[6], 0, 0};
        // Ticks stay below 2^31. Equal ticks are allowed; only a decrease is refused.
        if (r.tick > 0x7FFFFFFFu) return refuse("tick out of range at record " + std::to_string(pos / 8));
        if (r.tick < lastTick) return refuse("records out of time order at record " + std::to_string(pos / 8));
        lastTick = r.tick;
        if (r.status >= 0x80 && r.status <= 0xEF) {
            // Program change (0xC0) and channel pressure (0xD0) carry a single data byte, so their
            // second byte is not checked.
            bool twoData = (r.status & 0xF0) != 0xC0 && (r.status & 0xF0) != 0xD0;
            if (r.data1 > 0x7F || (twoData && r.data2 > 0x7F))
                return refuse("bad data byte at record " + std::to_string(pos / 8));
        } else if (r.status == 0xF0) {
            // A SysEx record stores a 24-bit offset in bytes 5 to 7, overlapping the data1 and
            // data2 fields, which are left as read.
            r.sysexOffset = uint32_t(p[5]) | uint32_t(p[6]) << 8 | uint32_t(p[7]) << 16;
        } else if (r.status == 0xFF) {
            img->records.push_back(r);
            ended = true;
            // pos is moved past the end record so that recordBytes includes it.
            pos += 8;
            break;
        } else if (r.status != 0xFE) {
            return refuse("unknown record at record " + std::to_string(pos / 8));
        }
        img->records.push_back(r);
    }
    if (!ended) return refuse("no end record");
    const size_t recordBytes = pos;
    // Second pass: every SysEx reference must name a whole SysEx record behind the records.
    for (auto& r : img->records) {
        if (r.status != 0xF0) continue;
        size_t off = r.sysexOffset;
        // The offset must lie at or past the records and leave room for the 8-byte SysEx header.
        // The check is written as size - off so that no addition can overflow.
        if (off < recordBytes || off > size || size - off < 8) return refuse("SysEx offset outside the image");
        uint32_t len = U32(data + off + 4);
        // With size 100 and offset 40, the length may be at most 52.
        if (len == 0 || len > size - off - 8) return refuse("SysEx length outside the image");
        if (data[off + 8] != 0xF0) return refuse("SysEx record does not start with 0xF0");
        // From here on the offset points past the 8-byte header, at the message's 0xF0 byte.
        r.sysexOffset = uint32_t(off + 8);
        r.sysexLength = len;
    }
    img->bytes.assign(data, data + size);
    return img;
}

}  // namespace qv::seq
