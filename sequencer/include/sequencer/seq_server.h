#pragma once
// The sequencer's side of the link: takes frames from the editor strictly in order, drives the
// player on its own real-time thread and sends back replies and reports.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/seqchannel.h"
#include "sequencer/clock.h"
#include "sequencer/output_factory.h"
#include "sequencer/player.h"

namespace qv::seq {

class SeqServer : private IPlayerReports {
public:
    SeqServer(int fd, OutputOptions opt, std::unique_ptr<IClock> clock);
    ~SeqServer() override;
    // Runs until the editor closes the link or says close; the exit status.
    int Run();

private:
    void OnPosition(uint32_t tick) override;
    void OnEnd() override;
    void OnDeviceError(int code) override;
    void Queue(Frame f);
    bool FlushQueue();
    bool Handle(const Frame& f);  // false: close
    void PlayerThread();
    void OpenDevice(int device);
    void Reply(const Frame& f, int32_t result);
    // Takes the player's lock ahead of the player thread, which gives way while anyone waits.
    std::unique_lock<std::mutex> LockPlayer();

    FrameChannel m_chan;
    OutputOptions m_opt;
    std::unique_ptr<IClock> m_clock;
    NullOutput m_null;
    std::unique_ptr<IMidiOutput> m_out;
    Player m_player;

    std::mutex m_lock;  // guards the player and everything below
    std::condition_variable m_wake;
    std::atomic<int> m_waiting{0};  // threads waiting for m_lock
    bool m_quit = false;
    bool m_notify = false;  // reports go out once the editor has named its window
    uint32_t m_playSerial = 0;
    std::mutex m_queueLock;  // taken after m_lock, never before it
    std::deque<Frame> m_outQueue;
    int m_eventFd = -1;
    std::thread m_thread;
};

}  // namespace qv::seq
