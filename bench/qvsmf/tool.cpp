// qvsmf tool --kind filter|adjuster|drums|quantizer [--tracks R,R...] IN OUT: opens a tool on the
// whole song (or the rows listed) as its dialog does, applies it with the settings a freshly
// opened dialog shows, asking for nothing (no kind ticked, no knob or row moved, no grid chosen),
// and saves the result. What such an apply changes, it changes without being asked.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "document/doc.h"
#include "platform/memblock.h"
#include "resources/strings.h"
#include "song_rows.h"
#include "tools/adjuster_data.h"
#include "tools/adjuster_mapping.h"
#include "tools/adjuster_settings.h"
#include "tools/block_walk.h"
#include "tools/drums.h"
#include "tools/filter.h"
#include "tools/quantizer.h"
#include "tools/tool_frame.h"
#include "verbs.h"

namespace qvsmf {

namespace {

// Every argument error ends here with exit 2.
int Usage() {
    std::fprintf(stderr, "usage: qvsmf tool --kind filter|adjuster|drums|quantizer [--tracks R,R...] IN OUT\n");
    return 2;
}

// Chosen by the --kind name in RunTool.
enum class Kind { Filter, Adjuster, Drums, Quantizer };

// The frame with each tool's statistics and edit of one work block, as its dialog has them.
class HeadlessTool : public qv::CToolFrame {
public:
    // Each kind keeps its own settings below; InitTool and EditTrack read only the ones that
    // belong to m_kind.
    explicit HeadlessTool(Kind kind) : CToolFrame(qv::kAutoPeriodMs, nullptr), m_kind(kind) {}

    // The dialog's own opening: the statistics of the selection that its controls start from.
    bool InitTool() {
        // A combined block of the working set's records, measured once and then freed. Without it
        // the tool cannot start, and RunTool ends the launch.
        QvHandle h = m_workingSet.BuildCombined();
        if (!h) return false;
        const qv::EventRecord* combined = qv::tools::BlockRecords(h);
        const size_t capacity = qv::tools::BlockCapacity(h);
        switch (m_kind) {
        case Kind::Filter: {
            const qv::tools::FilterStats stats = qv::tools::MeasureFilterStats(combined, capacity);
            // The deletion rows and initial rows, built from the statistics with no rows given,
            // become the filter's parameters as the dialog shows them on opening.
            m_filter = qv::tools::FilterParamsFromRows(qv::tools::DeletionRows(stats, nullptr),
                                                       qv::tools::InitialRows(stats, nullptr));
            break;
        }
        case Kind::Adjuster:
            m_adjuster.Init(qv::tools::MeasureAdjusterData(combined, capacity, m_workingSet.CombinedParts(),
                                                           m_workingSet.RangeEnd(), false));
            break;
        case Kind::Drums:
            m_drums = qv::tools::MakeDrumPlan(qv::tools::BuildDrumRows(combined, capacity));
            break;
        case Kind::Quantizer:
            // No grid chosen: start, duration and deltaDur are all off.
            m_quantize.start = m_quantize.duration = m_quantize.deltaDur = false;
            break;
        }
        qv::mem::Free(h);
        return true;
    }

protected:
    // The adjuster case of EditTrack dereferences m_plan. The plan is therefore built here, from
    // the settings and the working set's range, before the frame's own apply runs.
    bool RunApply() override {
        if (m_kind == Kind::Adjuster)
            m_plan = std::make_unique<qv::tools::AdjustPlan>(m_adjuster, false, m_workingSet.RangeStart(),
                                                             m_workingSet.RangeEnd());
        return CToolFrame::RunApply();
    }

