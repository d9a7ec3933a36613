/*
 * Runs the editor's side of the sequencer link. Spawn starts the child on one end of a socket
 * pair, and WaitHello checks its first frame. ReaderThread then reads every frame: a reply is
 * matched by serial to the one Send waiting under m_lock, and each notification is queued and
 * signalled on the eventfd, so that Pump delivers it on the owner's thread. Post writes without
 * waiting, while Send waits for its reply. A write failure, a missing reply, a bad frame or
 * silence during playback calls GoDown, which kills and reaps the child and queues a single loss
 * note.
 */
#include "sequencer/seq_link.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "platform/midierrors.h"
#include "resources/strings.h"

extern char** environ;

namespace qv {

using namespace seq;

namespace {
// The steady clock, so deadlines do not move when the wall clock is changed.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// Fits a tick into the 32-bit frame field: -5 becomes 0, and anything above INT32_MAX becomes
// INT32_MAX.
int32_t Tick(long t) { return t < 0 ? 0 : t > INT32_MAX ? INT32_MAX : int32_t(t); }
}  // namespace

CSeqLink::CSeqLink(SeqLinkOptions opt) : m_opt(std::move(opt)) {
    // Non-blocking, so Pump's read loop stops once the counter is drained instead of waiting.
    m_eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CSeqLink::~CSeqLink() {
    // Shutdown joins the reader thread, which writes to the eventfd through Push, before that
    // descriptor is closed.
    Shutdown();
    if (m_eventFd >= 0) close(m_eventFd);
}

bool CSeqLink::Spawn() {
    // Only an absolute path is run: no shell, no search of PATH.
    if (m_opt.program.empty() || m_opt.program[0] != '/') return false;
    int fds[2];
    if (!MakeSocketPair(fds)) return false;
    // The child's end goes to its fd 3; keep it off 3 here so the copy really loses close-on-exec.
    int childEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[1]);
    if (childEnd < 0) {
        close(fds[0]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, childEnd, 3);
    // The child receives no descriptor of the editor's above 3.
    posix_spawn_file_actions_addclosefrom_np(&fa, 4);
    std::vector<std::string> args = {m_opt.program, "--fd", "3"};
    args.insert(args.end(), m_opt.extraArgs.begin(), m_opt.extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, m_opt.program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Only the child keeps this end open, so the parent's reads see the socket closed once the
    // child exits.
    close(childEnd);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    {
        std::lock_guard<std::mutex> lk(m_pidLock);
        m_pid = pid;
    }
    // The channel exists only once the pid is recorded, so any later failure path can end the
    // child.
    m_chan = std::make_unique<FrameChannel>(fds[0]);
    return true;
}

bool CSeqLink::WaitHello() {
    Frame f;
    // Read waits in poll until the deadline; nothing spins.
    if (m_chan->Read(f, m_opt.helloTimeoutMs) != FrameChannel::ReadResult::Frame) return false;
    std::string why;
    // The first frame must be a hello post from the sequencer carrying our protocol version;
    // anything else fails Start.
    return ValidateFrame(f, Peer::Sequencer, &why) && f.msg == kMsgHello && f.kind == FrameKind::Post &&
           f.wparam == kProtocolVersion;
}

bool CSeqLink::Start(IMessageSink* messages) {
    // A child that has not been reaped blocks a new start, and the result is then just whether the
    // link is up.
    if (m_up || m_pid > 0) return m_up;
    // What is left of a lost child (its reader, its socket) goes before a new one starts.
    if (m_reader.joinable() || m_chan) Shutdown();
    if (messages) m_messages = messages;
    if (!Spawn() || !WaitHello()) {
        // With a grace of 0 the deadline has already passed, so EndChild sends SIGKILL at once and
        // reaps with a blocking wait.
        EndChild(0);
        m_chan.reset();
        if (m_messages) m_messages->ShowMessage(IDS_CANT_LOAD_SEQUENCER, LoadString(IDS_CANT_LOAD_SEQUENCER));
        return false;
    }
    {
        // A loss of the earlier child has been reported; this one's is reported again.
        std::lock_guard<std::mutex> lk(m_lock);
        m_lostQueued = false;
    }
    m_lost = false;
    m_up = true;
    m_stopReader = false;
    // The reader starts only after m_up is set, so a GoDown it makes sees the link up and queues
    // the loss.
    m_reader = std::thread([this] { ReaderThread(); });
    return true;
}

void CSeqLink::KillChild() {
    std::lock_guard<std::mutex> lk(m_pidLock);
    if (m_pid > 0) kill(m_pid, SIGKILL);
}

bool CSeqLink::Reaped(bool block) {
    std::lock_guard<std::mutex> lk(m_pidLock);
    if (m_pid <= 0) return true;
    int status;
    pid_t r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    // WNOHANG returns 0 while the child still runs. An error other than EINTR also drops the pid,
    // so it is never signalled again.
    if (r == m_pid || (r < 0 && errno != EINTR)) {
        m_pid = -1;
        return true;
    }
    return false;
}

void CSeqLink::EndChild(int graceMs) {
    // Our own child only, and only until it is reaped: the kill and the reap share a lock, so the
    // pid can never name another process by then.
    pid_t pid;
    {
        std::lock_guard<std::mutex> lk(m_pidLock);
        pid = m_pid;
    }
    if (pid <= 0) return;
    long long deadline = NowMs() + graceMs;
    // The pidfd becomes readable when the child exits, so poll wakes at once rather than sleeping
    // out the grace. Without a pidfd the loop checks every 10 ms.
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    while (!Reaped(false)) {
        long long left = deadline - NowMs();
        if (left <= 0) {
            KillChild();
            Reaped(true);
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, int(left));
        } else {
            usleep(10'000);
        }
    }
    if (pidfd >= 0) close(pidfd);
}

void CSeqLink::Shutdown() {
    if (m_up) {
        // The destroy goes out before m_up is cleared, because Post sends nothing once the link is
        // down.
        Post(kMsgDestroy, 0, 0);
        m_up = false;
    }
    // Set before the socket is shut, so the reader treats the closed channel as a stop and not as
    // a loss.
    m_stopReader = true;
    if (m_chan) {
        // Wait for the child before cutting its socket, so it can silence its device first.
        EndChild(m_opt.closeTimeoutMs);
        m_chan->Shutdown();
    }
    if (m_reader.joinable()) m_reader.join();
    // Kills and reaps at once any child still present, for example when there was no channel to
    // wait on.
    EndChild(0);
    m_chan.reset();
    m_expectReports = false;
    m_playSerial = 0;
}

void CSeqLink::GoDown(const char* why) {
    (void)why;
    // Only a link that was up reports a loss. Push keeps at most one loss note queued until the
    // next Start clears m_lostQueued.
    bool wasUp = m_up.exchange(false);
    m_expectReports = false;
    m_playSerial = 0;
    // A dead child is reaped at once, not left a zombie until the editor quits.
    KillChild();
    Reaped(true);
    if (m_chan) m_chan->Shutdown();
    {
        std::lock_guard<std::mutex> lk(m_lock);
        // Wakes a Send waiting for its reply; its predicate sees m_up false and it gives up.
        m_replied.notify_all();
    }
    if (wasUp) {
        m_lost = true;
        Push({0, 0, 0, true});
    }
}

void CSeqLink::Push(Note n) {
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (n.lost) {
            if (m_lostQueued) return;
            m_lostQueued = true;
        }
        m_queue.push_back(n);
    }
    uint64_t one = 1;
    // The counter only needs to be non-zero; a failed write leaves the descriptor readable anyway.
    if (write(m_eventFd, &one, sizeof one) < 0) { /* already readable */
    }
}

void CSeqLink::ReaderThread() {
    long long lastFrame = NowMs();
    while (!m_stopReader) {
        Frame f;
        // The 100 ms timeout lets the loop notice m_stopReader and check for a hang. With
        // hangTimeoutMs at 3000, a playback silent for just over 3 s takes the link down, checked
        // in steps of about 100 ms.
        auto r = m_chan->Read(f, 100);
        if (m_stopReader) break;
        if (r == FrameChannel::ReadResult::Timeout) {
            if (m_expectReports && NowMs() - lastFrame > m_opt.hangTimeoutMs) {
                GoDown("no reports while playing");
                break;
            }
            continue;
        }
        if (r != FrameChannel::ReadResult::Frame) {
            GoDown(r == FrameChannel::ReadResult::Closed ? "sequencer closed" : "bad framing");
            break;
        }
        // Any frame, reply or notification, restarts the hang timer.
        lastFrame = NowMs();
        std::string why;
        // A frame that fails validation, or a second hello after the start, takes the link down.
        if (!ValidateFrame(f, Peer::Sequencer, &why) || f.msg == kMsgHello) {
            GoDown("bad frame");
            break;
        }
        if (f.kind == FrameKind::Reply) {
            std::lock_guard<std::mutex> lk(m_lock);
            // A late reply to a send that already gave up names no waiting request.
            if (f.serial == m_waitSerial && m_waitSerial != 0) {
                m_reply = f.lparam;
                m_haveReply = true;
                m_replied.notify_all();
            }
            continue;
        }
        // Nothing follows an end report, so the hang watch stops there.
        if (f.wparam == kNotifyEnd) m_expectReports = false;
        Push({f.wparam, f.lparam, f.serial, false});
    }
}

void CSeqLink::Pump() {
    uint64_t n;
    // The counter is drained before the queue is taken. A note pushed after this read signals the
    // counter again, so the descriptor stays readable for the next Pump.
    while (read(m_eventFd, &n, sizeof n) > 0) {
    }
    for (;;) {
        Note note;
        {
            std::lock_guard<std::mutex> lk(m_lock);
            if (m_queue.empty()) return;
            // The note is copied out under the lock and the listener is called without it, so a
            // callback may Post or Send, which both take m_lock.
            note = m_queue.front();
            m_queue.pop_front();
        }
        if (note.lost) {
            // The owner clears its playing state before the box holds the user's attention.
            if (m_listener) m_listener->OnSeqLost();
            if (m_messages) m_messages->ShowMessage(IDS_SEQUENCER_LOST, LoadString(IDS_SEQUENCER_LOST));
            continue;
        }
        if (!m_listener) continue;
        switch (note.wparam) {
        case kNotifyPosition:
        case kNotifyEnd:
            // A report of a playback that has since been stopped or restarted is stale.
            if (note.serial == 0 || note.serial != m_playSerial) break;
            if (note.wparam == kNotifyPosition) m_listener->OnSeqPosition(note.lparam);
            else m_listener->OnSeqEnd();
            break;
        case kNotifyDeviceOpenError:
        case kNotifyDeviceError: m_listener->OnSeqDeviceError(note.wparam, note.lparam, MidiErrorText(note.lparam)); break;
        default: break;
        }
    }
}

void CSeqLink::Post(uint32_t msg, int32_t w, int32_t l) {
    if (!m_up) return;
    Frame f;
    f.msg = msg;
    f.serial = m_nextSerial++;
    f.wparam = w;
    f.lparam = l;
    // The serial is recorded before the write, because reports of this play can arrive as soon as
    // the frame is written.
    if (msg == kMsgPlay) {
        m_playSerial = f.serial;
        m_expectReports = true;
    }
    if (!m_chan->Write(f, m_opt.sendTimeoutMs)) GoDown("write failed");
}

int32_t CSeqLink::Send(uint32_t msg, int32_t w, const uint8_t* payload, size_t size, int timeoutMs) {
    if (!m_up) return 0;
    Frame f;
    f.msg = msg;
    f.kind = FrameKind::Send;
    f.serial = m_nextSerial++;
    f.wparam = w;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        // Set before the write, so the reader can match a reply that arrives before the wait
        // begins.
        m_waitSerial = f.serial;
        m_haveReply = false;
    }
    long long deadline = NowMs() + timeoutMs;
    if (!m_chan->Write(f, timeoutMs, payload, size)) {
        GoDown("write failed");
        return 0;
    }
    std::unique_lock<std::mutex> lk(m_lock);
    // The wait gets only what is left of the timeout. With 5000 ms, a write that took 1200 ms
    // leaves 3800 ms; if nothing is left the wait returns at once.
    m_replied.wait_until(lk, std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline - NowMs()),
                         [&] { return m_haveReply || !m_up; });
    bool got = m_haveReply;
    // Cleared so that a reply arriving after this point is ignored by the reader.
    m_waitSerial = 0;
    int32_t result = m_reply;
    lk.unlock();
    if (!got) {
        GoDown("no reply");
        return 0;
    }
    return result;
}

