// make_smf OUT [TRACKS [EVENTS [DENSE]]]: writes the benchmark's generated file for whole-process timing.
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "smf_generator.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: make_smf OUT [TRACKS [EVENTS [DENSE]]]\n");
        return 2;
    }
    // Omitted arguments default to 16 tracks, 2000000 events and density 1. atoi, strtoull and
    // atol give 0 for text that is not a number, which the check below refuses.
    int tracks = argc > 2 ? std::atoi(argv[2]) : 16;
    unsigned long long events = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000000ull;
    const long dense = argc > 4 ? std::atol(argv[4]) : 1;
    // Tracks must be 1..65534 and density 1..15, and there must be at least four events per track:
    // 16 tracks need 64 or more.
    if (tracks < 1 || tracks > 65534 || events < uint64_t(tracks) * 4 || dense < 1 || dense > 15) {
        std::fprintf(stderr, "make_smf: bad track or event count\n");
        return 2;
    }
    qvbench::GeneratedSmf g = qvbench::GenerateSmf(tracks, events, uint32_t(dense));
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose is checked too, since data still buffered can fail to write there.
    if (!f || std::fwrite(g.bytes.data(), 1, g.bytes.size(), f) != g.bytes.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, %llu events, %d tracks\n", argv[1], g.bytes.size(),
                static_cast<unsigned long long>(g.events), tracks);
    return 0;
}
