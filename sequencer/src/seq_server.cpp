#include "sequencer/seq_server.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/midierrors.h"

namespace qv::seq {

namespace {
constexpr int kWriteTimeoutMs = 2000;

// Real-time priority where the system grants it; where not, the thread runs as it is.
void TryRealtime() {
    sched_param sp{};
    sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}
}  // namespace

SeqServer::SeqServer(int fd, OutputOptions opt, std::unique_ptr<IClock> clock)
    : m_chan(fd), m_opt(std::move(opt)), m_clock(std::move(clock)), m_player(&m_null, this) {
    m_eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SeqServer::~SeqServer() {
    {
        auto lk = LockPlayer();
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_eventFd >= 0) close(m_eventFd);
}

std::unique_lock<std::mutex> SeqServer::LockPlayer() {
    m_waiting.fetch_add(1);
    std::unique_lock<std::mutex> lk(m_lock);
    m_waiting.fetch_sub(1);
    return lk;
}

void SeqServer::Queue(Frame f) {
    {
        std::lock_guard<std::mutex> lk(m_queueLock);
        // Only the newest position matters; a backlog of old ones would only lag.
        if (f.msg == kMsgNotify && f.wparam == kNotifyPosition && !m_outQueue.empty()) {
            Frame& last = m_outQueue.back();
            if (last.msg == kMsgNotify && last.wparam == kNotifyPosition) {
                last = std::move(f);
                return;
            }
        }
        m_outQueue.push_back(std::move(f));
    }
    uint64_t one = 1;
    if (write(m_eventFd, &one, sizeof one) < 0) { /* the I/O thread is awake already */
    }
}

bool SeqServer::FlushQueue() {
    for (;;) {
        Frame f;
        {
            std::lock_guard<std::mutex> lk(m_queueLock);
            if (m_outQueue.empty()) return true;
            f = std::move(m_outQueue.front());
            m_outQueue.pop_front();
        }
        if (!m_chan.Write(f, kWriteTimeoutMs)) return false;
    }
}

void SeqServer::OnPosition(uint32_t tick) {
    if (!m_notify) return;
    Frame f;
    f.msg = kMsgNotify;
    f.serial = m_playSerial;
    f.wparam = kNotifyPosition;
    f.lparam = int32_t(tick);
    Queue(std::move(f));
}

void SeqServer::OnEnd() {
    if (!m_notify) return;
    Frame f;
    f.msg = kMsgNotify;
    f.serial = m_playSerial;
    f.wparam = kNotifyEnd;
    Queue(std::move(f));
}

void SeqServer::OnDeviceError(int code) {
    if (!m_notify) return;
    Frame f;
    f.msg = kMsgNotify;
    f.wparam = kNotifyDeviceError;
    f.lparam = code;
    Queue(std::move(f));
}

void SeqServer::Reply(const Frame& req, int32_t result) {
    Frame f;
    f.msg = req.msg;
    f.kind = FrameKind::Reply;
    f.serial = req.serial;
    f.lparam = result;
    Queue(std::move(f));
}

void SeqServer::OpenDevice(int device) {
    // Called with m_lock held: the player waits while a device opens.
    int error = 0;
    auto out = OpenOutput(device, m_opt, [this] { return m_clock->Now(); }, &error);
    m_player.SetOutput(&m_null, m_clock->Now());
    m_out = std::move(out);
    if (m_out) {
        m_player.SetOutput(m_out.get(), m_clock->Now());
        return;
    }
    Frame f;
    f.msg = kMsgNotify;
    f.wparam = kNotifyDeviceOpenError;
    f.lparam = error ? error : kMidiErrOpenFailed;
    Queue(std::move(f));
}

bool SeqServer::Handle(const Frame& f) {
    std::string why;
    if (!ValidateFrame(f, Peer::Editor, &why)) {
        std::fprintf(stderr, "qv21seq: frame %u refused: %s\n", f.msg, why.c_str());
        return true;
    }
    auto lk = LockPlayer();
    int64_t now = m_clock->Now();
    m_player.Advance(now);  // catch up first, so the command takes effect from now
    const uint32_t tick = f.lparam < 0 ? 0u : uint32_t(f.lparam);
    switch (f.msg) {
    case kMsgDestroy:
        m_player.Stop(now);
        m_player.Silence(now);
        m_quit = true;
        lk.unlock();
        m_wake.notify_all();
        return false;
    case kMsgSetNotifyWnd: m_notify = true; break;
    case kMsgSetDevice:
        m_player.SetResetOption(f.wparam != 0);
        OpenDevice(f.lparam);
        break;
    case kMsgSetTempoFactor: m_player.SetTempoFactor(f.wparam, now); break;
    case kMsgSetTimebase:
        // The exact division rides in lparam; wparam's quarter of it loses the remainder.
        m_player.SetDivision(f.lparam > 0 ? f.lparam : f.wparam * 4, now);
        break;
    case kMsgSetPlayStart: m_player.SetPlayStart(tick); break;
    case kMsgSetPlayEnd: m_player.SetPlayEnd(tick); break;
    case kMsgPlay:
        m_playSerial = f.serial;
        m_player.Play(f.wparam != 0, tick, now);
        break;
    case kMsgStop:
        m_player.Stop(now);
        Reply(f, 1);
        break;
    case kMsgNoteOn: m_player.NoteOn(uint32_t(f.lparam), now); break;
    case kMsgFlushNotes: m_player.FlushNotes(now); break;
    case kMsgSetSysExOption:
        if (f.wparam == 0) m_player.SetSysExReact(f.lparam);
        else if (f.wparam == 1) m_player.SetSysExDelay(f.lparam);
        break;
    case kMsgResetDevice:
        m_player.ResetDevice(now);
        Reply(f, 1);
        break;
    case kMsgCopyData: {
        auto img = ParsePlaybackImage(f.payload.data(), f.payload.size(), f.wparam, &why);
        const bool accepted = img != nullptr;
        if (accepted) m_player.Load(std::move(img), now);
        else std::fprintf(stderr, "qv21seq: image refused: %s\n", why.c_str());
        Reply(f, accepted ? 1 : 0);
        break;
    }
    default: break;
    }
    lk.unlock();
    m_wake.notify_all();
    return true;
}

void SeqServer::PlayerThread() {
    TryRealtime();
    std::unique_lock<std::mutex> lk(m_lock);
    while (!m_quit) {
        int64_t next = m_player.Advance(m_clock->Now());
        if (m_quit) break;
        // A command waiting for the player goes first: a player that is behind would otherwise
        // take the lock straight back.
        if (m_waiting.load() > 0) {
            m_wake.wait(lk, [this] { return m_waiting.load() == 0 || m_quit; });
            continue;
        }
        m_clock->WaitUntil(lk, m_wake, next);
    }
}

int SeqServer::Run() {
    if (m_eventFd < 0) return 1;
    Frame hello;
    hello.msg = kMsgHello;
    hello.wparam = kProtocolVersion;
    hello.lparam = int32_t(getpid());
    if (!m_chan.Write(hello, kWriteTimeoutMs)) return 1;
    m_thread = std::thread([this] { PlayerThread(); });
    int status = 0;
    for (bool running = true; running;) {
        pollfd fds[2] = {{m_chan.Fd(), POLLIN, 0}, {m_eventFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t n;
            while (read(m_eventFd, &n, sizeof n) > 0) {
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            Frame f;
            for (;;) {
                auto r = m_chan.Read(f, 0);
                if (r == FrameChannel::ReadResult::Frame) {
                    if (!Handle(f)) {
                        running = false;
                        break;
                    }
                    continue;
                }
                if (r == FrameChannel::ReadResult::Error) {
                    std::fprintf(stderr, "qv21seq: link broken: %s\n", m_chan.Error().c_str());
                    status = 1;
                }
                if (r != FrameChannel::ReadResult::Timeout) running = false;
                break;
            }
        }
        if (!FlushQueue()) running = false;
    }
    {
        auto lk = LockPlayer();
        int64_t now = m_clock->Now();
        m_player.Stop(now);
        m_player.Silence(now);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    return status;
}

}  // namespace qv::seq
