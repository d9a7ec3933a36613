// qvsmf transform, handed to qvsmf-transform beside qvsmf: the one verb that loads the converter
// plug-ins, and they share the host's C library (a block allocated on one side is freed on the
// other). Without it qvsmf can be linked statically, so a run on a small song maps no libraries.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "verbs.h"

namespace qvsmf {

int RunTransform(int argc, char** argv) {
    const std::string program = qv::platform::ProgramFolder() + "qvsmf-transform";
    std::vector<char*> args;
    args.reserve(size_t(argc) + 2);
    args.push_back(const_cast<char*>("qvsmf-transform"));
    for (int k = 0; k < argc; ++k) args.push_back(argv[k]);
    args.push_back(nullptr);
    std::fflush(nullptr);
    ::execv(program.c_str(), args.data());
    std::fprintf(stderr, "qvsmf: %s: %s\n", program.c_str(), std::strerror(errno));
    return 2;
}

}  // namespace qvsmf
