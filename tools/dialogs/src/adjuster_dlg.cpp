/*
 * Runs the Adjuster. InitTool measures the selection's data per kind into m_settings, builds two
 * Scales halves with knobs, labels, steppers and data marks, and fills the kind combo with the
 * kinds present. The end half shows only in advanced mode. Every edit path (drag, stepper, Reset,
 * Smart) changes m_settings for the current kind m_nKind; UpdateKnobs then repositions knobs and
 * texts, and SetModified follows. RunApply turns the settings into an AdjustPlan and thinning
 * switches, which EditTrack applies block by block, so m_plan must exist before any EditTrack. The
 * chosen kind and the Smart and Optimize boxes live in globals and carry over to the next opening.
 */
#include "tools/dialogs/adjuster_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "document/doc.h"
#include "resources/strings.h"
#include "songmodel/midi_track.h"
#include "songmodel/name_list.h"
#include "tools/block_walk.h"
#include "ui/app_settings.h"
#include "ui/controls/color_label.h"
#include "ui/controls/knob_button.h"
#include "ui/controls/shared_drawing.h"
#include "ui/controls/stepper_ctrl.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

namespace {

// Indexed by note number modulo 12; Shown appends the octave as number / 12.
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Centres of the three scales of one half: Initial, Result, Dist.
constexpr int kCentreInitial = 40, kCentreResult = 110, kCentreDist = 190;
constexpr int kHalfWidth = 240, kHalfHeight = 330;
// Labels stack in three rows of kLabelHeight + 2 pixels from kLabelTop, so the rows start at 252,
// 270 and 288.
constexpr int kLabelTop = 252, kLabelHeight = 16;
// The data marks sit in the gap between the Initial and Result knobs.
constexpr int kMarkWidth = 30, kMarkHeight = 14;

// Min, max and mid colours are shared by the knob slots and the data lines, so a knob and the line
// of the same bound match.
const QColor kMinColour(0, 0, 255), kMaxColour(255, 0, 0), kMidColour(0, 0, 0), kDistColour(0, 255, 0);

}  // namespace

// One half of the dialog: the Initial, Result and Dist. scales with their knobs, labels and
// steppers, and the lines of the data range across the two value scales.
class CAdjusterDlg::Scales : public QWidget {
public:
    // The half keeps no state of its own; each paint reads the current kind and data through
    // m_pDlg.
    explicit Scales(CAdjusterDlg* dlg) : QWidget(dlg), m_pDlg(dlg) { setFixedSize(kHalfWidth, kHalfHeight); }

protected:
    // The value scales are drawn 12 pixels below kScaleTop..kScaleBottom, the same offset
    // UpdateMarks uses; UpdateKnobs places knob tops from the unshifted kScaleBottom.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const int top = kScaleTop + 12, bottom = kScaleBottom + 12;
        for (int c : {kCentreInitial, kCentreResult}) DrawScale(p, QRect(c - 30, top, 60, bottom - top));
        DrawScale(p, QRect(kCentreDist - 20, kDistTop + 12, 40, kDistBottom - kDistTop));
        const tools::AdjusterData& d = m_pDlg->m_settings.Data();
        const size_t k = size_t(m_pDlg->m_nKind);
        auto y = [&](int v) {
            const tools::KindInfo info = tools::AdjusterKindInfo(m_pDlg->m_nKind);
            // Maps a value to a row counted up from the scale bottom. For example, with 0.5 pixels
            // per unit and info.min 0, value 100 sits 50 pixels above bottom. std::trunc drops the
            // fraction, as it does for marks and knobs.
            return bottom - int(std::trunc((v - info.min) * m_pDlg->ScalePixels()));
        };
        const int ymid = y(d.mid[k]);
        p.setPen(kMidColour);
        p.drawLine(kCentreInitial, ymid, kCentreResult, ymid);
        // A min or max line is skipped when its value equals mid or when truncation puts it on the
        // mid line's row, so the black mid line is never overdrawn.
        if (d.min[k] != d.mid[k] && y(d.min[k]) != ymid) {
            p.setPen(kMinColour);
            p.drawLine(kCentreInitial, y(d.min[k]), kCentreResult, y(d.min[k]));
        }
        if (d.max[k] != d.mid[k] && y(d.max[k]) != ymid) {
            p.setPen(kMaxColour);
            p.drawLine(kCentreInitial, y(d.max[k]), kCentreResult, y(d.max[k]));
        }
    }

