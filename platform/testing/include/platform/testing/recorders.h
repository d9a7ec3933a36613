#pragma once
// Recording fakes of the platform interfaces, for tests.
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/progress.h"

namespace qv::testing {

class RecordingProgress : public IProgress {
public:
    // One entry per call: "begin N", "step", "end".
    std::vector<std::string> calls;
    void Begin(long steps) override { calls.push_back("begin " + std::to_string(steps)); }
    void Step() override { calls.push_back("step"); }
    void PostEnd() override { calls.push_back("end"); }
    int Steps() const {
        int n = 0;
        for (auto& c : calls) n += c == "step";
        return n;
    }
};

class RecordingMessages : public IMessageSink {
public:
    struct Message {
        int id;
        std::string text;
        MessageIcon icon = MessageIcon::kExclamation;
    };
    std::vector<Message> shown;
    void ShowMessage(int stringId, const std::string& text) override { shown.push_back({stringId, text}); }
    void ShowError(int stringId, const std::string& text) override {
        shown.push_back({stringId, text, MessageIcon::kStop});
    }
    // What every question is answered; the questions are kept with the messages.
    bool answer = false;
    std::vector<std::string> asked;
    bool AskYesNo(int stringId, const std::string& text) override {
        asked.push_back(text);
        shown.push_back({stringId, text});
        return answer;
    }
};

}  // namespace qv::testing
