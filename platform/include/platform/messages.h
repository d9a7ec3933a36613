#pragma once
// How the lower layers tell the user something: a string id from the string table and the text
// already formatted from it.
#include <string>

namespace qv {

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ShowMessage(int stringId, const std::string& text) = 0;
};

}  // namespace qv