private:
    // A groove in the middle third with full ticks at both ends and the middle, half ticks between.
    static void DrawScale(QPainter& p, const QRect& r) {
        // For a 60-pixel rect: w3 is 20, inset 22 and half 11. The groove is therefore 16 pixels
        // wide, starting 22 in, and the half ticks run from 11 to 22, ending at the groove edge.
        const int w3 = r.width() / 3, inset = w3 + 2, half = inset / 2;
        const QRect groove(r.left() + inset, r.top(), r.width() - 2 * inset, r.height());
        // save/restore confines the 3D pens to the groove; the ticks then use the pen the caller
        // set.
        p.save();
        p.setPen(Get3DPen(2));
        p.drawLine(groove.topLeft(), groove.topRight());
        p.drawLine(groove.topLeft(), groove.bottomLeft());
        p.setPen(Get3DPen(1));
        p.drawLine(groove.bottomLeft(), groove.bottomRight());
        p.drawLine(groove.topRight(), groove.bottomRight());
        p.restore();
        const int t = r.top(), h = r.height(), b = r.bottom();
        for (int yy : {t, t + h / 2, b}) {
            p.drawLine(r.left(), yy, groove.left(), yy);
            p.drawLine(groove.right(), yy, r.right(), yy);
        }
        // The six remaining eighths between the full ticks at 0, 4/8 and 8/8 of the height.
        for (int yy : {t + h / 8, t + h / 4, t + 3 * h / 8, b - 3 * h / 8, b - h / 4, b - h / 8}) {
            p.drawLine(r.left() + half, yy, r.left() + 2 * half, yy);
            p.drawLine(r.right() - 2 * half, yy, r.right() - half, yy);
        }
    }

    CAdjusterDlg* m_pDlg;
};

// The Auto box state is kept in g_bAdjusterAuto, so it outlasts the dialog.
CAdjusterDlg::CAdjusterDlg(QWidget* parent) : CToolDialog(tr("Adjuster"), kAutoPeriodMs, &g_bAdjusterAuto, parent) {
    SetDialogHelpId(this, kDlgAdjuster);
}

// Linear search by knob index. Only knobs 4, 10 and the two Dist knobs get steppers in InitTool,
// so any other knob gives null.
CStepperCtrl* CAdjusterDlg::Stepper(int knob) const {
    for (CStepperCtrl* s : m_pSteppers)
        if (s && s->m_nIndex == knob) return s;
    return nullptr;
}

// Pixels per unit of the current kind: scale height over the kind's range. For example, 254 pixels
// over a range of 127 gives 2.
double CAdjusterDlg::ScalePixels() const {
    const tools::KindInfo info = tools::AdjusterKindInfo(m_nKind);
    return double(kScaleBottom - kScaleTop) / double(info.max - info.min);
}

QString CAdjusterDlg::Shown(int value, bool noteName) const {
    // Note names only for 0..127. 60 becomes "C5" (60 % 12 = 0, 60 / 12 = 5) and 61 becomes "C#5";
    // any other value is printed as a number.
    if (noteName && value >= 0 && value < 128) return QString("%1%2").arg(kNoteNames[value % 12]).arg(value / 12);
    return QString::number(value);
}

