// qvsmf open-peak [--code-in] FILE: opens FILE as the editor does and prints the memory the open
// took at its peak beyond what the process held before, and that as times the file's size.
// --code-in pages in the program's and its libraries' code first, as a running editor has it, so
// that the first touch of code (clean, shared pages the system may drop) is not counted.
// Exit codes as roundtrip: 0 opened, 1 FILE refused, 2 usage or I/O.
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "document/doc.h"
#include "platform/messages.h"
#include "platform/resident_memory.h"
#include "verbs.h"

namespace qvsmf {

namespace {

// Maps in every page of the read-only file mappings the process has now: its code, its
// libraries' code and constants. Nothing of the song is mapped yet.
bool PageInCode() {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return false;
    char line[512];
    bool ok = true;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long lo = 0, hi = 0, inode = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%lx-%lx %7s %*x %*s %lu", &lo, &hi, perms, &inode) != 4) continue;
        if (inode == 0 || perms[0] != 'r' || perms[1] != '-') continue;
        if (::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_READ) != 0) ok = false;
    }
    std::fclose(f);
    return ok;
}

class StderrMessages : public qv::IMessageSink {
public:
    void ShowMessage(int, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace

int RunOpenPeak(int argc, char** argv) {
    const bool codeIn = argc == 2 && std::strcmp(argv[0], "--code-in") == 0;
    if (codeIn) ++argv, --argc;
    struct stat st {};
    if (argc != 1 || ::stat(argv[0], &st) != 0) {
        std::fprintf(stderr, "usage: qvsmf open-peak [--code-in] FILE\n");
        return 2;
    }
    StderrMessages messages;
    qv::CQV130Doc doc;
    doc.SetMessageSink(&messages);
    if (codeIn && !PageInCode()) {
        std::fprintf(stderr, "qvsmf: cannot page in the program's code\n");
        return 2;
    }
    // The high-water mark starts again from the memory in use now (Linux).
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear || std::fputs("5", clear) < 0 || std::fclose(clear) != 0) {
        std::fprintf(stderr, "qvsmf: cannot reset the peak memory\n");
        return 2;
    }
    const long before = qv::platform::ProcessStatusKiB("VmRSS:");
    if (!doc.OnOpenDocument(argv[0])) return 1;
    const long peak = qv::platform::ProcessStatusKiB("VmHWM:") - before;
    // What the open still holds tells the song and the rows from the read's passing needs.
    const long held = qv::platform::ProcessStatusKiB("VmRSS:") - before;
    std::printf("peak %ld KiB, file %lld bytes, %.2f times the file; %ld KiB held after the open\n", peak,
                static_cast<long long>(st.st_size), double(peak) * 1024.0 / double(st.st_size > 0 ? st.st_size : 1),
                held);
    return 0;
}

}  // namespace qvsmf
