/*
 * Tests the inline parameter editors on a one-track song: a number editor for volume and pan, and
 * a 128-entry patch chooser for program. Each test opens an editor over a rectangle of a shown
 * widget and drives it by keys or signals. It then checks both the track record and the song's
 * track.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QWidget>

#include "panes/prm_editors.h"
#include "song_fixture.h"
#include "songmodel/doc.h"
#include "widget_events.h"

namespace qv::testing {
namespace {

class PrmEditors : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray song = TinySong();  // one track on channel 0 without program, volume or pan
        ASSERT_TRUE(doc.LoadSongImage(reinterpret_cast<const uint8_t*>(song.constData()), size_t(song.size())));
        viewport.resize(400, 200);
        // The widget is shown so the editors placed on it can become visible.
        viewport.show();
    }
    const TrackRecord& Row() { return *doc.GetTrackRecord(0); }

    CQV130Doc doc;
    QWidget viewport;
    CPrmEditors editors{&viewport};
};

TEST_F(PrmEditors, VolumeAndPanThroughTheNumberEditor) {
    editors.BeginEdit(&doc, kParamVolume, 0, QRect(200, 0, 48, 20));
    ASSERT_TRUE(editors.Edit()->isVisible());
    EXPECT_EQ(editors.Edit()->text(), "100");  // a new volume starts at 100
    // Up adds one, Return stores the value and hides the editor, and the change can be undone.
    Key(editors.Edit(), Qt::Key_Up);
    EXPECT_EQ(editors.Edit()->text(), "101");
    Key(editors.Edit(), Qt::Key_Return);
    EXPECT_FALSE(editors.Edit()->isVisible());
    EXPECT_EQ(Row().volume, 101);
    EXPECT_EQ(doc.m_song.GetTrack(0)->m_nVolume, 101);
    EXPECT_TRUE(doc.OnUpdateEditUndo());

    // Bad numbers are dropped without a word; Esc drops the edit.
    for (const char* text : {"128", "-1", "x"}) {
        // Out-of-range and non-numeric entries leave the stored 101.
        editors.BeginEdit(&doc, kParamVolume, 0, QRect(200, 0, 48, 20));
        editors.Edit()->setText(text);
        Key(editors.Edit(), Qt::Key_Return);
        EXPECT_EQ(Row().volume, 101) << text;
    }
    editors.BeginEdit(&doc, kParamPan, 0, QRect(248, 0, 48, 20));
    EXPECT_EQ(editors.Edit()->text(), "64");
    editors.Edit()->setText("10");
    Key(editors.Edit(), Qt::Key_Escape);
    // -1 is the pan the song started with, since Esc discarded 10.
    EXPECT_EQ(Row().pan, -1);

    // Opening another editor commits the open one.
    editors.BeginEdit(&doc, kParamPan, 0, QRect(248, 0, 48, 20));
    editors.Edit()->setText("20");
    // Opening the volume editor while the pan editor is open stores 20 first.
    editors.BeginEdit(&doc, kParamVolume, 0, QRect(200, 0, 48, 20));
    EXPECT_EQ(Row().pan, 20);
    EXPECT_EQ(editors.EditKind(), kParamVolume);
    editors.EndEdit(false);
}

TEST_F(PrmEditors, ProgramThroughThePatchChooser) {
    editors.BeginEdit(&doc, kParamProgram, 0, QRect(72, 0, 128, 20));
    ASSERT_TRUE(editors.Combo()->isVisible());
    EXPECT_EQ(editors.Combo()->count(), 128);
    // A track without a program starts the chooser at index 0.
    EXPECT_EQ(editors.Combo()->currentIndex(), 0);
    editors.Combo()->setCurrentIndex(41);
    // The activated signal is emitted by hand, as a user's pick would, to store index 41.
    emit editors.Combo()->activated(41);
    EXPECT_FALSE(editors.Combo()->isVisible());
    EXPECT_EQ(Row().program, 41);
    EXPECT_EQ(doc.m_song.GetTrack(0)->m_nProgram, 41);
}

}  // namespace
}  // namespace qv::testing