bool CAdjusterDlg::InitTool() {
    // One combined block of all parts is measured once. A null handle is the out-of-memory case,
    // for which the frame shows "No memory".
    QvHandle h = m_workingSet.BuildCombined();
    if (!h) return false;
    // Measurement follows the remembered Smart box, the same flag OnSmart changes.
    tools::AdjusterData data = tools::MeasureAdjusterData(tools::BlockRecords(h), tools::BlockCapacity(h),
                                                          m_workingSet.CombinedParts(), m_workingSet.RangeEnd(),
                                                          g_bAdjusterSmart);
    mem::Free(h);
    m_settings.Init(data);

    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_pKind = new QComboBox(this);
    m_pKind->setObjectName("1062");
    auto* reset = new QPushButton(tr("Reset"), this);
    reset->setObjectName("1063");
    reset->setAutoDefault(false);
    m_pOptimize = new QCheckBox(tr("Optimize"), this);
    m_pOptimize->setObjectName("1006");
    m_pSmart = new QCheckBox(tr("Smart"), this);
    m_pSmart->setObjectName("1196");
    m_pAdvanced = new QPushButton(tr("Adv.>>"), this);
    m_pAdvanced->setObjectName("1056");
    m_pAdvanced->setAutoDefault(false);
    top->addWidget(m_pKind, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{reset, m_pOptimize, m_pSmart, m_pAdvanced}) top->addWidget(w);
    box->addLayout(top);
    auto* halves = new QHBoxLayout;
    m_pStart = new Scales(this);
    m_pEnd = new Scales(this);
    halves->addWidget(m_pStart);
    halves->addWidget(m_pEnd);
    halves->addStretch(1);
    box->addLayout(halves);
    box->addWidget(FrameButtons());

    // The data marks first, so that the knobs stand over them where they meet.
    const int markIds[2][3] = {{1190, 1186, 1191}, {1193, 1192, 1194}};
    // m_pMarks[s] holds mid, max and min in that order; UpdateMarks relies on it.
    for (int s = 0; s < 2; ++s)
        for (int m = 0; m < 3; ++m) {
            auto* mark = new QLabel(s ? m_pEnd : m_pStart);
            mark->setObjectName(QString::number(markIds[s][m]));
            mark->setAlignment(Qt::AlignCenter);
            mark->setAutoFillBackground(true);  // the data line stops at its mark, which stays readable
            QFont f = mark->font();
            f.setPointSizeF(f.pointSizeF() * 0.85);
            mark->setFont(f);
            mark->resize(kMarkWidth, kMarkHeight);
            m_pMarks[size_t(s)][size_t(m)] = mark;
        }
    auto* endCaption = new QLabel(tr("End of Fragment"), m_pEnd);
    endCaption->setObjectName("1014");
    endCaption->setGeometry(0, 2, kHalfWidth, kLabelHeight);
    endCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Knobs, labels and steppers of both halves.
    for (int i = 0; i < tools::kKnobCount; ++i) {
        // Knobs 0..5 and kKnobDistStart sit on the start half, 6..11 and kKnobDistEnd on the end
        // half. Within a group of three, i % 3 is the slot (0 min, 1 mid, 2 max). Even groups (i /
        // 3) are Initial and odd ones Result, so knob 7 is the end half's Initial mid.
        const bool end = (i >= 6 && i < 12) || i == tools::kKnobDistEnd;
        Scales* half = end ? m_pEnd : m_pStart;
        auto* k = new CKnobButton(half, i);
        const int slot = i < 12 ? i % 3 : 1;
        k->SetSlotColor(i >= 12 ? kDistColour : slot == 0 ? kMinColour : slot == 2 ? kMaxColour : kMidColour);
        connect(k, &CKnobButton::knobDown, this, &CAdjusterDlg::BeginKnobDrag);
        connect(k, &CKnobButton::knobDrag, this, &CAdjusterDlg::DragKnob);
        m_pKnobs[size_t(i)] = k;
        auto* label = new CColorLabel(half);
        if (i < 12 && slot != 1) label->setBackColor(QColor(75, 215, 75));
        const int centre = i >= 12 ? kCentreDist : (i / 3) % 2 == 0 ? kCentreInitial : kCentreResult;
        // Labels stack by slot with max on top: slot 2 at 252, mid at 270, min at 288. Dist labels
        // use the middle row.
        label->setGeometry(centre - 26, kLabelTop + (2 - slot) * (kLabelHeight + 2), 52, kLabelHeight);
        m_pLabels[size_t(i)] = label;
    }
    for (int s = 0; s < 2; ++s) {
        m_pShift[size_t(s)] = new CColorLabel(s ? m_pEnd : m_pStart);
        m_pShift[size_t(s)]->setBackColor(QColor(255, 255, 0));
        // Right of the Result labels on the min row; it shows Result mid minus Initial mid (see
        // UpdateKnobs).
        m_pShift[size_t(s)]->setGeometry(kCentreResult + 34, kLabelTop + 2 * (kLabelHeight + 2), 40, kLabelHeight);
    }
    // Steppers only for the Result mid knobs of each half (4 and 10) and the two Dist knobs. Any
    // knob from kKnobDistStart up is placed as a Dist stepper.
    const int stepKnobs[4] = {4, tools::kKnobDistStart, 10, tools::kKnobDistEnd};
    const int stepIds[4] = {1000, 1002, 1001, 1003};
    for (int s = 0; s < 4; ++s) {
        const int knob = stepKnobs[s];
        auto* st = new CStepperCtrl(knob == 4 || knob == tools::kKnobDistStart ? m_pStart : m_pEnd, knob);
        st->setObjectName(QString::number(stepIds[s]));
        const bool dist = knob >= tools::kKnobDistStart;
        st->setGeometry(dist ? kCentreDist + 24 : kCentreResult + 34, dist ? kDistTop + 40 : kScaleTop + 90, 12, 40);
        connect(st, &CStepperCtrl::stepped, this, &CAdjusterDlg::StepKnob);
        m_pSteppers[size_t(s)] = st;
    }

    // The kinds present, the fixed ones first, then the controllers in ascending order.
    const tools::AdjusterData& d = m_settings.Data();
    const std::pair<int, const char*> fixed[] = {
        {tools::kAdjTempo, "Tempo"}, {tools::kAdjNoteNumber, "Notes N"}, {tools::kAdjVelocity, "Velocity"},
        {tools::kAdjChannelAft, "Channel Aft."}, {tools::kAdjWheel, "Pitch Wheel"}};
    // Each item carries its kind as data. SelectKind and findData work on that data, not on the
    // index.
    for (auto [k, text] : fixed)
        if (d.present[size_t(k)]) m_pKind->addItem(text, k);
    for (int c = 0; c < 128; ++c)
        if (d.present[size_t(c)])
            m_pKind->addItem(g_pCtrlNames ? QString::fromLatin1(g_pCtrlNames->GetName(c)) : QString("Controller %1").arg(c), c);
    // Index -1 (an empty or cleared combo) is ignored.
    connect(m_pKind, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) SelectKind(m_pKind->itemData(i).toInt());
    });
    connect(reset, &QPushButton::clicked, this, &CAdjusterDlg::OnReset);
    connect(m_pSmart, &QCheckBox::clicked, this, &CAdjusterDlg::OnSmart);
    connect(m_pOptimize, &QCheckBox::clicked, this, &CAdjusterDlg::OnOptimize);
    connect(m_pAdvanced, &QPushButton::clicked, this, &CAdjusterDlg::OnAdvanced);
    m_pOptimize->setChecked(g_bAdjusterOptimize);
    m_pSmart->setChecked(g_bAdjusterSmart);
    // The end half starts hidden; OnAdvanced toggles it.
    m_pEnd->hide();
    if (!d.Any()) {
        // Nothing to adjust: say so and close as cancelled once the dialog runs.
        if (IMessageSink* sink = Document() ? Document()->MessageSink() : nullptr)
            sink->ShowMessage(IDS_NO_DATA, LoadString(IDS_NO_DATA));
        // Queued because the modal loop has not started yet; returning false instead would report
        // "No memory".
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return true;
    }
    // The last kind chosen during this run of the program, if the selection has it; otherwise the
    // first item.
    const int remembered = m_pKind->findData(g_nAdjusterKind);
    m_pKind->setCurrentIndex(remembered >= 0 ? remembered : 0);
    SelectKind(m_pKind->currentData().toInt());
    return true;
}

