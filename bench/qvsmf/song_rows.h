#pragma once
// What the verbs that change a song share: messages on standard error, and opening a file with
// the rows given by --tracks selected.
#include <cstdio>
#include <string>

#include "document/doc.h"
#include "platform/messages.h"

namespace qvsmf {

class StderrMessages : public qv::IMessageSink {
public:
    void ShowMessage(int, const std::string& text) override { std::fprintf(stderr, "qvsmf: %s\n", text.c_str()); }
};

enum class OpenRows { Ok, CantOpen, BadRows };

// Opens path into doc and selects the rows listed in tracks ("R,R...", every row when null).
OpenRows OpenWithRows(qv::CQV130Doc& doc, const char* path, const char* tracks);

}  // namespace qvsmf
