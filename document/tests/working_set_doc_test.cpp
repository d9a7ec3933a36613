/*
 * Checks that a working set attached to a document takes its selected rows and time range and
 * repaints only what it writes back, then repaints every view when finished. With no song loaded,
 * or no document at all, the set is empty and no view is called.
 */
#include "document/working_set_doc.h"

#include "document/testing/doc_fixture.h"
#include "songmodel/working_set.h"

namespace qv::testing {
namespace {

using WorkingSetDoc = DocFixture;

TEST_F(WorkingSetDoc, TakesTheSelectedRowsAndTheSelectionAndRepaintsWhatItWrites) {
    LoadThree();
    doc.SelectTrack(kSelectOnly, 0);
    doc.SelectTrack(kSelectToggle, 2);
    // The later call replaces this reversed range, so the set gets 480 to 1440.
    doc.SetSelection(960, 480);  // reversed: no selection, the whole song
    doc.SetSelection(480, 1440);
    ClearCalls();
    CWorkingSet ws;
    AttachToDocument(ws, &doc, kDefaultExprCtrl);
    ASSERT_TRUE(ws.Extract());
    // Only rows 0 and 2 are selected, so entry 1 is row 2.
    ASSERT_EQ(ws.TrackCount(), 2);
    EXPECT_EQ(ws.Entry(0).trackIndex, 0);
    EXPECT_EQ(ws.Entry(1).trackIndex, 2);
    EXPECT_EQ(ws.RangeStart(), 480u);
    EXPECT_EQ(ws.RangeEnd(), 1440u);

    ASSERT_TRUE(ws.PrepareTempo());
    ASSERT_TRUE(ws.PrepareTrack(1));
    ASSERT_TRUE(ws.CollectTrack(1));
    ASSERT_TRUE(ws.WriteBackTrack(1));
    // Writing back entry 1 asks for exactly one cell and one row repaint before Finish.
    EXPECT_EQ(views[kParametersView].calls, (std::vector<std::string>{"cell 5 2"}));
    EXPECT_EQ(views[kMeasuresView].calls, (std::vector<std::string>{"row 2 0 -1"}));
    ws.Finish();
    for (auto& v : views) EXPECT_TRUE(v.Has("all") && v.Has("now"));
}

TEST_F(WorkingSetDoc, WithoutASongOrADocumentTheSetIsEmptyAndRepaintsNothing) {
    CWorkingSet ws;
    AttachToDocument(ws, &doc, kDefaultExprCtrl);
    ASSERT_TRUE(ws.Extract());
    EXPECT_EQ(ws.TrackCount(), 0);
    // A null document must still extract successfully.
    AttachToDocument(ws, nullptr, kDefaultExprCtrl);
    ASSERT_TRUE(ws.Extract());
    EXPECT_EQ(ws.TrackCount(), 0);
    ws.Finish();
    for (auto& v : views) EXPECT_TRUE(v.calls.empty());
}

}  // namespace
}  // namespace qv::testing