void CAdjusterDlg::SelectKind(int kind) {
    // A value that is not an adjuster kind leaves m_nKind unchanged.
    if (!tools::IsAdjusterKind(kind)) return;
    m_nKind = g_nAdjusterKind = kind;
    const int i = m_pKind->findData(kind);
    // Syncs the combo only when the call did not come from it with the same index.
    if (i >= 0 && i != m_pKind->currentIndex()) m_pKind->setCurrentIndex(i);
    UpdateKnobs();
}

void CAdjusterDlg::UpdateKnobs() {
    const tools::KindInfo info = tools::AdjusterKindInfo(m_nKind);
    const bool notes = m_nKind == tools::kAdjNoteNumber;
    const double p = ScalePixels();
    for (int i = 0; i < tools::kKnobCount; ++i) {
        const int v = m_settings.Knob(i, m_nKind);
        CKnobButton* k = m_pKnobs[size_t(i)];
        k->setEnabled(m_settings.KnobEnabled(i, m_nKind));
        if (i < 12) {
            const int centre = (i / 3) % 2 == 0 ? kCentreInitial : kCentreResult;
            // Knob x steps by slot: min at centre - 26, mid at centre - 8, max at centre + 10.
            k->move(centre - 26 + (i % 3) * 18, kScaleBottom - int(std::trunc((v - info.min) * p)));
            // Values are shown times showFactor; note numbers are shown unscaled, as names.
            m_pLabels[size_t(i)]->setText(Shown(v * (notes ? 1 : info.showFactor), notes));
        } else {
            // Dist knobs cover -20..20. 0.025 is 1/40, so -20 sits at kDistBottom, 0 halfway and
            // 20 at kDistTop.
            k->move(kCentreDist - 8, kDistBottom - int(std::trunc((v + 20) * (kDistBottom - kDistTop) * 0.025)));
            m_pLabels[size_t(i)]->setText(QString::number(v));
        }
    }
    for (int s = 0; s < 2; ++s) {
        // Result mid minus Initial mid: knobs 4 and 1 on the start half, 10 and 7 on the end. For
        // example, 70 - 64 gives 6, shown times showFactor.
        const int shift = m_settings.Knob(s ? 10 : 4, m_nKind) - m_settings.Knob(s ? 7 : 1, m_nKind);
        m_pShift[size_t(s)]->setText(QString::number(shift * info.showFactor));
    }
    UpdateMarks();
    m_pStart->update();
    m_pEnd->update();
}

