/*
 * Runs the quantizer tool dialog. On init it builds start and duration histograms from a combined
 * copy of the working set and shows them under three toggle options, two grid choices and a delta
 * value. Every control writes straight into the global g_QuantizeOptions, so settings carry over
 * from one run to the next. A change marks the dialog modified only when it affects an option that
 * is on. EditTrack quantizes each work block with those options over the working set's range.
 */
#include "tools/dialogs/quantizer_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "document/doc.h"
#include "resources/strings.h"
#include "tools/block_walk.h"
#include "tools/dialogs/hist_wnd.h"
#include "tools/dialogs/value_dialogs.h"
#include "ui/controls/spin_edit.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"
#include "ui/snap_grid.h"

namespace qv {

namespace {

// Delta is kept between -10 and -1, and -1 is also the spin box's starting value.
constexpr int kDeltaMin = -10;
constexpr int kDeltaMax = -1;

// These plain checkable buttons only hold a place; SubclassGradientButton later finds them by
// their numeric name and puts gradient buttons in their stead.
QPushButton* OptionItem(QWidget* parent, int id, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setCheckable(true);
    return b;
}

CHistWnd* Histogram(QWidget* parent, int id) {
    auto* h = new CHistWnd(parent);
    h->setObjectName(QString::number(id));
    h->setMinimumSize(240, 72);
    return h;
}

}  // namespace

CQuantizerDlg::CQuantizerDlg(QWidget* parent)
    : CToolDialog(tr("Quantizer"), kAutoPeriodMs, &g_bQuantizerAuto, parent) {
    SetDialogHelpId(this, kDlgQuantizer);
}

bool CQuantizerDlg::InitTool() {
    // While this is false, OnChangeDelta ignores the text set during setup.
    m_bInitDone = false;
    const CQV130Doc* doc = Document();
    // Without a document or song, 480 ticks per measure and a division of 120 are used.
    const int measure = doc ? doc->m_nTicksPerMeasure : 480;
    const int division = m_workingSet.Song() ? m_workingSet.Song()->m_nDivision : 120;
    QvHandle h = m_workingSet.BuildCombined();
    if (!h) return false;
    // The histograms are read from the block before it is freed.
    tools::Histograms hist = tools::BuildHistograms(tools::BlockRecords(h), tools::BlockCapacity(h), measure);
    mem::Free(h);

    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* opts = new QWidget(this);
    auto* optRow = new QHBoxLayout(opts);
    optRow->setContentsMargins(0, 0, 0, 0);
    for (auto [id, text] : {std::pair{1006, tr("Start")}, {1007, tr("Duration")}, {1008, tr("Delta Dur")}})
        optRow->addWidget(OptionItem(opts, id, text));
    box->addWidget(opts);
    m_pStartGrid = new QComboBox(this);
    m_pStartGrid->setObjectName("1062");
    m_pDurGrid = new QComboBox(this);
    m_pDurGrid->setObjectName("1063");
    for (const char* name : g_pszGridNames) {
        m_pStartGrid->addItem(name);
        m_pDurGrid->addItem(name);
    }
    auto* deltaSpin = new CSpinEdit(kDeltaMin, kDeltaMax, kDeltaMax, this);
    deltaSpin->setObjectName("1044");
    m_pDelta = deltaSpin->Edit();
    m_pDelta->setObjectName("1057");
    grid->addWidget(new QLabel(tr("Start grid"), this), 0, 0);
    grid->addWidget(m_pStartGrid, 0, 1);
    grid->addWidget(new QLabel(tr("Duration grid"), this), 1, 0);
    grid->addWidget(m_pDurGrid, 1, 1);
    grid->addWidget(new QLabel(tr("Delta"), this), 2, 0);
    grid->addWidget(deltaSpin, 2, 1);
    box->addLayout(grid);
    for (auto [title, id, target] : {std::tuple{tr("Starts"), 1513, &m_pStarts}, {tr("Durations"), 1514, &m_pDurations}}) {
        auto* g = new QGroupBox(title, this);
        auto* gl = new QVBoxLayout(g);
        *target = Histogram(g, id);
        gl->addWidget(*target);
        box->addWidget(g);
    }
    box->addWidget(FrameButtons());
    // Major grid lines fall on each beat and minor ones on a quarter of the division, so a
    // division of 120 gives minor lines every 30 ticks.
    const int beat = doc ? doc->m_nTicksPerBeat : division;
    m_pStarts->SetData(std::move(hist.starts), beat, division / 4);
    m_pDurations->SetData(std::move(hist.durations), beat, division / 4);

    tools::QuantizeParams& o = g_QuantizeOptions;
    // After this the gradient members m_start, m_duration and m_deltaDur are the live option
    // controls.
    SubclassGradientButton(this, m_start, 1006, CGradientButton::kToggle, SharedPainter(1), SharedPainter(3), nullptr);
    SubclassGradientButton(this, m_duration, 1007, CGradientButton::kToggle, SharedPainter(1), SharedPainter(3), nullptr);
    SubclassGradientButton(this, m_deltaDur, 1008, CGradientButton::kToggle, SharedPainter(1), SharedPainter(3), nullptr);
    m_start.setChecked(o.start);
    m_duration.setChecked(o.duration);
    m_deltaDur.setChecked(o.deltaDur);
    connect(&m_start, &CGradientButton::clicked, this, [this] {
        g_QuantizeOptions.start = m_start.isChecked();
        SetModified();
    });
    connect(&m_duration, &CGradientButton::clicked, this, [this] {
        g_QuantizeOptions.duration = m_duration.isChecked();
        SetModified();
    });
    connect(&m_deltaDur, &CGradientButton::clicked, this, [this] {
        g_QuantizeOptions.deltaDur = m_deltaDur.isChecked();
        SetModified();
    });
    // Stored options outlive the dialog, so their grid indices are validated before they select a
    // combo entry.
    m_pStartGrid->setCurrentIndex(ValidGridIndex(o.startGrid));
    m_pDurGrid->setCurrentIndex(ValidGridIndex(o.durGrid));
    // A grid change counts as a modification only when its option is on.
    connect(m_pStartGrid, &QComboBox::currentIndexChanged, this, [this](int i) {
        g_QuantizeOptions.startGrid = i;
        if (g_QuantizeOptions.start) SetModified();
    });
    connect(m_pDurGrid, &QComboBox::currentIndexChanged, this, [this](int i) {
        g_QuantizeOptions.durGrid = i;
        if (g_QuantizeOptions.duration) SetModified();
    });
    // A stored 0 becomes -1 and a stored -15 becomes -10 before it is shown.
    o.delta = std::clamp(o.delta, kDeltaMin, kDeltaMax);
    m_pDelta->setText(QString::number(o.delta));
    connect(m_pDelta, &QLineEdit::textChanged, this, &CQuantizerDlg::OnChangeDelta);
    // With any option on the dialog opens as changed, so OK quantizes without a further touch.
    if (o.AnyOn()) SetModified();
    m_bInitDone = true;
    return true;
}

void CQuantizerDlg::OnChangeDelta() {
    if (!m_bInitDone) return;
    int v = 0;
    // ParseSigned's result is not checked; v starts at 0, which falls outside the range.
    ParseSigned(m_pDelta->text(), &v);  // anything that is no number reads as 0
    // Text such as -12 is not stored, so g_QuantizeOptions.delta keeps its last valid value.
    if (v >= kDeltaMin && v <= kDeltaMax) {
        g_QuantizeOptions.delta = v;
    } else {
        // Automatic application is switched off while the delta text is out of range, and the
        // range message is shown.
        if (AutoOn()) {
            AutoBox()->setChecked(false);
            OnAuto(false);
        }
        if (IMessageSink* sink = Document() ? Document()->MessageSink() : nullptr)
            sink->ShowMessage(IDS_INTEGER_NEG10_NEG1, LoadString(IDS_INTEGER_NEG10_NEG1));
    }
    if (g_QuantizeOptions.deltaDur) SetModified();
}

bool CQuantizerDlg::EditTrack(ToolWorkBlock& b) {
    const CQV130Doc* doc = Document();
    // The division falls back to 120 and the measure to 480 ticks, as in InitTool.
    tools::QuantizeBlock(b.records, b.count, m_workingSet.RangeStart(), m_workingSet.RangeEnd(), g_QuantizeOptions,
                         m_workingSet.Song() ? m_workingSet.Song()->m_nDivision : 120,
                         doc ? doc->m_nTicksPerMeasure : 480);
    return true;
}

}  // namespace qv
