#pragma once
// The editor <-> sequencer protocol: the private messages, carried as length-prefixed
// little-endian frames over a Unix-domain stream socket pair that the editor creates and hands to
// the sequencer it starts.
//
// Wire format of one frame:
//   u32 length   bytes that follow (kFrameHeaderSize + payload size)
//   u32 msg      message id
//   u32 kind     FrameKind
//   u32 serial   send: the request's number; reply: the number replied to; 1624: the play serial
//   i32 wparam
//   i32 lparam
//   payload      only for kMsgCopyData (the playback image)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::seq {

enum Msg : uint32_t {
    kMsgDestroy = 2,     // close: the sequencer silences, closes its device and exits
    kMsgCopyData = 74,   // image upload; wparam = upload SysEx state
    kMsgHello = 1600,    // first frame of the sequencer; wparam = protocol version
    kMsgNotify = 1624,
    kMsgSetNotifyWnd = 1625,
    kMsgSetDevice = 1626,
    kMsgSetTempoFactor = 1627,
    kMsgSetTimebase = 1628,
    kMsgSetPlayStart = 1629,
    kMsgSetPlayEnd = 1630,
    kMsgPlay = 1631,
    kMsgStop = 1632,
    kMsgNoteOn = 1633,
    kMsgFlushNotes = 1634,
    kMsgSetSysExOption = 1635,
    kMsgResetDevice = 1636,
};

// wparam values of kMsgNotify.
enum Notify : int32_t {
    kNotifyPosition = 0,
    kNotifyEnd = 1,
    kNotifyDeviceOpenError = 2,  // lparam: MidiError code
    kNotifyDeviceError = 3,      // lparam: MidiError code
};

enum class FrameKind : uint32_t { Post = 0, Send = 1, Reply = 2 };

constexpr int32_t kProtocolVersion = 1;
constexpr size_t kFrameHeaderSize = 20;
// Largest payload either side accepts: far above any song's image, small enough to hold in memory.
constexpr size_t kMaxPayload = 64u << 20;
// Tempo factors by index; 2 is x1.0.
constexpr double kTempoFactors[5] = {0.5, 0.75, 1.0, 1.5, 2.0};

struct Frame {
    uint32_t msg = 0;
    FrameKind kind = FrameKind::Post;
    uint32_t serial = 0;
    int32_t wparam = 0;
    int32_t lparam = 0;
    std::vector<uint8_t> payload;
};

// The bytes of one frame on the wire (header and payload).
std::vector<uint8_t> EncodeFrame(const Frame& f);
// Only the length prefix and header, for writing a large payload without copying it.
void EncodeHeader(const Frame& f, size_t payloadSize, uint8_t out[4 + kFrameHeaderSize]);

// Reassembles frames from a byte stream, whatever the pieces it arrives in. Once it has failed it
// stays failed: with a bad length the stream cannot be resynchronised.
class FrameDecoder {
public:
    enum class Result { Frame, NeedMore, Error };
    explicit FrameDecoder(size_t maxPayload = kMaxPayload) : m_maxPayload(maxPayload) {}
    void Feed(const uint8_t* data, size_t n);
    // Takes the next complete frame out of the buffer.
    Result Next(Frame& out);
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    size_t Buffered() const { return m_buf.size() - m_pos; }

private:
    bool CheckLength();
    size_t m_maxPayload;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    std::string m_error;
};

// Which side a frame came from decides what it may be.
enum class Peer { Editor, Sequencer };
// True when a frame of this message, kind and payload may come from that peer; why holds the
// reason otherwise. Parameter ranges are checked by whoever acts on them.
bool ValidateFrame(const Frame& f, Peer from, std::string* why);

// Packs a note-on for kMsgNoteOn with every field masked to its width.
int32_t PackNoteOn(int channel, int key, int velocity);

}  // namespace qv::seq