// Both halves show the same measured min, mid and max. x = (40 + 110 - 30) / 2 = 60, so a 30-pixel
// mark spans 60..90, between the two scale centres.
void CAdjusterDlg::UpdateMarks() {
    const tools::KindInfo info = tools::AdjusterKindInfo(m_nKind);
    const bool notes = m_nKind == tools::kAdjNoteNumber;
    const tools::AdjusterData& d = m_settings.Data();
    const size_t k = size_t(m_nKind);
    const double p = ScalePixels();
    const int bottom = kScaleBottom + 12;
    auto y = [&](int v) { return bottom - int(std::trunc((v - info.min) * p)); };
    auto text = [&](int v) { return Shown(v * (notes ? 1 : info.showFactor), notes); };
    const int x = (kCentreInitial + kCentreResult - kMarkWidth) / 2;
    for (auto& marks : m_pMarks) {
        QLabel* mid = marks[0];
        QLabel* max = marks[1];
        QLabel* min = marks[2];
        // Mid is centred on its line. Min hangs below its line but never starts above the mid
        // mark's bottom. Max rests on its line but is pushed up to end at the mid mark's top, so
        // the three never overlap.
        const int midTop = y(d.mid[k]) - kMarkHeight / 2;
        mid->move(x, midTop);
        mid->setText(text(d.mid[k]));
        mid->show();
        // Min and max marks hide when equal to mid, like the lines paintEvent leaves out.
        min->setVisible(d.min[k] != d.mid[k]);
        min->move(x, std::max(y(d.min[k]), midTop + kMarkHeight));
        min->setText(text(d.min[k]));
        max->setVisible(d.max[k] != d.mid[k]);
        int maxTop = y(d.max[k]) - kMarkHeight + 1;
        if (maxTop + kMarkHeight > midTop) maxTop = midTop - kMarkHeight;
        max->move(x, maxTop);
        max->setText(text(d.max[k]));
    }
}

