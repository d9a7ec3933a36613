/*
 * Encodes frames into the little-endian wire layout and reassembles them from arbitrary byte
 * pieces. FrameDecoder appends input to one buffer and consumes it from m_pos. It checks the
 * length prefix as soon as the prefix arrives, and any failure is kept in m_error. ValidateFrame
 * then decides which message, kind and payload each peer may send.
 */
#include <cstring>

#include "platform/seqproto.h"

namespace qv::seq {

namespace {
// Little-endian whatever the host order: 0x01020304 is written as 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

void EncodeHeader(const Frame& f, size_t payloadSize, uint8_t out[4 + kFrameHeaderSize]) {
    // The length counts header plus payload but not its own 4 bytes: a 100-byte payload gives 120.
    PutU32(out, uint32_t(kFrameHeaderSize + payloadSize));
    PutU32(out + 4, f.msg);
    PutU32(out + 8, uint32_t(f.kind));
    PutU32(out + 12, f.serial);
    PutU32(out + 16, uint32_t(f.wparam));
    PutU32(out + 20, uint32_t(f.lparam));
}

std::vector<uint8_t> EncodeFrame(const Frame& f) {
    std::vector<uint8_t> out(4 + kFrameHeaderSize + f.payload.size());
    EncodeHeader(f, f.payload.size(), out.data());
    // Guarded because an empty vector's data() may be null, and memcpy needs a valid pointer.
    if (!f.payload.empty()) std::memcpy(out.data() + 4 + kFrameHeaderSize, f.payload.data(), f.payload.size());
    return out;
}

void FrameDecoder::Feed(const uint8_t* data, size_t n) {
    if (Failed() || n == 0) return;
    // Drop what was consumed before growing, so a long session does not keep old frames around.
    if (m_pos > 0 && (m_pos == m_buf.size() || m_pos > (1u << 16))) {
        m_buf.erase(m_buf.begin(), m_buf.begin() + std::ptrdiff_t(m_pos));
        m_pos = 0;
    }
    m_buf.insert(m_buf.end(), data, data + n);
    // The result is not needed here; a bad prefix sets m_error, and Next then reports Error.
    CheckLength();
}

bool FrameDecoder::CheckLength() {
    // With fewer than 4 bytes the length cannot be judged yet, so this counts as fine.
    if (Buffered() < 4) return true;
    uint32_t len = GetU32(m_buf.data() + m_pos);
    // Refused as soon as the prefix is seen, before any of an oversized body is buffered.
    if (len < kFrameHeaderSize) {
        m_error = "frame shorter than its header";
        return false;
    }
    // len is at least kFrameHeaderSize here, so the subtraction cannot wrap.
    if (len - kFrameHeaderSize > m_maxPayload) {
        m_error = "frame larger than allowed";
        return false;
    }
    return true;
}

FrameDecoder::Result FrameDecoder::Next(Frame& out) {
    if (Failed()) return Result::Error;
    if (Buffered() < 4) return Result::NeedMore;
    if (!CheckLength()) return Result::Error;
    const uint8_t* p = m_buf.data() + m_pos;
    uint32_t len = GetU32(p);
    // Buffered() is at least 4 here; the frame is left in place until its whole body has arrived.
    if (Buffered() - 4 < len) return Result::NeedMore;
    uint32_t kind = GetU32(p + 8);
    // An unknown kind fails before out is touched or m_pos moves, and the failure is permanent.
    if (kind > uint32_t(FrameKind::Reply)) {
        m_error = "unknown frame kind";
        return Result::Error;
    }
    out.msg = GetU32(p + 4);
    out.kind = FrameKind(kind);
    out.serial = GetU32(p + 12);
    out.wparam = int32_t(GetU32(p + 16));
    out.lparam = int32_t(GetU32(p + 20));
    // The payload is everything after the 20 header bytes, up to len.
    out.payload.assign(p + 4 + kFrameHeaderSize, p + 4 + len);
    m_pos += 4 + size_t(len);
    return Result::Frame;
}

bool ValidateFrame(const Frame& f, Peer from, std::string* why) {
    auto refuse = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    bool hasPayload = !f.payload.empty();
    // From the editor, kMsgCopyData must be Send with an image, and kMsgStop and kMsgResetDevice
    // must be Send. The other listed messages must be Post, and none of them may carry a payload.
    // Any other id, kMsgHello included, is refused.
    if (from == Peer::Editor) {
        FrameKind want;
        switch (f.msg) {
        case kMsgCopyData:
            if (f.kind != FrameKind::Send) return refuse("an upload must be sent");
            if (!hasPayload) return refuse("an upload without an image");
            return true;
        case kMsgStop:
        case kMsgResetDevice:
            want = FrameKind::Send;
            break;
        case kMsgDestroy:
        case kMsgSetNotifyWnd:
        case kMsgSetDevice:
        case kMsgSetTempoFactor:
        case kMsgSetTimebase:
        case kMsgSetPlayStart:
        case kMsgSetPlayEnd:
        case kMsgPlay:
        case kMsgNoteOn:
        case kMsgFlushNotes:
        case kMsgSetSysExOption:
            want = FrameKind::Post;
            break;
        default:
            return refuse("unknown message from the editor");
        }
        if (f.kind != want) return refuse("message of the wrong kind");
        if (hasPayload) return refuse("payload on a message that carries none");
        return true;
    }
    // The sequencer never sends a payload. Its replies answer only the three Send messages, and
    // its own frames are Posts of kMsgHello or kMsgNotify.
    if (hasPayload) return refuse("payload on a message that carries none");
    if (f.kind == FrameKind::Reply) {
        if (f.msg == kMsgCopyData || f.msg == kMsgStop || f.msg == kMsgResetDevice) return true;
        return refuse("reply to a message that is never sent");
    }
    if (f.kind != FrameKind::Post) return refuse("the sequencer sends no requests");
    if (f.msg == kMsgHello || f.msg == kMsgNotify) return true;
    return refuse("unknown message from the sequencer");
}

int32_t PackNoteOn(int channel, int key, int velocity) {
    // Status 0x90 with the channel is in the low byte, key in byte 1, velocity in byte 2. Channel
    // 1, key 60, velocity 100 gives 0x00643C91, and channel 17 masks to 1.
    return int32_t((0x90u | (unsigned(channel) & 0x0F)) | (unsigned(key) & 0x7F) << 8 |
                   (unsigned(velocity) & 0x7F) << 16);
}

}  // namespace qv::seq
