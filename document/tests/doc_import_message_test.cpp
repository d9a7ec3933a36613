// The message a refused file gives the user: the reader's reason, offset and track in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "document/doc.h"
#include "resources/strings.h"
#include "songmodel/song.h"
#include "songmodel/testing/smf_builder.h"

namespace qv {
namespace {

using testing::Bytes;
using testing::Smf;
using testing::TrackBytes;

// Hands the whole byte vector to the song's reader; the result tests false when the file is
// refused.
SmfLoadResult Read(CSong& song, const Bytes& b) { return song.LoadSmf(b.data(), b.size()); }

TEST(ImportMessage, ARefusedFileSaysWhy) {
    const Bytes good = Smf(1, 96, {TrackBytes().End(), TrackBytes().On(0, 60).Off(8, 60).End()});
    // Copies the good file and overwrites bytes from offset `at`, so each case breaks one field of
    // the 14-byte header (format at 8–9, track count at 10–11, division at 12–13) or of a chunk.
    auto with = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // Offset of the second track's chunk head: the 14-byte header, the first chunk's 8-byte head,
    // then that chunk's event bytes.
    const size_t second = 14 + 8 + TrackBytes().End().bytes().size();
    struct Case {
        const char* reason;
        Bytes file;
    } cases[] = {
        {"the file is empty", {}},
        {"it is not a Standard MIDI File", with(0, {'R', 'I', 'F', 'F'})},
        {"the file ends inside its header", Bytes(good.begin(), good.begin() + 10)},
        {"format 3 is unknown", with(9, {3})},
        {"no tracks", with(10, {0, 0})},
        {"the file is too short for the 9 tracks its header announces", with(10, {0, 9})},
        {"SMPTE time division is not supported", with(12, {0xE7, 0x28})},
        {"the time division is 0", with(12, {0, 0})},
        {"a time division of 12 ticks per quarter note is below 24", with(12, {0, 12})},
        {"the file ends before track 2", with(14 + 3, {'x'})},
        {"the file ends inside track 2", Bytes(good.begin(), good.end() - 6)},
        {"damaged data in track 2 at byte 0x23", with(second + 8 + 2, {0xBC})},  // the note-on after its delta
    };
    // Every refusal shares one message id; only the reason after the caption differs.
    for (const Case& c : cases) {
        CSong song;
        const SmfLoadResult result = Read(song, c.file);
        EXPECT_FALSE(result) << c.reason;
        // With a file name, the name and a colon go before the reason; without one, the reason
        // follows the caption alone.
        const ImportMessage named = ImportFailureMessage(result, "song.mid");
        EXPECT_EQ(named.id, IDS_IMPORT_ERROR);
        EXPECT_EQ(named.text, std::string("Import Error\nsong.mid: ") + c.reason);
        EXPECT_EQ(ImportFailureMessage(result).text, std::string("Import Error\n") + c.reason);
    }

    // 0xF4 placed at offset 0x53: header 14, two chunk heads of 8, conductor padded with text.
    CSong song;
    // 83 − 14 header − 8 − 8 for two chunk heads − 4 for the text event's delta, type and length −
    // 4 for end of track − 1 for the F4's delta leaves 44 pad bytes. The single-byte length holds
    // because 44 < 128.
    Bytes pad(0x53 - 14 - 8 - 8 - 4 - 4 - 1, 'a');
    auto unrec = Smf(1, 96, {TrackBytes().Meta(0, 0x01, pad).End(), TrackBytes().Raw(0, {0xF4}).End()});
    ASSERT_EQ(unrec[0x53], 0xF4);
    const SmfLoadResult result = Read(song, unrec);
    EXPECT_EQ(result.offset, 0x53u);
    // Track 1 is the second chunk, counting from 0.
    EXPECT_EQ(result.track, 1);
    const ImportMessage message = ImportFailureMessage(result, "song.mid");
    EXPECT_EQ(message.id, IDS_UNRECOGNIZED_DATA);
    EXPECT_EQ(message.text, "Unrecognized data at address 0x53");
}

TEST(ImportMessage, Format2HasItsOwnMessage) {
    CSong song;
    Bytes file = Smf(1, 96, {TrackBytes().End(), TrackBytes().End()});
    // Byte 9 is the low byte of the format field.
    file[9] = 2;
    const ImportMessage message = ImportFailureMessage(Read(song, file), "song.mid");
    EXPECT_EQ(message.id, IDS_FORMAT2_UNSUPPORTED);
    EXPECT_EQ(message.text, "Format 2 MIDI files are not supported.");
}

}  // namespace
}  // namespace qv
