/*
 * Tests the pitch-wheel codec. A channel message's two data bytes become a signed 14-bit value
 * centred on zero, or a 9-bit form that is the 14-bit value shifted right by five. Encoding goes
 * the other way: it takes a 9-bit value, or a 14-bit one that it writes into an existing record,
 * and clamps the result to the 14-bit range.
 */
#include "songmodel/wheel_codec.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

EventRecord Bytes(uint8_t data1, uint8_t data2) { return EventRecord::ChannelMessage(0, 0xE3, data1, data2); }

TEST(WheelCodec, DecodesBothFormsFromTheLowSevenBitsOfEachByte) {
    struct Case { uint8_t d1, d2; int v14, v9; };
    // Worked row {0x20, 0x40}: the raw value is 0x40*128+0x20 = 8224, the centre 8192 is
    // subtracted to give 32, and 32>>5 gives 1.
    const Case cases[] = {
        {0x00, 0x40, 0, 0},         {0x7F, 0x7F, 8191, 255},  {0x00, 0x00, -8192, -256},
        {0x7F, 0x3F, -1, -1},       // an arithmetic shift: toward minus infinity
        {0x1F, 0x40, 31, 0},        {0x20, 0x40, 32, 1},      {0x80, 0xC0, 0, 0},  // top bits ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeWheel14(Bytes(c.d1, c.d2)), c.v14) << int(c.d1) << " " << int(c.d2);
        EXPECT_EQ(DecodeWheel9(Bytes(c.d1, c.d2)), c.v9) << int(c.d1) << " " << int(c.d2);
        EXPECT_EQ(DecodeWheel9(c.d1, c.d2), c.v9) << int(c.d1) << " " << int(c.d2);
    }
}

TEST(WheelCodec, EncodesClampedToFourteenBits) {
    // The 9-bit value is multiplied by 32 before clamping: -1 gives -32, which is raw 8160,
    // written as bytes 0x60 and 0x3F.
    struct Case { int v9; uint8_t d1, d2; };
    // 256, the top of a drawn stroke, is one step above the range and gives the raw maximum.
    const Case cases[] = {{0, 0x00, 0x40}, {1, 0x20, 0x40}, {-1, 0x60, 0x3F}, {255, 0x60, 0x7F},
                          {256, 0x7F, 0x7F}, {-256, 0x00, 0x00}, {-300, 0x00, 0x00}, {1000, 0x7F, 0x7F}};
    for (const Case& c : cases) {
        const EventRecord r = WheelMessage(960, 5, c.v9);
        EXPECT_EQ(r, EventRecord::ChannelMessage(960, 0xE5, c.d1, c.d2)) << c.v9;
    }
    EventRecord r = Bytes(0x11, 0x22);
    EncodeWheel14(r, 8191);
    EXPECT_EQ(DecodeWheel14(r), 8191);
    // -9000 lies below the 14-bit minimum, so it clamps to -8192.
    EncodeWheel14(r, -9000);
    EXPECT_EQ(DecodeWheel14(r), -8192);
    EXPECT_EQ(r.Status(), 0xE3) << "only the data bytes change";
}

}  // namespace
}  // namespace qv
