// bench_panes: paints the notes pane and the controllers pane, each a 1920 x 1080 widget, into an
// image for a generated song of 16 tracks (200,000 notes, or 8 times as many over an 8 times
// longer song), at zoom 1, the default zoom 8 and the largest zoom 24, always over the same
// window of the song (from measure 100). See README.md.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "document/doc.h"
#include "editor/panes/bar_view.h"
#include "editor/panes/ctr_view.h"
#include "editor/panes/phr_view.h"
#include "songmodel/testing/smf_builder.h"
#include "ui/app_settings.h"

namespace {

using qv::testing::Bytes;
using qv::testing::PutBe;
using qv::testing::PutVarLen;

void Chunk(Bytes& out, const char* tag, const Bytes& body) {
    out.insert(out.end(), tag, tag + 4);
    PutBe(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

// Division 120, 4/4. Every track: a four-note chord on every sixteenth (30 ticks, each note 28
// long), an expression change every eighth and a bend every quarter: 64 notes a measure.
Bytes GenerateSong(int tracks, int stepsPerTrack) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    PutBe(out, uint32_t(tracks + 1), 2);
    PutBe(out, 120, 2);
    Chunk(out, "MTrk", {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0});
    for (int t = 0; t < tracks; ++t) {
        Bytes b;
        const uint8_t ch = uint8_t(t % 16);
        for (int s = 0; s < stepsPerTrack; ++s) {
            uint8_t keys[4];
            for (int v = 0; v < 4; ++v) keys[v] = uint8_t(36 + (s * 7 + v * 5 + t * 3) % 60);
            for (int v = 0; v < 4; ++v) {
                PutVarLen(b, s == 0 || v ? 0 : 2);
                b.insert(b.end(), {uint8_t(0x90 | ch), keys[v], uint8_t(40 + (s * 13 + v) % 80)});
            }
            if (s % 2 == 0) {
                PutVarLen(b, 0);
                b.insert(b.end(), {uint8_t(0xB0 | ch), 11, uint8_t(s % 128)});
            }
            if (s % 4 == 0) {
                PutVarLen(b, 0);
                b.insert(b.end(), {uint8_t(0xE0 | ch), 0, uint8_t(32 + s % 64)});
            }
            for (int v = 0; v < 4; ++v) {
                PutVarLen(b, v ? 0 : 28);
                b.insert(b.end(), {uint8_t(0x90 | ch), keys[v], 0});
            }
        }
        b.insert(b.end(), {0, 0xFF, 0x2F, 0});
        Chunk(out, "MTrk", b);
    }
    return out;
}

struct Song {
    qv::CQV130Doc doc;
    explicit Song(int scale) {
        const Bytes smf = GenerateSong(16, 3125 * scale);  // 16 x 3125 x 4 = 200,000 notes
        if (!doc.LoadSongImage(smf.data(), smf.size())) std::abort();
        doc.SelectTrack(qv::kSelectOnly, 0);
    }
};

Song& SongOf(int scale) {
    static std::unique_ptr<Song> songs[9];
    if (!songs[scale]) songs[scale] = std::make_unique<Song>(scale);
    return *songs[scale];
}

template <class Pane>
void PaintPane(benchmark::State& state) {
    const int zoom = int(state.range(0)), scale = int(state.range(1));
    Song& song = SongOf(scale);
    Pane pane;
    pane.SetDocument(&song.doc);
    pane.resize(1920, 1080);
    song.doc.SetView(qv::kNotesView, nullptr);
    song.doc.SetView(qv::kControllersView, nullptr);
    pane.SetCurrentTrack(0);
    pane.SetVZoom(8);
    pane.InitialUpdate();
    pane.SetHZoom(zoom);
    pane.CPaneView::ScrollToPos(int(100L * zoom * qv::kGridUnit), 0);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        pane.render(&image);
        benchmark::ClobberMemory();
    }
    state.counters["measures"] = song.doc.m_nMeasures;
    state.counters["notes"] = double(song.doc.m_song.GetTrackEventCount(0));
}

void Args(benchmark::internal::Benchmark* b) {
    for (int scale : {1, 8})
        for (int zoom : {1, 8, 24}) b->Args({zoom, scale});
    b->ArgNames({"zoom", "scale"})->Unit(benchmark::kMillisecond);
}

// The measures pane has one scale: every track, one 20-pixel cell a measure, from measure 100.
void PaintMeasuresPane(benchmark::State& state) {
    Song& song = SongOf(int(state.range(0)));
    qv::CBarView pane;
    pane.SetDocument(&song.doc);
    pane.resize(1920, 1080);
    song.doc.SetView(qv::kMeasuresView, nullptr);
    pane.InitialUpdate();
    pane.CPaneView::ScrollToPos(100 * qv::kGridUnit, 0);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        pane.render(&image);
        benchmark::ClobberMemory();
    }
    state.counters["measures"] = song.doc.m_nMeasures;
}

BENCHMARK(PaintMeasuresPane)->Arg(1)->Arg(8)->ArgName("scale")->Unit(benchmark::kMillisecond)->Name("BM_PaintMeasuresPane");
BENCHMARK_TEMPLATE(PaintPane, qv::CPhrView)->Apply(Args)->Name("BM_PaintNotesPane");
BENCHMARK_TEMPLATE(PaintPane, qv::CCtrView)->Apply(Args)->Name("BM_PaintControllersPane");

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::ResetSettingsDefaults();
    // The song of 8 times the length is wider than a screen's scroll width at zoom 1; the panes
    // draw it all the same.
    qv::g_nMaxExtent = long(1) << 24;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
