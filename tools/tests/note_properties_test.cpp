/*
 * Tests of parsing a pitch name into a key number, and of turning a note into its time, pitch,
 * duration and velocity texts and back again. On a bad text the first failing field is reported
 * and the note is left untouched.
 */
#include "tools/note_properties.h"
#include "document/testing/doc_fixture.h"

namespace qv::testing {
namespace {

using NoteProperties = DocFixture;

TEST(NotePitch, Names) {
    struct Case {
        const char* text;
        int key;
    } cases[] = {{"C5", 60}, {"c5", 60}, {"B#4", 60}, {"C0", 0}, {"G10", 127}, {"C10X", 120}, {"A#3", 46},
                 {"G#10", -1}, {"H5", -1}, {"C", -1}, {"C#", -1}, {"C11", -1}, {"C1X", -1}, {"", -1}, {"5C", -1}};
    // The key is twelve per octave plus the step, so C5 is 60 and A#3 is 36 + 10 = 46. G10 is 127
    // and G#10 would be 128, which gives -1 like every rejected text.
    for (const Case& c : cases) EXPECT_EQ(ParsePitch(c.text), c.key) << c.text;
}

TEST_F(NoteProperties, FieldsShowTheNoteAndReadBack) {
    LoadThree();  // 10 measures of 4/4 at 120
    const EventRecord note = N(1000, 60, 130, 90, 2);
    const NoteFields f = FormatNoteFields(doc, note);
    // 1000 is 2 × 480 + 40, so it reads as measure 3, beat 1, tick 40, with measures and beats
    // counted from 1.
    EXPECT_EQ(f.time, "3:1:40");
    EXPECT_EQ(f.pitch, "C5");
    // The duration counts from zero: 130 is one beat of 120 plus 10 ticks.
    EXPECT_EQ(f.duration, "0:1:10");
    EXPECT_EQ(f.velocity, "90");
    EventRecord back = note;
    EXPECT_EQ(ParseNoteFields(doc, f, &back), kFieldNone);
    EXPECT_EQ(back, note);
}

TEST_F(NoteProperties, BadFieldsAndLimits) {
    LoadThree();
    const NoteFields good = {"2:1:0", "D5", "0:1:0", "100"};
    struct Case {
        const char* name;
        NoteFields fields;
        int bad;
    } cases[] = {
        {"time not three numbers", {"2:1", "D5", "0:1:0", "100"}, kFieldTime},
        {"time before the song", {"0:1:0", "D5", "0:1:0", "100"}, kFieldTime},
        {"time past the song", {"12:1:0", "D5", "0:1:0", "100"}, kFieldTime},
        {"duration 0", {"2:1:0", "D5", "0:0:0", "100"}, kFieldDuration},
        {"duration past 16 bits", {"2:1:0", "D5", "0:0:65536", "100"}, kFieldDuration},
        {"velocity 0", {"2:1:0", "D5", "0:1:0", "0"}, kFieldVelocity},
        {"velocity 128", {"2:1:0", "D5", "0:1:0", "128"}, kFieldVelocity},
        {"velocity text", {"2:1:0", "D5", "0:1:0", "9x"}, kFieldVelocity},
        {"pitch", {"2:1:0", "H5", "0:1:0", "100"}, kFieldPitch},
        {"the first bad field wins", {"x", "H5", "0:0:0", "0"}, kFieldTime},
    };
    for (const Case& c : cases) {
        EventRecord note = N(0, 60, 10);
        const EventRecord before = note;
        EXPECT_EQ(ParseNoteFields(doc, c.fields, &note), c.bad) << c.name;
        EXPECT_EQ(note, before) << c.name;
    }
    EventRecord note = N(0, 60, 10, 50, 4);
    ASSERT_EQ(ParseNoteFields(doc, good, &note), kFieldNone);
    // 2:1:0 is tick 480 and 0:1:0 is 120 ticks; the last argument, 4, is carried through
    // unchanged.
    EXPECT_EQ(note, N(480, 62, 120, 100, 4));

    // The longest duration there is, and a note moved to the last tick of the song.
    ASSERT_EQ(ParseNoteFields(doc, {"1:1:0", "D5", "0:0:65535", "100"}, &note), kFieldNone);
    // From tick 0 the duration is cut to 4799.
    EXPECT_EQ(note.Duration(), 4799);
    ASSERT_EQ(ParseNoteFields(doc, {"10:4:119", "D5", "0:1:0", "100"}, &note), kFieldNone);
    // 10:4:119 is tick 4799. The note comes back one tick earlier with a duration of 1, so it ends
    // at 4799 like the note above.
    EXPECT_EQ(note.Time(), 4798u);
    EXPECT_EQ(note.Duration(), 1);
}

}  // namespace
}  // namespace qv::testing
