/*
 * Exercises the editor–sequencer wire protocol: encoding, incremental decoding, per-peer
 * validation, note-on packing and a socket-pair channel with bounded waits. A frame is a
 * little-endian length prefix, then a 20-byte header (msg, kind, serial, wparam, lparam), then the
 * payload. The prefix counts the header and payload but not itself. The decoder buffers what Feed
 * gives it and hands out whole frames from Next; after an error it stays failed.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/seqchannel.h"
#include "platform/seqproto.h"

using namespace qv::seq;

namespace {
// The serial is always 7, which the layout test expects as the third header field.
Frame Make(uint32_t msg, FrameKind kind, int32_t w, int32_t l, std::vector<uint8_t> payload = {}) {
    Frame f;
    f.msg = msg;
    f.kind = kind;
    f.serial = 7;
    f.wparam = w;
    f.lparam = l;
    f.payload = std::move(payload);
    return f;
}
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(uint8_t(b));
    return out;
}
}  // namespace

TEST(FrameCodec, WireLayoutIsLittleEndian) {
    // A length of 20 means a header with no payload; after it come msg, kind, serial 7, wparam 1
    // and lparam -2 (0xFFFFFFFE), each four little-endian bytes.
    auto bytes = EncodeFrame(Make(kMsgPlay, FrameKind::Post, 1, -2, {}));
    EXPECT_EQ(bytes, Bytes({20, 0, 0, 0, 0x5F, 0x06, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF,
                            0xFF}));
}

TEST(FrameCodec, FramesSurviveAnySplitAndMerge) {
    std::vector<Frame> sent = {Make(kMsgSetTimebase, FrameKind::Post, 30, 0),
                               Make(kMsgCopyData, FrameKind::Send, 1, 0, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})),
                               Make(kMsgNotify, FrameKind::Post, 0, 123456)};
    std::vector<uint8_t> stream;
    for (auto& f : sent) {
        auto b = EncodeFrame(f);
        stream.insert(stream.end(), b.begin(), b.end());
    }
    // Every chunk size from byte-by-byte to the whole stream at once.
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        FrameDecoder d;
        std::vector<Frame> got;
        // Draining after every chunk checks both cases. A frame split across chunks must wait
        // until it is whole, and several frames in one chunk must all come out.
        for (size_t i = 0; i < stream.size(); i += chunk) {
            d.Feed(stream.data() + i, std::min(chunk, stream.size() - i));
            Frame f;
            while (d.Next(f) == FrameDecoder::Result::Frame) got.push_back(f);
        }
        ASSERT_EQ(got.size(), sent.size()) << "chunk " << chunk;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(got[i].msg, sent[i].msg);
            EXPECT_EQ(got[i].kind, sent[i].kind);
            EXPECT_EQ(got[i].wparam, sent[i].wparam);
            EXPECT_EQ(got[i].lparam, sent[i].lparam);
            EXPECT_EQ(got[i].payload, sent[i].payload);
        }
        // Nothing may remain buffered once the whole stream has been consumed.
        EXPECT_EQ(d.Buffered(), 0u);
    }
}

TEST(FrameCodec, BrokenFramingFailsForGood) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t maxPayload;
    };
    // maxPayload caps the bytes after the header. For example, a prefix of 37 with a cap of 16
    // claims 17 payload bytes, one too many. The oversize case must fail on four bytes alone,
    // without waiting for the claimed body.
    const Case cases[] = {
        {"length below header", Bytes({19, 0, 0, 0}), kMaxPayload},
        {"zero length", Bytes({0, 0, 0, 0}), kMaxPayload},
        {"oversize refused from the prefix alone", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), kMaxPayload},
        {"one byte over the cap", Bytes({20 + 17, 0, 0, 0}), 16},
        {"unknown kind", Bytes({20, 0, 0, 0, 0x5F, 6, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         kMaxPayload},
    };
    for (auto& c : cases) {
        FrameDecoder d(c.maxPayload);
        d.Feed(c.bytes.data(), c.bytes.size());
        Frame f;
        EXPECT_EQ(d.Next(f), FrameDecoder::Result::Error) << c.name;
        EXPECT_TRUE(d.Failed()) << c.name;
        // A good frame after the damage is not taken: the stream has lost its boundaries.
        auto good = EncodeFrame(Make(kMsgStop, FrameKind::Send, 0, 0));
        d.Feed(good.data(), good.size());
        EXPECT_EQ(d.Next(f), FrameDecoder::Result::Error) << c.name;
    }
    // Exactly 16 payload bytes under a cap of 16 is accepted, so the cap is inclusive.
    FrameDecoder atCap(16);
    auto ok = EncodeFrame(Make(kMsgCopyData, FrameKind::Send, 0, 0, std::vector<uint8_t>(16, 1)));
    atCap.Feed(ok.data(), ok.size());
    Frame f;
    EXPECT_EQ(atCap.Next(f), FrameDecoder::Result::Frame);
}

TEST(FrameCodec, EachSideMaySendOnlyItsOwnMessages) {
    struct Case {
        Frame f;
        Peer from;
        bool ok;
    };
    const std::vector<uint8_t> img(8, 0);
    // Rules shown here: the editor sends CopyData (with payload), Stop and Reset as Send, and Play
    // and Destroy as Post without payload. The sequencer posts Notify and Hello, and replies only
    // to CopyData. Any other id, kind or payload is refused.
    const Case cases[] = {
        {Make(kMsgCopyData, FrameKind::Send, 1, 0, img), Peer::Editor, true},
        {Make(kMsgCopyData, FrameKind::Post, 1, 0, img), Peer::Editor, false},
        {Make(kMsgCopyData, FrameKind::Send, 1, 0), Peer::Editor, false},
        {Make(kMsgStop, FrameKind::Send, 0, 0), Peer::Editor, true},
        {Make(kMsgStop, FrameKind::Post, 0, 0), Peer::Editor, false},
        {Make(kMsgResetDevice, FrameKind::Send, 0, 0), Peer::Editor, true},
        {Make(kMsgPlay, FrameKind::Post, 1, 960), Peer::Editor, true},
        {Make(kMsgPlay, FrameKind::Post, 1, 960, img), Peer::Editor, false},
        {Make(kMsgDestroy, FrameKind::Post, 0, 0), Peer::Editor, true},
        {Make(kMsgNotify, FrameKind::Post, 0, 0), Peer::Editor, false},
        {Make(1637, FrameKind::Post, 0, 0), Peer::Editor, false},
        {Make(kMsgStop, FrameKind::Reply, 0, 1), Peer::Editor, false},
        {Make(kMsgNotify, FrameKind::Post, 0, 480), Peer::Sequencer, true},
        {Make(kMsgHello, FrameKind::Post, kProtocolVersion, 0), Peer::Sequencer, true},
        {Make(kMsgCopyData, FrameKind::Reply, 0, 1), Peer::Sequencer, true},
        {Make(kMsgPlay, FrameKind::Reply, 0, 1), Peer::Sequencer, false},
        {Make(kMsgNotify, FrameKind::Send, 0, 0), Peer::Sequencer, false},
        {Make(kMsgNotify, FrameKind::Post, 0, 0, img), Peer::Sequencer, false},
        {Make(kMsgPlay, FrameKind::Post, 0, 0), Peer::Sequencer, false},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_EQ(ValidateFrame(c.f, c.from, &why), c.ok)
            << "msg " << c.f.msg << " kind " << int(c.f.kind) << " from " << int(c.from);
        // A reason is written exactly when the frame is refused.
        EXPECT_EQ(why.empty(), c.ok);
    }
}

TEST(FrameCodec, NoteOnPackingMasksEveryField) {
    // Status 0x90 ORed with the channel fills the low byte, the note the second and the velocity
    // the third: channel 9 gives 0x99.
    EXPECT_EQ(PackNoteOn(9, 60, 100), 0x99 | 60 << 8 | 100 << 16);
    // Out-of-range values never spill into the neighbouring byte or the status.
    EXPECT_EQ(PackNoteOn(17, 0x80 + 60, 0xFF), 0x91 | 60 << 8 | 0x7F << 16);
    // Each -1 is masked: the channel to 0xF, the note and velocity to 0x7F.
    EXPECT_EQ(PackNoteOn(-1, -1, -1), 0x9F | 0x7F << 8 | 0x7F << 16);
}

class ChannelPair : public ::testing::Test {
protected:
    // Each end of a connected socket pair is wrapped in its own channel; destroying one channel is
    // seen by the other as the peer closing.
    void SetUp() override {
        int fds[2];
        ASSERT_TRUE(MakeSocketPair(fds));
        a = std::make_unique<FrameChannel>(fds[0]);
        b = std::make_unique<FrameChannel>(fds[1]);
    }
    std::unique_ptr<FrameChannel> a, b;
};

TEST_F(ChannelPair, LargePayloadCrossesWhileReaderDrains) {
    std::vector<uint8_t> image(5u << 20);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31);
    Frame got;
    FrameChannel::ReadResult r{};
    // The read runs on another thread, so the write has a reader draining the socket while the
    // payload goes out.
    std::thread reader([&] { r = b->Read(got, 5000); });
    // The payload is passed beside the header frame as pointer and size, with a 5000 ms limit.
    ASSERT_TRUE(a->Write(Make(kMsgCopyData, FrameKind::Send, 2, 0), 5000, image.data(), image.size()));
    reader.join();
    ASSERT_EQ(r, FrameChannel::ReadResult::Frame);
    EXPECT_EQ(got.wparam, 2);
    EXPECT_EQ(got.payload, image);
}

TEST_F(ChannelPair, ReadAndWriteWaitsAreBounded) {
    Frame f;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(b->Read(f, 100), FrameChannel::ReadResult::Timeout);
    // The wait must last close to the full 100 ms; the 10 ms margin allows for timer coarseness.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
    // A peer that never reads: the write gives up instead of blocking.
    std::vector<uint8_t> big(16u << 20);
    EXPECT_FALSE(a->Write(Make(kMsgCopyData, FrameKind::Send, 0, 0), 200, big.data(), big.size()));
}

TEST_F(ChannelPair, PeerGoneIsReportedNotWaitedFor) {
    // Dropping b closes its end, so a's read sees end of stream at once rather than waiting out
    // 5000 ms.
    b.reset();
    Frame f;
    EXPECT_EQ(a->Read(f, 5000), FrameChannel::ReadResult::Closed);
    EXPECT_FALSE(a->Write(Make(kMsgStop, FrameKind::Send, 0, 0), 1000));
}

TEST_F(ChannelPair, GarbageFromPeerIsAnError) {
    uint8_t junk[8] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
    // Raw bytes go straight onto b's socket, bypassing the encoder; the huge length prefix is
    // rejected by a's decoder.
    ASSERT_EQ(send(b->Fd(), junk, sizeof junk, 0), ssize_t(sizeof junk));
    Frame f;
    EXPECT_EQ(a->Read(f, 1000), FrameChannel::ReadResult::Error);
    EXPECT_FALSE(a->Error().empty());
}
