// qvsmf roundtrip IN OUT: opens IN as the editor does and saves it to OUT through the document.
// Exit codes as dump: 0 written, 1 IN refused (the user's message on stderr), 2 usage or I/O.
#include <cstdio>
#include <cstring>
#include <string>

#include "document/doc.h"
#include "platform/messages.h"
#include "songmodel/song_file.h"
#include "verbs.h"

namespace qvsmf {

namespace {

class StderrMessages : public qv::IMessageSink {
public:
    int shown = 0;
    void ShowMessage(int, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        ++shown;
    }
};

}  // namespace

int RunRoundtrip(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvsmf roundtrip IN OUT\n");
        return 2;
    }
    qv::CSongFile in;
    if (in.Open(argv[0]) == qv::SongFileStatus::CantOpen) {
        std::fprintf(stderr, "%s: %s\n", argv[0], in.Error() ? std::strerror(in.Error()) : "not a regular file");
        return 2;
    }
    StderrMessages messages;
    qv::CQV130Doc doc;
    doc.SetMessageSink(&messages);
    if (!doc.OnOpenDocument(argv[0])) return 1;
    if (!doc.OnSaveDocument(argv[1])) return 2;
    return 0;
}

}  // namespace qvsmf
