// qv21seq: the sequencer the editor starts. It talks to the editor only over the socket the
// editor handed it (--fd), and ends when told to close or when the editor goes away.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sequencer/seq_server.h"

namespace {
int Usage() {
    std::fprintf(stderr,
                 "usage: qv21seq --fd N [--record FILE] [--wav FILE] [--soundfont FILE] [--virtual-clock]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int fd = -1;
    bool virtualClock = false;
    qv::seq::OutputOptions opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--fd" && value(v)) {
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (*end || n < 3 || n > 1024) return Usage();
            fd = int(n);
        } else if (a == "--record" && value(opt.recordPath)) {
        } else if (a == "--wav" && value(opt.wavPath)) {
        } else if (a == "--soundfont" && value(opt.soundFont)) {
        } else if (a == "--virtual-clock") {
            virtualClock = true;
        } else {
            return Usage();
        }
    }
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return Usage();
    signal(SIGPIPE, SIG_IGN);
    // No page faults while playing, where the system allows it.
    mlockall(MCL_CURRENT | MCL_FUTURE);
    std::unique_ptr<qv::seq::IClock> clock;
    if (virtualClock) clock = std::make_unique<qv::seq::VirtualClock>();
    else clock = std::make_unique<qv::seq::RealClock>();
    qv::seq::SeqServer server(fd, opt, std::move(clock));
    return server.Run();
}