void CAdjusterDlg::SetKnobValue(int knob, int value) {
    // A refused value returns false; nothing is then redrawn or marked modified.
    if (!m_settings.SetKnobValue(knob, m_nKind, value)) return;
    UpdateKnobs();
    SetModified();
}

void CAdjusterDlg::BeginKnobDrag(int knob, int screenY) {
    // Each DragKnob computes from this press-time origin and the total movement, not from the
    // previous drag step.
    m_nDragY = screenY;
    m_nDragValue = m_settings.Knob(knob, m_nKind);
}

void CAdjusterDlg::DragKnob(int knob, int screenY) {
    // Pixels per unit must match UpdateKnobs: ScalePixels for value knobs, the Dist height / 40
    // for Dist knobs.
    const double scale = knob < 12 ? ScalePixels() : (kDistBottom - kDistTop) * 0.025;
    SetKnobValue(knob, tools::KnobDragValue(m_nDragValue, m_nDragY, screenY, scale));
}

void CAdjusterDlg::StepKnob(int knob, int zone) {
    // zone passes through to the settings; a refused step changes nothing.
    if (!m_settings.StepKnob(knob, m_nKind, zone)) return;
    UpdateKnobs();
    SetModified();
}

void CAdjusterDlg::OnReset() {
    // Resets the current kind only; other kinds keep their knobs.
    m_settings.Reset(m_nKind);
    UpdateKnobs();
    SetModified();
}

void CAdjusterDlg::OnSmart(bool on) {
    g_bAdjusterSmart = on;
    // Smart changes knob values in the settings, so the knobs are redrawn.
    m_settings.Smart(on);
    UpdateKnobs();
    SetModified();
}

void CAdjusterDlg::OnOptimize(bool on) {
    // Optimize is read only in RunApply; no knob moves.
    g_bAdjusterOptimize = on;
    SetModified();
}

void CAdjusterDlg::OnAdvanced() {
    m_bAdvanced = !m_bAdvanced;
    m_pEnd->setVisible(m_bAdvanced);
    m_pAdvanced->setText(m_bAdvanced ? tr("Adv.<<") : tr("Adv.>>"));
    // adjustSize makes the dialog grow or shrink with the end half.
    adjustSize();
    SetModified();  // the apply changes with the mode
}

bool CAdjusterDlg::RunApply() {
    // A new plan each run, built from the current settings, the advanced flag and the range.
    m_plan = std::make_unique<tools::AdjustPlan>(m_settings, m_bAdvanced, m_workingSet.RangeStart(),
                                                 m_workingSet.RangeEnd());
    m_thin.optimize = g_bAdjusterOptimize;
    m_thin.exprCtrl = Transform().byExprCtrl;
    // Per thinning kind: the enable flag as 0 or 1 and its threshold, from the settings the
    // launcher handed over.
    for (int i = 0; i < kThinKinds; ++i)
        m_thin.switches[i] = {uint32_t(Transform().bThinEnable[size_t(i)] != 0),
                              uint32_t(Transform().nThinThreshold[size_t(i)])};
    if (!BeginApplyLoop()) return false;
    ProgressStep();  // the flags and slopes
    // Any failing track ends the run with false.
    for (int i = 0; i < m_workingSet.TrackCount(); ++i)
        if (!ApplyTrack(i)) return false;
    // true here, unlike the Drums Adjuster's "no tempo changes" call, since Tempo is one of the
    // kinds.
    return FinishApplyLoop(true);
}

bool CAdjusterDlg::EditTrack(ToolWorkBlock& b) {
    // Needs m_plan from RunApply and tells the plan whether this is track 0. OptimizeEvents may
    // then change b.count through its pointer.
    m_plan->AdjustBlock(b.records, b.count, b.track == 0);
    tools::OptimizeEvents(m_workingSet.WorkBlockHandle(), &b.count, *m_plan, m_thin);
    ProgressStep();
    return true;
}

}  // namespace qv
