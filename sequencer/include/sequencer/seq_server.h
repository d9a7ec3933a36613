#pragma once
// The sequencer's side of the link: takes frames from the editor strictly in order, drives the
// player on its own real-time thread and sends back replies and reports.
//
// The player thread shares no lock with the others. Commands reach it through one lock-free
// queue, and its reports and replies come back through another, in the order it made them; the
// images and outputs it lets go travel back the same way, to be freed off the real-time thread.
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/seqchannel.h"
#include "sequencer/clock.h"
#include "sequencer/output_factory.h"
#include "sequencer/player.h"
#include "sequencer/spsc_ring.h"
#include "sequencer/wakeup.h"

namespace qv::seq {

class SeqServer : private IPlayerReports {
public:
    SeqServer(int fd, OutputOptions opt, std::unique_ptr<IClock> clock);
    ~SeqServer() override;
    // Runs until the editor closes the link or says close; the exit status.
    int Run();

private:
    // A frame as the player thread takes it: no payload, the image already checked.
    struct Command {
        uint32_t msg = 0;
        uint32_t serial = 0;
        int32_t wparam = 0;
        int32_t lparam = 0;
        std::shared_ptr<const PlaybackImage> img;  // upload: null when it was refused
        IMidiOutput* out = nullptr;                // device: the one opened, null when none
        int openError = 0;
    };
    // What the player thread sends back.
    struct Report {
        enum class Kind : uint8_t { Notify, Reply, Release } kind = Kind::Notify;
        uint32_t msg = 0;
        uint32_t serial = 0;
        int32_t wparam = 0;
        int32_t lparam = 0;
        std::shared_ptr<const PlaybackImage> img;  // release: an image the player let go
        IMidiOutput* out = nullptr;                // release: an output the player let go
    };
    static constexpr int32_t kQuit = -1;  // a command of our own: stop, silence and end

    // Player thread.
    void OnPosition(uint32_t tick) override;
    void OnEnd() override;
    void OnDeviceError(int code) override;
    void PlayerThread();
    bool Apply(Command& c);  // false: quit
    void Send(Report&& r, size_t reserve);

    // I/O thread.
    void Queue(Frame f);
    void Post(Command&& c);
    void CollectReports();
    bool FlushQueue();
    bool Handle(Frame& f);  // false: close
    void EndPlayer();

    FrameChannel m_chan;
    OutputOptions m_opt;
    std::unique_ptr<IClock> m_clock;
    int m_eventFd = -1;

    // Shared by the two threads; each queue has one producer and one consumer.
    SpscQueue<Command> m_commands;
    SpscQueue<Report> m_reports;
    Wakeup m_wakePlayer;

    // Player thread only.
    NullOutput m_null;
    Player m_player;
    IMidiOutput* m_current = nullptr;
    bool m_notify = false;  // reports go out once the editor has named its window
    uint32_t m_playSerial = 0;
    bool m_reported = false;  // a report waits for the I/O thread's attention

    // I/O thread only.
    std::vector<std::unique_ptr<IMidiOutput>> m_outputs;  // every output the player may still use
    std::deque<Frame> m_outQueue;
    std::thread m_thread;
};

}  // namespace qv::seq
