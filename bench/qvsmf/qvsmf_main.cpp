// qvsmf VERB ARGS...: developer tool over the song model.
#include <cstdio>
#include <cstring>

#include "verbs.h"

namespace {

// One verb: the name typed after qvsmf, its usage line, and the function that is run with the
// arguments following the verb.
struct Verb {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

constexpr Verb kVerbs[] = {
    {"dump", "dump FILE      print the song as the model holds it", qvsmf::RunDump},
    {"roundtrip", "roundtrip IN OUT  open IN and save it to OUT as the editor does", qvsmf::RunRoundtrip},
    {"transform", "transform --style N [--preset NAME] [--seed S] [--tracks R,R...] IN OUT  run a style over the song",
     qvsmf::RunTransform},
    {"tool", "tool --kind filter|adjuster|drums|quantizer [--tracks R,R...] IN OUT  apply a tool asking for nothing",
     qvsmf::RunTool},
    {"open-peak", "open-peak [--code-in] FILE  open FILE as the editor does and print the peak memory it took", qvsmf::RunOpenPeak},
};

// Lists every verb's usage in table order and returns 2, the exit code the verbs use for a usage
// error.
int Usage() {
    std::fprintf(stderr, "usage: qvsmf VERB ARGS...\n");
    for (const Verb& v : kVerbs) std::fprintf(stderr, "  qvsmf %s\n", v.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    // Names must match exactly. argc-2 and argv+2 drop the program and the verb, so "qvsmf dump F"
    // calls RunDump with argc 1 and argv[0] F.
    for (const Verb& v : kVerbs)
        if (std::strcmp(argv[1], v.name) == 0) return v.run(argc - 2, argv + 2);
    return Usage();
}