    bool EditTrack(qv::ToolWorkBlock& b) override {
        switch (m_kind) {
        case Kind::Filter: {
            // The filter may delete records, so the block's count is taken back from the working
            // set.
            const bool ok = qv::tools::FilterWorkBlock(m_workingSet, b.records, m_filter);
            b.count = m_workingSet.WorkCount();
            return ok;
        }
        case Kind::Adjuster:
            m_plan->AdjustBlock(b.records, b.count, b.track == 0);
            // After the plan has adjusted the records, OptimizeEvents may lower b.count through
            // the pointer.
            qv::tools::OptimizeEvents(m_workingSet.WorkBlockHandle(), &b.count, *m_plan, qv::tools::AdjusterThin{});
            return true;
        case Kind::Drums:
            qv::tools::AdjustDrumsBlock(b.records, b.count, m_drums);
            return true;
        case Kind::Quantizer: {
            const qv::CQV130Doc* doc = Document();
            // When no song or document is attached, the division falls back to 120 and the ticks
            // per measure to 480.
            qv::tools::QuantizeBlock(b.records, b.count, m_workingSet.RangeStart(), m_workingSet.RangeEnd(), m_quantize,
                                     m_workingSet.Song() ? m_workingSet.Song()->m_nDivision : 120,
                                     doc ? doc->m_nTicksPerMeasure : 480);
            return true;
        }
        }
        // Reached only for a Kind outside the four.
        return false;
    }

private:
    Kind m_kind;
    qv::tools::FilterParams m_filter;
    qv::tools::CAdjusterSettings m_adjuster;
    std::unique_ptr<qv::tools::AdjustPlan> m_plan;
    qv::tools::DrumPlan m_drums;
    qv::tools::QuantizeParams m_quantize;
};

}  // namespace

int RunTool(int argc, char** argv) {
    const char* kindName = nullptr;
    const char* tracks = nullptr;
    const char* files[2] = {};
    int nFiles = 0;
    for (int k = 0; k < argc; ++k) {
        // Takes the argument after a flag and advances k past it; returns null when the flag is
        // the last argument.
        auto value = [&]() -> const char* { return k + 1 < argc ? argv[++k] : nullptr; };
        if (std::strcmp(argv[k], "--kind") == 0) {
            if (!(kindName = value())) return Usage();
        } else if (std::strcmp(argv[k], "--tracks") == 0) {
            if (!(tracks = value())) return Usage();
        } else if (nFiles < 2) {
            files[nFiles++] = argv[k];
        } else {
            return Usage();
        }
    }
    if (nFiles != 2 || !kindName) return Usage();
    Kind kind;
    if (std::strcmp(kindName, "filter") == 0) kind = Kind::Filter;
    else if (std::strcmp(kindName, "adjuster") == 0) kind = Kind::Adjuster;
    else if (std::strcmp(kindName, "drums") == 0) kind = Kind::Drums;
    else if (std::strcmp(kindName, "quantizer") == 0) kind = Kind::Quantizer;
    else return Usage();

    StderrMessages messages;
    qv::CQV130Doc doc;
    doc.SetMessageSink(&messages);
    // A file that does not open exits 1; a bad --tracks list is a usage error.
    switch (OpenWithRows(doc, files[0], tracks)) {
        case OpenRows::Ok: break;
        case OpenRows::CantOpen: return 1;
        case OpenRows::BadRows: return Usage();
    }

    HeadlessTool tool(kind);
    // The launch begun here is ended by EndToolLaunch on both the failed path and the applied
    // path.
    tool.SetDocument(&doc, qv::BeginToolLaunch(doc));
    if (!tool.Open() || !tool.InitTool()) {
        qv::EndToolLaunch(doc, false, false);
        return 1;
    }
    // From here it runs as a dialog closed with OK: opening is finished, the frame is marked
    // modified, the settings are applied and the frame is destroyed. EndToolLaunch then receives
    // OK's result.
    tool.FinishOpen();
    tool.SetModified();
    const bool ok = tool.OnOK();
    tool.OnDestroy();
    qv::EndToolLaunch(doc, ok, true);
    if (!ok) return 1;
    // OUT is written only after a successful apply; a failed save exits 1.
    return doc.OnSaveDocument(files[1]) ? 0 : 1;
}

}  // namespace qvsmf
