#pragma once
// What CSong::LoadSmf is asked to do: the read's options.
#include <cstddef>

namespace qv {

// Whether a read on one thread may go in one pass.
enum class SmfOnePass {
    Never,
    WherePays,  // tracks of a few KiB on average or more
    Always,     // whatever the tracks' size
};

struct SmfLoadOptions {
    // Threads a format 1 file's tracks are read on; 0 = as many as the machine has, up to four,
    // for a file large enough to be worth it.
    unsigned threads = 0;
    SmfOnePass onePass = SmfOnePass::WherePays;
};

}  // namespace qv
