// qvsmf-transform ARGS...: the transform verb of qvsmf, in a program of its own that is linked
// against the shared C library the converter plug-ins use too.
#include "verbs.h"

int main(int argc, char** argv) { return qvsmf::RunTransform(argc - 1, argv + 1); }
