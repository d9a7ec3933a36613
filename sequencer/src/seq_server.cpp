#include "sequencer/seq_server.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/midierrors.h"

namespace qv::seq {

namespace {
constexpr int kWriteTimeoutMs = 2000;
constexpr size_t kQueueSlots = 1024;
// Room the player keeps in its report queue: position reports leave the most, so that replies,
// ends and errors always fit; a command is taken only when its reply and reports fit.
constexpr size_t kPositionReserve = 64;
constexpr size_t kCommandReserve = 8;

// Real-time priority where the system grants it; where not, the thread runs as it is.
void TryRealtime() {
    sched_param sp{};
    sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

void Pause(long us) {
    timespec ts{0, us * 1000};
    nanosleep(&ts, nullptr);
}
}  // namespace

SeqServer::SeqServer(int fd, OutputOptions opt, std::unique_ptr<IClock> clock)
    : m_chan(fd),
      m_opt(std::move(opt)),
      m_clock(std::move(clock)),
      m_commands(kQueueSlots),
      m_reports(kQueueSlots),
      m_player(&m_null, this) {
    m_eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SeqServer::~SeqServer() {
    EndPlayer();
    if (m_eventFd >= 0) close(m_eventFd);
}

// ---- player thread ----

void SeqServer::Send(Report&& r, size_t reserve) {
    if (m_reports.FreeSlots() <= reserve) return;
    m_reports.TryPush(std::move(r));
    m_reported = true;
}

void SeqServer::OnPosition(uint32_t tick) {
    if (!m_notify) return;
    Report r;
    r.serial = m_playSerial;
    r.wparam = kNotifyPosition;
    r.lparam = int32_t(tick);
    Send(std::move(r), kPositionReserve);
}

void SeqServer::OnEnd() {
    if (!m_notify) return;
    Report r;
    r.serial = m_playSerial;
    r.wparam = kNotifyEnd;
    Send(std::move(r), 0);
}

void SeqServer::OnDeviceError(int code) {
    if (!m_notify) return;
    Report r;
    r.wparam = kNotifyDeviceError;
    r.lparam = code;
    Send(std::move(r), 0);
}

bool SeqServer::Apply(Command& c) {
    const int64_t now = m_clock->Now();
    m_player.Advance(now);  // catch up first, so the command takes effect from now
    const uint32_t tick = c.lparam < 0 ? 0u : uint32_t(c.lparam);
    auto reply = [&](int32_t result) {
        Report r;
        r.kind = Report::Kind::Reply;
        r.msg = c.msg;
        r.serial = c.serial;
        r.lparam = result;
        Send(std::move(r), 0);
    };
    switch (c.msg) {
    case uint32_t(kQuit):
        m_player.Stop(now);
        m_player.Silence(now);
        return false;
    case kMsgSetNotifyWnd: m_notify = true; break;
    case kMsgSetDevice: {
        m_player.SetResetOption(c.wparam != 0);
        m_player.SetOutput(c.out ? c.out : &m_null, now);
        Report r;
        r.kind = Report::Kind::Release;
        r.out = m_current;
        m_current = c.out;
        if (r.out) Send(std::move(r), 0);
        if (c.openError) {
            Report e;
            e.wparam = kNotifyDeviceOpenError;
            e.lparam = c.openError;
            Send(std::move(e), 0);
        }
        break;
    }
    case kMsgSetTempoFactor: m_player.SetTempoFactor(c.wparam, now); break;
    case kMsgSetTimebase:
        // The exact division rides in lparam; wparam's quarter of it loses the remainder.
        m_player.SetDivision(c.lparam > 0 ? c.lparam : c.wparam * 4, now);
        break;
    case kMsgSetPlayStart: m_player.SetPlayStart(tick); break;
    case kMsgSetPlayEnd: m_player.SetPlayEnd(tick); break;
    case kMsgPlay:
        m_playSerial = c.serial;
        m_player.Play(c.wparam != 0, tick, now);
        break;
    case kMsgStop:
        m_player.Stop(now);
        reply(1);
        break;
    case kMsgNoteOn: m_player.NoteOn(uint32_t(c.lparam), now); break;
    case kMsgFlushNotes: m_player.FlushNotes(now); break;
    case kMsgSetSysExOption:
        if (c.wparam == 0) m_player.SetSysExReact(c.lparam);
        else if (c.wparam == 1) m_player.SetSysExDelay(c.lparam);
        break;
    case kMsgResetDevice:
        m_player.ResetDevice(now);
        reply(1);
        break;
    case kMsgCopyData: {
        const bool accepted = c.img != nullptr;
        if (accepted) {
            Report r;
            r.kind = Report::Kind::Release;
            r.img = m_player.Load(std::move(c.img), now);
            if (r.img) Send(std::move(r), 0);
        }
        reply(accepted ? 1 : 0);
        break;
    }
    default: break;
    }
    return true;
}

void SeqServer::PlayerThread() {
    TryRealtime();
    for (bool running = true; running;) {
        Command c;
        while (m_reports.FreeSlots() > kCommandReserve && m_commands.TryPop(c)) {
            running = Apply(c);
            c = Command{};  // an image handed over is the player's now, not this slot's
            if (!running) break;
        }
        int64_t next = kNever;
        if (running) next = m_player.Advance(m_clock->Now());
        if (m_reported) {
            m_reported = false;
            uint64_t one = 1;
            if (write(m_eventFd, &one, sizeof one) < 0) { /* the I/O thread is awake already */
            }
        }
        if (running) m_clock->WaitUntil(m_wakePlayer, next);
    }
}

// ---- I/O thread ----

void SeqServer::Queue(Frame f) {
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

void SeqServer::CollectReports() {
    Report r;
    bool any = false;
    while (m_reports.TryPop(r)) {
        any = true;
        Frame f;
        f.msg = r.kind == Report::Kind::Notify ? uint32_t(kMsgNotify) : r.msg;
        f.serial = r.serial;
        f.wparam = r.wparam;
        f.lparam = r.lparam;
        // A send is answered, and the end reported, once what the player did before has reached
        // the device: the editor reads a recording right after its stop returns or playback ends.
        const bool settles = r.kind == Report::Kind::Reply || (r.kind == Report::Kind::Notify && r.wparam == kNotifyEnd);
        if (settles)
            for (auto& out : m_outputs) out->Drain();
        switch (r.kind) {
        case Report::Kind::Notify: Queue(std::move(f)); break;
        case Report::Kind::Reply:
            f.kind = FrameKind::Reply;
            Queue(std::move(f));
            break;
        case Report::Kind::Release:
            if (r.out)
                m_outputs.erase(std::remove_if(m_outputs.begin(), m_outputs.end(),
                                               [&](const auto& o) { return o.get() == r.out; }),
                                m_outputs.end());
            break;
        }
        r = Report{};
    }
    // The player may have held back commands for want of room.
    if (any) m_wakePlayer.Raise();
}

void SeqServer::Post(Command&& c) {
    while (!m_commands.TryPush(std::move(c))) {
        // Full: the player is behind on its commands; let it see its reports go.
        m_wakePlayer.Raise();
        CollectReports();
        Pause(200);
    }
    m_wakePlayer.Raise();
}

bool SeqServer::FlushQueue() {
    while (!m_outQueue.empty()) {
        if (!m_chan.Write(m_outQueue.front(), kWriteTimeoutMs)) return false;
        m_outQueue.pop_front();
    }
    return true;
}

bool SeqServer::Handle(Frame& f) {
    std::string why;
    if (!ValidateFrame(f, Peer::Editor, &why)) {
        std::fprintf(stderr, "qv21seq: frame %u refused: %s\n", f.msg, why.c_str());
        return true;
    }
    if (f.msg == kMsgDestroy) return false;
    Command c;
    c.msg = f.msg;
    c.serial = f.serial;
    c.wparam = f.wparam;
    c.lparam = f.lparam;
    if (f.msg == kMsgSetDevice) {
        // Opened here, off the player thread; it plays the old device until the new one is in.
        int error = 0;
        auto out = OpenOutput(f.lparam, m_opt, [this] { return m_clock->Now(); }, &error);
        c.out = out.get();
        if (out) m_outputs.push_back(std::move(out));
        else c.openError = error ? error : kMidiErrOpenFailed;
    } else if (f.msg == kMsgCopyData) {
        c.img = ParsePlaybackImage(f.payload.data(), f.payload.size(), f.wparam, &why);
        if (!c.img) std::fprintf(stderr, "qv21seq: image refused: %s\n", why.c_str());
        f.payload = {};
    }
    Post(std::move(c));
    return true;
}

void SeqServer::EndPlayer() {
    if (!m_thread.joinable()) return;
    Command quit;
    quit.msg = uint32_t(kQuit);
    Post(std::move(quit));
    m_thread.join();
    CollectReports();
    m_outputs.clear();  // each output finishes what it holds as it closes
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
        CollectReports();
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
    EndPlayer();
    return status;
}

}  // namespace qv::seq
