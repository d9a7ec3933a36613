// portsmf_read FILE: reads a Standard MIDI File with libportsmf and prints one line per note, the
// peer that `qvsmf dump` is timed against.
// The library header uses memcpy without including it.
#include <cstring>

#include <portSMF/allegro.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: portsmf_read FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 2;
    }
    Alg_seq seq(in, true);
    if (seq.get_read_error() != alg_no_error) {
        std::fprintf(stderr, "%s: read error\n", argv[1]);
        return 1;
    }
    seq.convert_to_beats();
    long notes = 0;
    for (int t = 0; t < seq.tracks(); ++t) {
        Alg_track* track = seq.track(t);
        for (int i = 0; i < track->length(); ++i) {
            Alg_event* e = (*track)[i];
            if (!e->is_note()) continue;
            auto* n = static_cast<Alg_note*>(e);
            std::printf("%d %.0f note %ld %.0f %.0f %ld\n", t, n->time * 480, n->get_identifier(), n->loud,
                        n->dur * 480, n->chan);
            ++notes;
        }
    }
    std::fprintf(stderr, "%ld notes\n", notes);
    return 0;
}
