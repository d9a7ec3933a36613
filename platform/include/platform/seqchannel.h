#pragma once
// One end of the editor <-> sequencer socket: whole frames in, whole frames out, every wait
// bounded by a timeout. Reading and writing may happen on different threads; writers are
// serialised.
#include <mutex>

#include "platform/seqproto.h"

namespace qv::seq {

// A connected stream socket pair, both ends close-on-exec; false when the system refuses.
bool MakeSocketPair(int fds[2]);

class FrameChannel {
public:
    enum class ReadResult { Frame, Timeout, Closed, Error };

    // Takes ownership of fd and makes it non-blocking.
    explicit FrameChannel(int fd, size_t maxPayload = kMaxPayload);
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;

    int Fd() const { return m_fd; }

    // Writes the frame (payload given apart so that an image is not copied); false when the peer
    // is gone or the frame could not be written within timeoutMs.
    bool Write(const Frame& f, int timeoutMs, const uint8_t* payload = nullptr, size_t payloadSize = 0);

    // Waits up to timeoutMs (0 = only what is already there) for the next whole frame. A frame
    // that breaks the framing gives Error, and so does everything after it.
    ReadResult Read(Frame& out, int timeoutMs);
    // Why the last Read gave Error.
    const std::string& Error() const { return m_error; }

    // Stops further writes and wakes a reader blocked on the peer (shutdown of both directions).
    void Shutdown();

private:
    bool WriteAll(const uint8_t* p, size_t n, long long deadlineMs);
    int m_fd;
    FrameDecoder m_decoder;
    std::mutex m_writeLock;
    std::string m_error;
};

}  // namespace qv::seq
