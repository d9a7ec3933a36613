/*
 * Moves whole frames over a non-blocking socket, with every wait bounded by a deadline taken from
 * the steady clock. Write encodes the header and sends header and payload under one lock. Read
 * drains frames the decoder already holds before it reads the socket. Once the decoder fails, it
 * stays failed, so every later Read gives Error.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/seqchannel.h"

namespace qv::seq {

namespace {
// The steady clock keeps deadlines unaffected by changes to the wall clock.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
int Remaining(long long deadlineMs) {
    long long left = deadlineMs - NowMs();
    // A passed deadline gives 0, never a negative value, which poll would take as "wait forever".
    return left < 0 ? 0 : int(left);
}
}  // namespace

bool MakeSocketPair(int fds[2]) {
    // Both ends are closed across exec.
    return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

FrameChannel::FrameChannel(int fd, size_t maxPayload) : m_fd(fd), m_decoder(maxPayload) {
    int flags = fcntl(m_fd, F_GETFL);
    // If fcntl fails the descriptor stays blocking; MSG_DONTWAIT on each send and recv still keeps
    // them from blocking.
    if (flags >= 0) fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
}

FrameChannel::~FrameChannel() {
    if (m_fd >= 0) close(m_fd);
}

void FrameChannel::Shutdown() { shutdown(m_fd, SHUT_RDWR); }

bool FrameChannel::WriteAll(const uint8_t* p, size_t n, long long deadlineMs) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure instead of a SIGPIPE.
        ssize_t w = send(m_fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int left = Remaining(deadlineMs);
            if (left == 0) return false;
            pollfd pfd{m_fd, POLLOUT, 0};
            int r = poll(&pfd, 1, left);
            if (r < 0 && errno != EINTR) return false;
            if (r > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
            // A poll timeout loops back, and Remaining then returns 0, so the write fails.
            continue;
        }
        return false;
    }
    return true;
}

bool FrameChannel::Write(const Frame& f, int timeoutMs, const uint8_t* payload, size_t payloadSize) {
    if (!payload) {
        payload = f.payload.data();
        payloadSize = f.payload.size();
    }
    // Checked against kMaxPayload, not the channel's own maxPayload.
    if (payloadSize > kMaxPayload) return false;
    uint8_t head[4 + kFrameHeaderSize];
    EncodeHeader(f, payloadSize, head);
    // The deadline is fixed before the lock, so waiting for another writer counts against
    // timeoutMs.
    long long deadline = NowMs() + timeoutMs;
    // Held across both parts, so frames from different threads never interleave.
    std::lock_guard<std::mutex> lock(m_writeLock);
    return WriteAll(head, sizeof head, deadline) && WriteAll(payload, payloadSize, deadline);
}

FrameChannel::ReadResult FrameChannel::Read(Frame& out, int timeoutMs) {
    // With timeoutMs 0, a frame already buffered or readable is returned; otherwise Remaining
    // gives 0 and the result is Timeout.
    long long deadline = NowMs() + timeoutMs;
    uint8_t buf[1 << 16];
    for (;;) {
        switch (m_decoder.Next(out)) {
        case FrameDecoder::Result::Frame:
            return ReadResult::Frame;
        case FrameDecoder::Result::Error:
            m_error = m_decoder.Error();
            return ReadResult::Error;
        case FrameDecoder::Result::NeedMore:
            break;
        }
        // Reads at most 64 KiB at a time, so a large image arrives over many turns of the loop.
        ssize_t r = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            m_decoder.Feed(buf, size_t(r));
            continue;
        }
        // Any partial frame still in the decoder is lost.
        if (r == 0) return ReadResult::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_error = "socket error";
            return ReadResult::Error;
        }
        int left = Remaining(deadline);
        if (left == 0) return ReadResult::Timeout;
        pollfd pfd{m_fd, POLLIN, 0};
        int p = poll(&pfd, 1, left);
        if (p < 0 && errno != EINTR) {
            m_error = "poll failed";
            return ReadResult::Error;
        }
        // A ready socket or an interrupted poll loops back to recv.
        if (p == 0) return ReadResult::Timeout;
    }
}

}  // namespace qv::seq
