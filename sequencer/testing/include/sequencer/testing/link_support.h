#pragma once
// Drives a CSeqLink from a test as the editor's event loop would.
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sequencer/seq_link.h"

namespace qv::seq::testing {

struct Notes : ISeqNotifyListener {
    std::vector<long> positions;
    int ends = 0;
    int lost = 0;
    std::vector<std::pair<int, int>> errors;
    std::string lastErrorText;
    void OnSeqPosition(long tick) override { positions.push_back(tick); }
    void OnSeqEnd() override { ++ends; }
    void OnSeqDeviceError(int kind, int code, const std::string& text) override {
        errors.push_back({kind, code});
        lastErrorText = text;
    }
    void OnSeqLost() override { ++lost; }
};

// Waits on the link's notification fd and pumps until done() or the timeout; done()'s result.
inline bool PumpUntil(CSeqLink& link, const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{link.NotifyFd(), POLLIN, 0};
        poll(&p, 1, int(left.count()));
        link.Pump();
    }
    return true;
}

// Starts the sequencer at PROGRAM with ARGS, reporting to LISTENER at the given division;
// null when it does not come up.
inline std::unique_ptr<CSeqLink> StartReporting(const std::string& program, std::vector<std::string> args,
                                                ISeqNotifyListener* listener, int division) {
    SeqLinkOptions opt;
    opt.program = program;
    opt.extraArgs = std::move(args);
    auto link = std::make_unique<CSeqLink>(opt);
    link->SetListener(listener);
    if (!link->Start(nullptr)) return nullptr;
    link->SeqSetNotifyWindow();
    link->SeqSetTimebase(division);
    return link;
}

inline bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0; }

}  // namespace qv::seq::testing
