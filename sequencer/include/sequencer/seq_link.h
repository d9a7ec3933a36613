#pragma once
// The editor's end of the link to qv21seq: starts our own child from an absolute path, talks to
// it only over the socket pair created for it, bounds every wait, and notices when it dies or
// hangs. Notifications are queued by a reader thread and handed to the listener only when the
// owner's event loop calls Pump (watch NotifyFd for that), so they arrive on the owner's thread.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/sequencer_link.h"
#include "platform/messages.h"
#include "platform/seqchannel.h"

namespace qv {

class ISeqNotifyListener {
public:
    virtual ~ISeqNotifyListener() = default;
    virtual void OnSeqPosition(long tick) = 0;
    virtual void OnSeqEnd() = 0;
    // kind 2 or 3; the text is the error's.
    virtual void OnSeqDeviceError(int kind, int code, const std::string& text) = 0;
    // The sequencer died or stopped answering; playback is off until the link is started again.
    virtual void OnSeqLost() = 0;
};

struct SeqLinkOptions {
    std::string program;                 // absolute path of qv21seq
    std::vector<std::string> extraArgs;  // after "--fd 3"
    int helloTimeoutMs = 10'000;
    int sendTimeoutMs = 5'000;
    int uploadTimeoutMs = 20'000;
    int hangTimeoutMs = 3'000;  // silence while playing that counts as hung
    int closeTimeoutMs = 2'000;
};

class CSeqLink : public ISequencerLink {
public:
    explicit CSeqLink(SeqLinkOptions opt);
    ~CSeqLink() override;
    CSeqLink(const CSeqLink&) = delete;
    CSeqLink& operator=(const CSeqLink&) = delete;

    // Starts the child and waits for its hello. On failure the child (if any) is ended, message 257
    // is shown through messages, and the link stays down.
    // After Shutdown, or after the child was lost, it starts a new child.
    bool Start(IMessageSink* messages);
    // A child that was running has died or hung (not: never started); cleared by a new Start.
    bool WasLost() const { return m_lost; }
    // The message shown once when a running sequencer is lost.
    void SetMessageSink(IMessageSink* messages) { m_messages = messages; }
    void SetListener(ISeqNotifyListener* listener) { m_listener = listener; }
    // Readable while notifications wait to be pumped.
    int NotifyFd() const { return m_eventFd; }
    void Pump();
    // Tells our child to close, then ends it by its pid if it has not gone in time.
    void Shutdown();
    pid_t ChildPid() {
        std::lock_guard<std::mutex> lk(m_pidLock);
        return m_pid;
    }

    void SeqSetNotifyWindow();

    bool IsRunning() const override { return m_up; }
    void SeqSetDevice(int resetOption, int deviceIndex) override;
    void SeqSetSysExReact(int milliseconds) override;
    void SeqSetSysExDelay(int milliseconds) override;
    void SeqSetTempoFactor(int index) override;
    // Posts the division / 4 as the message has it, and the exact division beside it.
    void SeqSetTimebase(int division) override;
    void SeqSetPlayRange(long startTick, long endTick) override;
    void SeqPlay(int loop, long startTick) override;
    void SeqStop() override;
    void SeqNoteOn(int channel, int key, int velocity) override;
    void SeqFlushNotes() override;
    void SeqResetDevice() override;
    bool SeqUploadImage(const uint8_t* image, size_t size, int sysexState) override;

private:
    struct Note {
        int32_t wparam;
        int32_t lparam;
        uint32_t serial;
        bool lost;
    };
    bool Spawn();
    bool WaitHello();
    void Post(uint32_t msg, int32_t w, int32_t l);
    // The reply's result, 0 when the sequencer did not answer in time (the link is then down).
    int32_t Send(uint32_t msg, int32_t w, const uint8_t* payload, size_t size, int timeoutMs);
    void ReaderThread();
    void GoDown(const char* why);
    void Push(Note n);
    void EndChild(int graceMs);
    void KillChild();
    bool Reaped(bool block);

    SeqLinkOptions m_opt;
    std::unique_ptr<seq::FrameChannel> m_chan;
    std::mutex m_pidLock;
    pid_t m_pid = -1;
    int m_eventFd = -1;
    std::atomic<bool> m_up{false};
    std::atomic<bool> m_lost{false};
    std::atomic<uint32_t> m_nextSerial{1};
    std::atomic<uint32_t> m_playSerial{0};  // reports of any other play are stale
    std::atomic<bool> m_expectReports{false};
    IMessageSink* m_messages = nullptr;
    ISeqNotifyListener* m_listener = nullptr;

    std::mutex m_lock;
    std::condition_variable m_replied;
    uint32_t m_waitSerial = 0;
    bool m_haveReply = false;
    int32_t m_reply = 0;
    std::deque<Note> m_queue;
    bool m_lostQueued = false;
    std::atomic<bool> m_stopReader{false};
    std::thread m_reader;
};

}  // namespace qv
