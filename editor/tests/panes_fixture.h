#pragma once
// Pane tests: a document holding a song built in memory, the recording main window and
// sequencer, and a grab of a pane's scrolled area.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "document/doc.h"
#include "document/testing/doc_fakes.h"
#include "songmodel/testing/smf_builder.h"
#include "ui/app_settings.h"

namespace qv::testing {

class PaneDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsDefaults();
        g_nCtrls2 = 252;
        g_nEditMode = 0;
        doc.SetMainWindow(&frame);
        doc.SetSequencer(&seq);
    }
    // Loads an image as the song, as opening a file does (without the views' initial update).
    bool Load(const Bytes& smf) {
        doc.DeleteContents();
        if (!doc.LoadSongImage(smf.data(), smf.size())) return false;
        return true;
    }
    CQV130Doc doc;
    RecordingMainWindow frame;
    RecordingSequencer seq;
};

// The scrolled area of a pane as painted now.
inline QImage GrabArea(QWidget* viewport) { return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace qv::testing
