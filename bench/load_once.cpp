// load_once FILE [THREADS]: a first read in a new process, for whole-process measurement. Reads
// FILE's bytes as the editor's open does, loads the song once (on one thread unless told) and
// prints the wall time, processor time and page faults of each of the two.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "songmodel/song.h"
#include "songmodel/song_file.h"

namespace {

struct Mark {
    double wall, cpu;
    long faults;
};

Mark Now() {
    timespec w{}, c{};
    clock_gettime(CLOCK_MONOTONIC, &w);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return {double(w.tv_sec) * 1e3 + double(w.tv_nsec) / 1e6, double(c.tv_sec) * 1e3 + double(c.tv_nsec) / 1e6,
            r.ru_minflt + r.ru_majflt};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: load_once FILE [THREADS]\n");
        return 2;
    }
    const unsigned threads = argc > 2 ? unsigned(std::atoi(argv[2])) : 1;
    qv::CSongFile file;
    if (file.Open(argv[1]) != qv::SongFileStatus::Ok) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const size_t size = size_t(file.Size());
    const Mark start = Now();
    uint8_t* image = qv::AllocSongImage(size);
    if (!image || !file.Read(image)) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const Mark read = Now();
    qv::CSong song;
    const qv::SmfLoadResult loaded = song.LoadSmf(image, size, {.threads = threads});
    const Mark load = Now();
    if (!loaded) {
        std::fprintf(stderr, "%s: refused: %s\n", argv[1], loaded.reason.c_str());
        return 1;
    }
    std::printf("read %.2f ms (cpu %.2f, %ld faults)  load %.2f ms (cpu %.2f, %ld faults) %.0f MB/s\n",
                read.wall - start.wall, read.cpu - start.cpu, read.faults - start.faults, load.wall - read.wall,
                load.cpu - read.cpu, load.faults - read.faults, double(size) / 1e3 / (load.wall - read.wall));
    std::free(image);
    return 0;
}
