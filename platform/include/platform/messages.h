#pragma once
// How the lower layers tell the user something: a string id from the string table and the text
// already formatted from it.
#include <string>

namespace qv {

// The sign a message box shows beside its text.
enum class MessageIcon { kExclamation, kStop };

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // A notice or a refusal the user can go on from: the exclamation mark.
    virtual void ShowMessage(int stringId, const std::string& text) = 0;
    // An error that ends what the user asked for: the stop sign.
    virtual void ShowError(int stringId, const std::string& text) { ShowMessage(stringId, text); }
    // A question with Yes and No; true for Yes. Where nobody can answer, the text is shown and
    // the answer is No.
    virtual bool AskYesNo(int stringId, const std::string& text) {
        ShowMessage(stringId, text);
        return false;
    }
};

}  // namespace qv
