// Bytes from the other process: the frame decoder and the per-side checks must take anything.
#include <cstddef>
#include <cstdint>

#include "platform/seqproto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv::seq;
    if (size == 0) return 0;
    // The first byte picks the read size, so frames arrive split and merged in every way.
    size_t chunk = size_t(data[0] % 61) + 1;
    FrameDecoder decoder(1 << 16);
    for (size_t i = 1; i < size; i += chunk) {
        decoder.Feed(data + i, chunk < size - i ? chunk : size - i);
        Frame f;
        while (decoder.Next(f) == FrameDecoder::Result::Frame) {
            std::string why;
            ValidateFrame(f, Peer::Editor, &why);
            ValidateFrame(f, Peer::Sequencer, &why);
        }
    }
    return 0;
}
