// The parameters pane: selected rows filled, the mouse rules of the columns and of the header, and
// column widths set by the header.
#include <QHeaderView>
#include <QTest>

#include "editor/panes/pane_colors.h"
#include "editor/panes/prm_view.h"
#include "panes_fixture.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

using testing::Smf;
using testing::TrackBytes;

// Background and selection colours that differ in every channel, so a pixel check can tell fill
// from background.
const QColor kBg(250, 250, 250), kSel(0, 0, 160);

// The first track image holds only the end, leaving three rows on channels 0, 1 and 2; row 0 has
// volume 90.
class ParametersPane : public testing::PaneDocTest {
protected:
    void SetUp() override {
        PaneDocTest::SetUp();
        g_Colors[kClrWndNorm] = MakeRgb(kBg.red(), kBg.green(), kBg.blue());
        g_Colors[kClrWndSel] = MakeRgb(kSel.red(), kSel.green(), kSel.blue());
        CreateDrawingObjects();
        ASSERT_TRUE(Load(Smf(1, 120, {TrackBytes().End(960), TrackBytes().Cc(0, 7, 90).On(0, 60).Off(60, 60).End(),
                                      TrackBytes().On(0, 62, 100, 1).Off(60, 62, 1).End(),
                                      TrackBytes().On(0, 64, 100, 2).Off(60, 64, 2).End()})));
        ASSERT_EQ(doc.m_nTracks, 3);
        doc.SetView(kParametersView, &pane);
        pane.SetDocument(&doc);
        pane.SetMainWindow(&frame);
        pane.resize(500, 120);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        pane.InitialUpdate();
        doc.SelectTrack(kSelectOnly, 0);
    }
    void TearDown() override { doc.SetView(kParametersView, nullptr); }
    // Rows are collected in ascending order, so they compare directly with the sorted expected
    // vectors.
    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (int r = 0; r < doc.m_nTracks; ++r)
            if (doc.GetTrackRecord(r)->selected) rows.push_back(r);
        return rows;
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, mods, p);
    }
    void ClickHeader(int section) {
        QHeaderView* h = pane.HeaderCtrl();
        // Clicks the middle of the section at y 10, so a changed section width still hits the
        // intended section.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionPosition(section) + h->sectionSize(section) / 2, 10));
    }

    CPrmView pane;
};

TEST_F(ParametersPane, SelectedRowsAreFilledInsideTheirCells) {
    // 60 is three rows of 20 pixels, matching the samples at y 12, 32 and 52 for rows 0, 1 and 2.
    EXPECT_EQ(pane.ContentWidth(), 446);
    EXPECT_EQ(pane.ContentHeight(), 60);
    QImage img = testing::GrabArea(pane.viewport());
    EXPECT_EQ(img.pixelColor(150, 12), kSel) << "the Name cell of the selected row";
    EXPECT_EQ(img.pixelColor(150, 32), kBg) << "a row not selected";
    EXPECT_NE(img.pixelColor(150, 1), kSel) << "the fill leaves the row's top line and the pixel below";
    EXPECT_NE(img.pixelColor(157, 12), kSel) << "and the column's right line";
    EXPECT_EQ(img.pixelColor(470, 12), kBg) << "nothing right of the columns";
    // Some text is drawn in the selected row's Vol cell ("90").
    int text = 0;
    // Scans the inside of row 0's Vol cell, x 351..396 and y 3..18, counting pixels that are not
    // the fill.
    for (int x = 351; x < 397; ++x)
        for (int y = 3; y < 19; ++y) text += img.pixelColor(x, y) != kSel;
    EXPECT_GT(text, 5);

    doc.SelectTrack(kSelectOnly, 2);
    img = testing::GrabArea(pane.viewport());
    EXPECT_EQ(img.pixelColor(150, 12), kBg);
    EXPECT_EQ(img.pixelColor(150, 52), kSel);
}

TEST_F(ParametersPane, ClicksSelectSoloOrNothingByColumn) {
    struct Case {
        QPoint at;
        Qt::KeyboardModifiers mods;
        std::vector<int> selected;
        std::vector<int> muted;
    } cases[] = {
        {{100, 30}, Qt::NoModifier, {1}, {}},           // Name: this track alone
        {{10, 50}, Qt::ControlModifier, {1, 2}, {}},     // N with Ctrl: toggled in
        {{10, 50}, Qt::ControlModifier, {1}, {}},        // and out again
        {{10, 10}, Qt::ShiftModifier, {0, 1}, {}},       // Shift: up to the selection
        {{170, 50}, Qt::NoModifier, {0, 1}, {0, 1}},     // S: solo the third
        {{170, 50}, Qt::NoModifier, {0, 1}, {}},         // the only unmuted one: solo ends
        {{170, 10}, Qt::NoModifier, {0, 1}, {1, 2}},     // S: solo the first
        {{170, 30}, Qt::NoModifier, {0, 1}, {2}},        // S on a muted track unmutes it
        {{200, 10}, Qt::NoModifier, {0, 1}, {2}},        // Chn: nothing
        {{100, 70}, Qt::NoModifier, {0, 1}, {2}},        // below the last row: nothing
    };
    // The cases share state and run in order, so each one's expectation follows from the ones
    // before it.
    for (const Case& c : cases) {
        Click(c.at, c.mods);
        EXPECT_EQ(Selected(), c.selected) << c.at.x() << "," << c.at.y();
        std::vector<int> muted;
        for (int r = 0; r < doc.m_nTracks; ++r)
            if (doc.GetTrackRecord(r)->muted) muted.push_back(r);
        EXPECT_EQ(muted, c.muted) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(ParametersPane, HeaderInvertsTheSelectionClearsMutesAndSetsWidths) {
    // Solo mutes the other tracks, which gives the S header mutes to clear.
    doc.SoloTrack(0, 1);
    // The N header inverts the selection: {0} becomes {1, 2}.
    ClickHeader(kColNumber);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    // The Name header also inverts: {1, 2} becomes {0}.
    ClickHeader(kColName);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    ClickHeader(kColSolo);
    EXPECT_FALSE(doc.m_bSolo);
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(doc.GetTrackRecord(r)->muted) << r;
    // The Chn header leaves the selection as it was.
    ClickHeader(kColChannel);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));

    // Resizing the section stores the width in g_nPrmHdrWidth and widens the content by 200 - 128
    // = 72, since Name's width was 128.
    pane.HeaderCtrl()->resizeSection(kColName, 200);
    EXPECT_EQ(g_nPrmHdrWidth[kColName], 200);
    EXPECT_EQ(pane.ContentWidth(), 446 + 72);
    Click({220, 10});
    // Before the resize, a click at x 170 hit S, so clicking at 220 here toggling no solo shows
    // that Name now extends further right.
    EXPECT_EQ(Selected(), (std::vector<int>{0})) << "x 220 now lies in Name, not in S";
    EXPECT_FALSE(doc.m_bSolo);
}

}  // namespace
}  // namespace qv