void CSeqLink::SeqSetNotifyWindow() { Post(kMsgSetNotifyWnd, 0, 0); }
void CSeqLink::SeqSetDevice(int resetOption, int deviceIndex) { Post(kMsgSetDevice, resetOption, deviceIndex); }
void CSeqLink::SeqSetSysExReact(int ms) { Post(kMsgSetSysExOption, 0, ms); }
void CSeqLink::SeqSetSysExDelay(int ms) { Post(kMsgSetSysExOption, 1, ms); }
void CSeqLink::SeqSetTempoFactor(int index) { Post(kMsgSetTempoFactor, index, 0); }
// A division of 480 posts 120 and 480.
void CSeqLink::SeqSetTimebase(int division) { Post(kMsgSetTimebase, division / 4, division); }
void CSeqLink::SeqSetPlayRange(long startTick, long endTick) {
    Post(kMsgSetPlayStart, 0, Tick(startTick));
    Post(kMsgSetPlayEnd, 0, Tick(endTick));
}
void CSeqLink::SeqPlay(int loop, long startTick) { Post(kMsgPlay, loop ? 1 : 0, Tick(startTick)); }
void CSeqLink::SeqStop() {
    // Reports already on their way belong to the playback being stopped.
    m_playSerial = 0;
    m_expectReports = false;
    // Send rather than Post, so the caller returns only after the sequencer has answered the stop.
    Send(kMsgStop, 0, nullptr, 0, m_opt.sendTimeoutMs);
}
void CSeqLink::SeqNoteOn(int channel, int key, int velocity) { Post(kMsgNoteOn, 0, PackNoteOn(channel, key, velocity)); }
void CSeqLink::SeqFlushNotes() { Post(kMsgFlushNotes, 0, 0); }
void CSeqLink::SeqResetDevice() { Send(kMsgResetDevice, 0, nullptr, 0, m_opt.sendTimeoutMs); }

bool CSeqLink::SeqUploadImage(const uint8_t* image, size_t size, int sysexState) {
    // A null, empty or oversized image is refused without sending a frame; a zero reply also
    // counts as refused.
    if (!image || size == 0 || size > kMaxPayload) return false;
    return Send(kMsgCopyData, sysexState, image, size, m_opt.uploadTimeoutMs) != 0;
}

}  // namespace qv
