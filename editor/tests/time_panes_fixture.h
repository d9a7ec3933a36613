#pragma once
// Time-pane tests: the notes and controllers panes shown on one document, linked, with a song of
// one track loaded and that track selected (Notes: the notes pane's class, a test may record).
#include <QTest>
#include <memory>

#include "editor/panes/ctr_view.h"
#include "editor/panes/phr_view.h"
#include "panes_fixture.h"

namespace qv::testing {

template <class Notes>
class TimePanesTest : public PaneDocTest {
protected:
    // The panes read the zoom settings when they are built: ctrlVZoom and ctrlHeight differ between
    // the tests; the song is division 120 with this one track.
    void ShowPanes(int ctrlVZoom, int ctrlHeight, const TrackBytes& track) {
        g_nVZoomPhr = 4;
        g_nVZoomCtr = ctrlVZoom;
        g_nHZoom = 8;
        notes = std::make_unique<Notes>();
        ctrls = std::make_unique<CCtrView>();
        for (CPaneView* p : {static_cast<CPaneView*>(notes.get()), static_cast<CPaneView*>(ctrls.get())}) {
            p->SetDocument(&doc);
            p->SetMainWindow(&frame);
        }
        doc.SetView(kNotesView, notes.get());
        doc.SetView(kControllersView, ctrls.get());
        LinkHorizontalScroll(notes.get(), ctrls.get());
        notes->resize(700, 420);
        ctrls->resize(700, ctrlHeight);
        notes->move(0, 0);
        ctrls->move(0, 440);
        notes->show();
        ctrls->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(notes.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrls.get()));
        ASSERT_TRUE(Load(Smf(0, 120, {track})));
        notes->InitialUpdate();
        ctrls->InitialUpdate();
        doc.SelectTrack(kSelectOnly, 0);
        ASSERT_EQ(notes->CurrentTrack(), 0);
    }
    void TearDown() override {
        doc.SetView(kNotesView, nullptr);
        doc.SetView(kControllersView, nullptr);
    }

    std::unique_ptr<Notes> notes;
    std::unique_ptr<CCtrView> ctrls;
};

}  // namespace qv::testing
