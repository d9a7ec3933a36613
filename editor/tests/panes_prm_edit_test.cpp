/*
 * Tests the parameter-cell editors on their own and through the parameters pane. PrmEditors drives
 * CPrmEditors directly on a bare viewport: BeginEdit opens the number editor or the patch chooser
 * for a parameter kind, track and cell rectangle. Return or an activated chooser entry commits the
 * value into both the track record and the song, while Esc or bad text drops it, and opening a
 * second editor commits the open one first. PrmPaneEdit goes through CPrmView instead, clicking
 * cell centres so the pane opens the editors itself, and it also checks where the chooser's popup
 * list lands.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "document/doc.h"
#include "editor/panes/prm_editors.h"
#include "editor/panes/prm_view.h"
#include "panes_fixture.h"
#include "ui/testing/song_fixture.h"
#include "ui/testing/widget_events.h"

namespace qv::testing {
namespace {

// This fixture sets no main window or sequencer on the document; the editors are exercised against
// the document alone.
class PrmEditors : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray song = TinySong();  // one track on channel 0 without program, volume or pan
        // LoadSongImage takes unsigned bytes, so the QByteArray's char data is reinterpreted
        // rather than copied.
        ASSERT_TRUE(doc.LoadSongImage(reinterpret_cast<const uint8_t*>(song.constData()), size_t(song.size())));
        viewport.resize(400, 200);
        viewport.show();
    }
    // Reads the track record anew on each call, so every check sees the value as committed at that
    // moment.
    const TrackRecord& Row() { return *doc.GetTrackRecord(0); }

    CQV130Doc doc;
    QWidget viewport;
    // Declared after viewport so that the viewport is already constructed when the editors are
    // parented to it.
    CPrmEditors editors{&viewport};
};

TEST_F(PrmEditors, VolumeAndPanThroughTheNumberEditor) {
    // The rectangle is the cell the editor is placed over; the track has no volume, so the editor
    // opens at 100.
    editors.BeginEdit(&doc, kParamVolume, 0, QRect(200, 0, 48, 20));
    ASSERT_TRUE(editors.Edit()->isVisible());
    EXPECT_EQ(editors.Edit()->text(), "100");  // a new volume starts at 100
    // Up steps the number by one: 100 becomes 101.
    Key(editors.Edit(), Qt::Key_Up);
    EXPECT_EQ(editors.Edit()->text(), "101");
    Key(editors.Edit(), Qt::Key_Return);
    EXPECT_FALSE(editors.Edit()->isVisible());
    EXPECT_EQ(Row().volume, 101);
    EXPECT_EQ(doc.m_song.GetTrack(0)->m_nVolume, 101);
    // The commit goes through the document's undo, so an undo is now available.
    EXPECT_TRUE(doc.OnUpdateEditUndo());

    // Bad numbers are dropped without a word; Esc drops the edit.
    for (const char* text : {"128", "-1", "x"}) {
        // Return closed the previous editor, so each bad text needs the editor reopened.
        editors.BeginEdit(&doc, kParamVolume, 0, QRect(200, 0, 48, 20));
        editors.Edit()->setText(text);
        Key(editors.Edit(), Qt::Key_Return);
        // 128 and -1 fall outside 0..127 and "x" is not a number, so each is dropped and the
        // volume stays 101.
        EXPECT_EQ(Row().volume, 101) << text;
    }
    editors.BeginEdit(&doc, kParamPan, 0, QRect(248, 0, 48, 20));
    EXPECT_EQ(editors.Edit()->text(), "64");
    editors.Edit()->setText("10");
    Key(editors.Edit(), Qt::Key_Escape);
    // -1 means the track still has no pan: the 64 shown was only a starting value, and Esc
    // discarded the typed 10.
    EXPECT_EQ(Row().pan, -1);

    // Opening another editor commits the open one.
    editors.BeginEdit(&doc, kParamPan, 0, QRect(248, 0, 48, 20));
    editors.Edit()->setText("20");
    // Opening the volume editor while the pan editor holds "20" commits that 20 before the new
    // editor opens.
    editors.BeginEdit(&doc, kParamVolume, 0, QRect(200, 0, 48, 20));
    EXPECT_EQ(Row().pan, 20);
    EXPECT_EQ(editors.EditKind(), kParamVolume);
    // Closes the volume editor without committing, so no edit is left open when the test ends.
    editors.EndEdit(false);
}

TEST_F(PrmEditors, ProgramThroughThePatchChooser) {
    editors.BeginEdit(&doc, kParamProgram, 0, QRect(72, 0, 128, 20));
    ASSERT_TRUE(editors.Combo()->isVisible());
    // One entry per program 0..127; with no program set, the chooser starts at index 0.
    EXPECT_EQ(editors.Combo()->count(), 128);
    EXPECT_EQ(editors.Combo()->currentIndex(), 0);
    editors.Combo()->setCurrentIndex(41);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to reach the
    // commit path.
    emit editors.Combo()->activated(41);
    EXPECT_FALSE(editors.Combo()->isVisible());
    EXPECT_EQ(Row().program, 41);
    EXPECT_EQ(doc.m_song.GetTrack(0)->m_nProgram, 41);
}

// Through the pane: a click on a cell opens its editor, and the value goes into the song.
class PrmPaneEdit : public PaneDocTest {
protected:
    // The first track image holds only the end, giving two rows: row 0 on channel 0 with volume
    // 90, and row 1 with one note on channel 1 and no volume.
    void SetUp() override {
        PaneDocTest::SetUp();
        ASSERT_TRUE(Load(Smf(1, 120, {TrackBytes().End(960), TrackBytes().Cc(0, 7, 90).On(0, 60).Off(60, 60).End(),
                                      TrackBytes().On(0, 62, 100, 1).Off(60, 62, 1).End()})));
        doc.SetView(kParametersView, &pane);
        pane.SetDocument(&doc);
        pane.SetMainWindow(&frame);
        pane.resize(500, 120);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        pane.InitialUpdate();
    }
    void TearDown() override { doc.SetView(kParametersView, nullptr); }
    void Click(int row, int column) {
        // CellsRect is in content coordinates; subtracting the scroll offsets turns its centre
        // into a viewport point.
        const QPoint p = pane.CellsRect(row, column, column + 1).center() - QPoint(pane.ScrollX(), pane.ScrollY());
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
    CPrmView pane;
};

TEST_F(PrmPaneEdit, ClicksOpenTheEditorsAndTheValuesGoIntoTheSong) {
    Click(1, kColVolume);  // no volume on channel 1 yet: starts at 100
    CPrmEdit* edit = pane.Editors().Edit();
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "100");
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(doc.GetTrackRecord(1)->volume, 100);
    const EventRecord* r = doc.m_song.LockTrack(1);
    ASSERT_TRUE(r);
    // Committing a volume on a track without one inserts controller 7 at time 0 carrying the
    // value, as the track's first event.
    EXPECT_TRUE(r[0].IsController(7) && r[0].Time() == 0 && r[0].Data2() == 100);
    doc.m_song.UnlockTrack(1);

    Click(0, kColVolume);
    EXPECT_EQ(edit->text(), "90");
    edit->setText("95");
    // The click alone commits the typed 95; no Return is sent.
    Click(0, kColPan);  // the open edit is committed, then the pan editor opens
    EXPECT_EQ(doc.GetTrackRecord(0)->volume, 95);
    EXPECT_EQ(pane.Editors().EditKind(), kParamPan);
    EXPECT_EQ(edit->text(), "64");
    // Closing without commit leaves the pan unset, whatever the editor showed.
    pane.EndEdit(false);
    EXPECT_EQ(doc.GetTrackRecord(0)->pan, -1);
}

TEST_F(PrmPaneEdit, ThePatchChooserOpensAsA200PixelListUnderItsCell) {
    Click(1, kColPatch);  // no program on its channel yet: the chooser opens at the first patch
    CPrmCombo* combo = pane.Editors().Combo();
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->height(), 21);
    QWidget* list = combo->view()->window();
    // The popup list is shown asynchronously; the short wait lets it appear before its geometry is
    // read.
    QTest::qWait(20);
    ASSERT_TRUE(list->isVisible());
    const QRect g = list->geometry();
    const QRect editor(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    // On failure the message prints the screen's height, which tells a list stretched to the
    // screen apart from other wrong heights.
    EXPECT_EQ(g.height(), 200) << "not " << combo->screen()->availableGeometry().height() << " (the screen)";
    EXPECT_NEAR(g.top(), editor.bottom() + 1, 1) << "the list hangs from the editor";
    EXPECT_EQ(g.left(), editor.left());
    // The list is a list: a click on an entry chooses it.
    QAbstractItemView* view = combo->view();
    const QModelIndex entry = view->model()->index(3, 0);
    // Scrolling first makes sure entry 3 has an on-screen rectangle to click.
    view->scrollTo(entry);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(entry).center());
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(doc.GetTrackRecord(1)->program, 3);
}

}  // namespace
}  // namespace qv::testing
