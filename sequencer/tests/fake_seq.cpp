// Stand-ins for a misbehaving sequencer: `fake_seq --fd 3 MODE`.
//   silent   never says hello
//   mute     says hello, then reads everything and answers nothing
//   garbage  says hello, then sends bytes that are no frame
//   stranger says hello, then a notification with a payload
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/seqchannel.h"

using namespace qv::seq;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string mode = argv[3];
    if (mode == "silent") {
        sleep(60);
        return 0;
    }
    FrameChannel chan(3);
    Frame hello;
    hello.msg = kMsgHello;
    hello.wparam = kProtocolVersion;
    chan.Write(hello, 1000);
    if (mode == "garbage") {
        const uint8_t junk[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        (void)!write(3, junk, sizeof junk);
    } else if (mode == "stranger") {
        Frame f;
        f.msg = kMsgNotify;
        f.payload = {1, 2, 3};
        chan.Write(f, 1000);
    }
    for (int i = 0; i < 600; ++i) {
        Frame f;
        if (chan.Read(f, 100) == FrameChannel::ReadResult::Closed) break;
    }
    return 0;
}
