/*
 * Tests of ChangeTimebase, which rescales every event time and note duration in the conductor and
 * the tracks, together with the song pointer and the selection, to a new division. LoadSong sets
 * up two tracks, two tempos, a pointer, a selection and one saved undo level, with the song left
 * unmodified. The tests check the rescaled song, the refusals that leave everything alone, and how
 * mutes and meta events fare through the change.
 */
#include "tools/timebase.h"
#include "document/testing/doc_fixture.h"
#include "resources/strings.h"
#include "songmodel/testing/smf_builder.h"
#include "songmodel/testing/song_canon.h"

namespace qv::testing {
namespace {

class Timebase : public DocFixture {
protected:
    void LoadSong() {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {N(0, 60, 3), N(480, 62, 121), CC(500, 7, 90)}, 601));
        t.push_back(MakeTrack(1, {N(30, 64, 1000)}, 1030));
        t[0]->m_nChannelMask = 1;
        t[1]->m_nChannelMask = 2;
        Load(std::move(t), {EventRecord::Tempo(0, 120), EventRecord::Tempo(250, 90)});
        doc.m_nSongPtr = 500;
        doc.m_nSelStart = 100;
        doc.m_nSelEnd = 701;
        doc.SetModifiedFlag(false);
        ASSERT_TRUE(doc.SaveUndo(0, false));
        doc.SetModifiedFlag(false);
        ClearCalls();
    }
    std::vector<uint8_t> SongBytes() {
        // Collects the conductor (-1) and both tracks as raw 8-byte records, so that a refused
        // change can be checked byte for byte.
        std::vector<uint8_t> bytes;
        for (int i : {-1, 0, 1})
            for (const EventRecord& e : Events(i)) bytes.insert(bytes.end(), e.b, e.b + 8);
        return bytes;
    }
};

TEST_F(Timebase, EveryTimeAndDurationIsRescaled) {
    // At 60 every value halves and is cut: 121 ticks become 60, the end at 601 becomes 300, the
    // pointer 500 becomes 250, and the 3-tick note's 1.5 becomes 1. At 144 every value is
    // multiplied by 1.2, so 121 gives 145.2, cut to 145, and the selection end 701 gives 841.
    struct Case {
        int division;
        std::vector<EventRecord> track0, conductor;
        long pointer, selStart, selEnd;
    } cases[] = {
        {60,  // halved: truncated, a note never shorter than a tick
         {N(0, 60, 1), N(240, 62, 60), CC(250, 7, 90), EventRecord::End(300)},
         {EventRecord::Tempo(0, 120), EventRecord::Tempo(125, 90), EventRecord::End(2400)}, 250, 50, 350},
        {240,
         {N(0, 60, 6), N(960, 62, 242), CC(1000, 7, 90), EventRecord::End(1202)},
         {EventRecord::Tempo(0, 120), EventRecord::Tempo(500, 90), EventRecord::End(9600)}, 1000, 200, 1402},
        {360,
         {N(0, 60, 9), N(1440, 62, 363), CC(1500, 7, 90), EventRecord::End(1803)},
         {EventRecord::Tempo(0, 120), EventRecord::Tempo(750, 90), EventRecord::End(14400)}, 1500, 300, 2103},
        {144,  // 1.2 exactly, where a product in floating point would fall a tick short
         {N(0, 60, 3), N(576, 62, 145), CC(600, 7, 90), EventRecord::End(721)},
         {EventRecord::Tempo(0, 120), EventRecord::Tempo(300, 90), EventRecord::End(5760)}, 600, 120, 841},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        LoadSong();
        ASSERT_EQ(ChangeTimebase(doc, c.division), TimebaseResult::Changed);
        EXPECT_EQ(Events(0), c.track0);
        EXPECT_EQ(Events(-1), c.conductor);
        EXPECT_EQ(doc.m_nDivision, c.division);
        // In 4/4 a measure is four divisions, and the measure count stays at 10.
        EXPECT_EQ(doc.m_nTicksPerMeasure, 4 * c.division);
        EXPECT_EQ(doc.m_nMeasures, 10);
        EXPECT_EQ(doc.m_nSongPtr, c.pointer);
        EXPECT_EQ(doc.m_nSelStart, c.selStart);
        EXPECT_EQ(doc.m_nSelEnd, c.selEnd);
        EXPECT_FALSE(doc.OnUpdateEditUndo());  // the old levels hold the old timebase
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.m_bResend);
        EXPECT_TRUE(seq.Has("timebase " + std::to_string(c.division)));
        EXPECT_TRUE(views[kNotesView].Has("init"));
    }
}

TEST_F(Timebase, RefusedOrUnchangedLeavesEverything) {
    LoadSong();
    const auto before = SongBytes();
    // 120 is the current division, so nothing needs to change.
    EXPECT_EQ(ChangeTimebase(doc, 120), TimebaseResult::Unchanged);
    // Track 1's note of 1000 ticks would last 66,000 ticks at 7,920.
    EXPECT_EQ(ChangeTimebase(doc, 7920), TimebaseResult::TooLong);
    // While the song is playing, the change is not made.
    doc.m_bPlaying = true;
    EXPECT_EQ(ChangeTimebase(doc, 240), TimebaseResult::Unchanged);
    doc.m_bPlaying = false;
    // None of the three calls touched the song, the undo level or the modified flag.
    EXPECT_EQ(SongBytes(), before);
    EXPECT_EQ(doc.m_nDivision, 120);
    EXPECT_EQ(doc.m_nSongPtr, 500);
    EXPECT_TRUE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.IsModified());

    // A time past 24 bits.
    EventRecord late = N(9'000'000, 60, 10);
    ASSERT_TRUE(doc.m_song.AddEvent(0, late.Time(), late.b + 3));
    EXPECT_EQ(ChangeTimebase(doc, 240), TimebaseResult::TooLong);
    EXPECT_EQ(doc.m_nDivision, 120);
}

TEST_F(Timebase, MutesAreClearedAndTextsAndOtherMetaEventsMoveWithTheMusic) {
    // Times in this file are given at a division of 120 and become four times larger at 480. The
    // text and meta event at 240 move to 960, and the time signature at 480 moves to 1920.
    Bytes smf = Smf(1, 120,
                    {TrackBytes().Tempo(0, 500000).TimeSig(0, 4, 2).TimeSig(480, 3, 2).End(),
                     TrackBytes().Text(240, 0x01, "verse").Meta(0, 0x59, {1, 0}).On(0, 60).Off(120, 60).End(),
                     TrackBytes().On(0, 50, 100, 1).Off(10, 50, 1).End()});
    ASSERT_TRUE(doc.LoadSongImage(smf.data(), smf.size()));
    doc.ReadSongInfo();
    // Soloing a track sets the solo flag, which the change must clear.
    doc.SoloTrack(0, 0);
    ASSERT_TRUE(doc.m_bSolo);
    ASSERT_EQ(ChangeTimebase(doc, 480), TimebaseResult::Changed);
    EXPECT_FALSE(doc.m_bSolo);
    for (const auto& rec : doc.m_TrackTable) EXPECT_EQ(rec.muted, 0);

    std::vector<uint8_t> file;
    ASSERT_TRUE(doc.BuildFileImage(&file));
    CSong reread;
    ASSERT_TRUE(reread.LoadSmf(file.data(), file.size()));
    const auto lines = CanonSong(reread);
    for (const char* moved :
         {"meta 960 0 type 1 7665727365", "meta 960 0 type 89 0100", "meta 1920 -1 type 88 03021808"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), moved), lines.end())
            << moved << ::testing::PrintToString(lines);
    // The note that starts at 240, right after the text, also lands at 960.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0 960 note 3C64E001 0"), lines.end())
        << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace qv::testing
