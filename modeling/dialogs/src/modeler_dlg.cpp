// The Modeler's opening, its style list and tree, its header texts and its run.
#include "modeling/dialogs/modeler_dlg.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "document/doc.h"
#include "modeling/chain_runner.h"
#include "modeling/conv_recipe.h"
#include "modeling/dialogs/style_tree_ctrl.h"
#include "modeling/dialogs/xy_pad.h"
#include "modeling/modeler_params.h"
#include "modeling/preset_list.h"
#include "modeling/source_analysis.h"
#include "modeling/style_catalog.h"
#include "platform/progress.h"
#include "resources/strings.h"
#include "songmodel/midi_track.h"
#include "ui/app_settings.h"
#include "ui/controls/color_label.h"
#include "ui/controls/sliders.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

namespace {

// Row labels in row index order; every axis combo lists these too, so a combo index is a row
// index.
constexpr const char* kRowNames[kTransformRows] = {"Tempo",      "Start Time", "Durations",  "Velocity",
                                                   "Expression*", "Wheel",     "Modulation", "Variable"};
// Names of the nine analysis rows; labels 0–8 show the Initial Part column and labels 9–17 the
// Requirements column.
constexpr const char* kAnalysisNames[9] = {"Tempo",         "Durations",  "Velocity",  "Expression*", "Score type",
                                           "Phrase markers", "Note range", "Time base", "Meter"};
// Names of the five action rows, shown by labels 18–22.
constexpr const char* kActionNames[5] = {"Notes Gen.", "Solo Transf.", "Notes Del.", "Notes Dec.",
                                         "Test Examples (***.mid)"};
// Initial-part labels, in the same order as the value ids in BuildInitialPart.
constexpr const char* kInitialNames[6] = {"Tempo", "Velocity", "Expression*", "Wheel", "Modulation", "Pan"};

// Control ids are stored as decimal object names, which is how Button and PresetButton find
// widgets again.
QString IdName(int id) { return QString::number(id); }

// A plain button standing where a gradient button will be subclassed.
QPushButton* Item(QWidget* parent, int id, const QString& text, int width = 34) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(IdName(id));
    // Every item is 20 pixels high; the width depends on the column.
    b->setFixedSize(width, 20);
    return b;
}

}  // namespace

CModelerDlg::CModelerDlg(TransformParams& params, QWidget* parent)
    : CToolDialog(tr("Modeler"), kSlowAutoPeriodMs, &g_bModelerAuto, parent), m_params(params) {
    // All widgets are built here, but the value and toggle buttons become gradient buttons only in
    // OnInitDialog.
    SetDialogHelpId(this, kDlgModeler);
    BuildControls();
}

CModelerDlg::~CModelerDlg() {
    // The filter was installed on the application, so an edit still open at destruction must
    // remove it there.
    if (m_nEditId) qApp->removeEventFilter(this);
    delete m_pStyleTree;
    // The global pointer is cleared only while it still refers to this dialog.
    if (g_pModelerDlg == this) g_pModelerDlg = nullptr;
}

// ---- building ---------------------------------------------------------------------------------

void CModelerDlg::BuildControls() {
    auto* top = new QVBoxLayout(this);
    auto* styleRow = new QHBoxLayout;
    m_pStyleList = new CStyleCombo(this);
    m_pStyleList->setObjectName(IdName(kIdStyleList));
    m_pStyleList->setMinimumWidth(220);
    m_pPresetBox = new QComboBox(this);
    m_pPresetBox->setObjectName(IdName(kIdPresetName));
    m_pPresetBox->setEditable(true);
    m_pPresetBox->setInsertPolicy(QComboBox::NoInsert);
    m_pPresetBox->setMinimumWidth(140);
    styleRow->addWidget(new QLabel(tr("Style:"), this));
    styleRow->addWidget(m_pStyleList, 1);
    styleRow->addSpacing(12);
    styleRow->addWidget(new QLabel(tr("Preset:"), this));
    styleRow->addWidget(m_pPresetBox);
    const QStyle::StandardPixmap icons[3] = {QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton,
                                             QStyle::SP_TrashIcon};
    // Tool buttons get ids kIdPresetLoad + 0, 1, 2 with open, save and trash icons; PresetButton
    // finds them by these names.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(IdName(kIdPresetLoad + i));
        b->setIcon(style()->standardIcon(icons[i]));
        styleRow->addWidget(b);
    }
    top->addLayout(styleRow);

    m_pDescription = new QPlainTextEdit(this);
    m_pDescription->setObjectName(IdName(kIdDescription));
    m_pDescription->setReadOnly(true);
    m_pDescription->setFixedHeight(52);
    top->addWidget(m_pDescription);

    auto* middle = new QHBoxLayout;
    middle->addWidget(BuildRows());
    middle->addWidget(BuildPads());
    middle->addWidget(BuildInitialPart());
    top->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    m_pAdvanced = new QPushButton(tr("Adv. <<"), this);
    m_pAdvanced->setObjectName(IdName(kIdAdvanced));
    m_pAdvanced->setAutoDefault(false);
    auto* clear = new QPushButton(tr("Clear"), this);
    clear->setObjectName(IdName(kIdClear));
    clear->setAutoDefault(false);
    bottom->addWidget(m_pAdvanced);
    bottom->addWidget(clear);
    bottom->addWidget(FrameButtons(), 1);
    top->addLayout(bottom);
    m_pLower = BuildLowerPart();
    top->addWidget(m_pLower);
    // With a fixed size constraint the dialog always fits its contents, so hiding the lower part
    // shrinks it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // One spin box serves every value button; OpenEditor positions it. Both the box and its inner
    // line edit report to eventFilter, and text changes go to EditorChanged.
    m_pEditor = new QSpinBox(this);
    m_pEditor->setObjectName("1201");
    m_pEditor->findChild<QLineEdit*>()->setObjectName(IdName(kIdEditor));
    m_pEditor->setKeyboardTracking(true);
    m_pEditor->hide();
    m_pEditor->installEventFilter(this);
    m_pEditor->findChild<QLineEdit*>()->installEventFilter(this);

    // The drop-down signal toggles the style tree instead of the normal list popup.
    connect(m_pStyleList, &CStyleCombo::dropDown, this, [this] { ShowStyleTree(!m_bTreeOpen); });
    connect(m_pStyleList, &QComboBox::currentIndexChanged, this, &CModelerDlg::OnStyleSelected);
    connect(m_pAdvanced, &QPushButton::clicked, this, &CModelerDlg::OnAdvanced);
    connect(clear, &QPushButton::clicked, this, &CModelerDlg::OnClear);
    connect(PresetButton(kIdPresetLoad), &QToolButton::clicked, this, &CModelerDlg::OnPresetLoad);
    connect(PresetButton(kIdPresetSave), &QToolButton::clicked, this, &CModelerDlg::OnPresetSave);
    connect(PresetButton(kIdPresetDelete), &QToolButton::clicked, this, &CModelerDlg::OnPresetDelete);
    connect(m_pEditor, &QSpinBox::textChanged, this, &CModelerDlg::EditorChanged);
}

QWidget* CModelerDlg::BuildRows() {
    auto* w = new QWidget(this);
    auto* g = new QGridLayout(w);
    g->setSpacing(2);
    // Column headers m, dpth and rnd sit over columns 1–3, and each one runs OnColumn with its id.
    const int heads[3] = {kIdColMute, kIdColDepth, kIdColRnd};
    const char* headText[3] = {"m", "dpth", "rnd"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(tr(headText[i]), w);
        b->setObjectName(IdName(heads[i]));
        b->setAutoDefault(false);
        b->setFixedSize(i == 0 ? 24 : 40, 20);
        g->addWidget(b, 0, 1 + i);
        connect(b, &QPushButton::clicked, this, [this, id = heads[i]] { OnColumn(id); });
    }
    // Button texts here are placeholders until ParamsToControls runs. Only rows before
    // kRowVariable get an rnd button, and the Variable row's label is kept so ShowStyleInfo can
    // rename it.
    for (int k = 0; k < kTransformRows; ++k) {
        QLabel* name = new QLabel(tr(kRowNames[k]), w);
        if (k == kRowVariable) {
            name->setObjectName(IdName(kIdVariableName));
            m_pVariableName = name;
        }
        g->addWidget(name, k + 1, 0);
        g->addWidget(Item(w, kIdMuteFirst + k, "m", 24), k + 1, 1);
        g->addWidget(Item(w, kIdDepthFirst + k, "100", 40), k + 1, 2);
        if (k < kRowVariable) g->addWidget(Item(w, kIdRndFirst + k, "20", 40), k + 1, 3);
    }
    // The slider spans all four columns under the rows, runs from 0 to 200 and reports only when a
    // scroll ends.
    m_pSlider = new CPercentSlider(w);
    m_pSlider->setObjectName("2100");
    m_pSlider->SetRange(0, 200);
    m_pSlider->setFixedHeight(std::max(26, m_pSlider->sizeHint().height()));
    g->addWidget(m_pSlider, kTransformRows + 1, 0, 1, 4);
    connect(m_pSlider, &CSliderBase::scrollEnded, this, &CModelerDlg::OnSlider);
    return w;
}

QWidget* CModelerDlg::BuildPads() {
    auto* w = new QWidget(this);
    auto* g = new QGridLayout(w);
    g->setSpacing(2);
    // Each pad sits above its x and y combos; combo i = pad × 2 + axis, which is the index
    // OnAxisChanged divides by two.
    for (int pad = 0; pad < 2; ++pad) {
        m_pPads[size_t(pad)] = new CXYPad(pad, w);
        m_pPads[size_t(pad)]->setFixedSize(96, 96);
        g->addWidget(m_pPads[size_t(pad)], pad * 2, 0, 1, 2, Qt::AlignCenter);
        for (int axis = 0; axis < 2; ++axis) {
            const int i = pad * 2 + axis;
            auto* list = new QComboBox(w);
            list->setObjectName(IdName(kIdAxisFirst + i));
            for (const char* n : kRowNames) list->addItem(tr(n));
            m_pAxis[size_t(i)] = list;
            g->addWidget(list, pad * 2 + 1, axis);
            connect(list, &QComboBox::currentIndexChanged, this, [this, i] { OnAxisChanged(i); });
        }
        connect(m_pPads[size_t(pad)], &CXYPad::thumbMoved, this, &CModelerDlg::OnPadChanged);
    }
    return w;
}

QWidget* CModelerDlg::BuildInitialPart() {
    auto* w = new QWidget(this);
    auto* g = new QGridLayout(w);
    g->setSpacing(2);
    auto* head = new QPushButton(tr("initial"), w);
    head->setObjectName(IdName(kIdColInitial));
    head->setAutoDefault(false);
    g->addWidget(head, 0, 0, 1, 3);
    connect(head, &QPushButton::clicked, this, [this] { OnColumn(kIdColInitial); });
    const int values[6] = {kIdInitTempo, kIdInitVelocity, kIdInitExpr, kIdDelWheel, kIdDelMod, kIdInitPan};
    for (int j = 0; j < 6; ++j) {
        g->addWidget(new QLabel(tr(kInitialNames[j]), w), j + 1, 0);
        g->addWidget(Item(w, kIdKeepFirst + j, "i", 24), j + 1, 1);
        // Wheel and modulation show a fixed "Del" text; the other four start at "0".
        const bool del = values[j] == kIdDelWheel || values[j] == kIdDelMod;
        g->addWidget(Item(w, values[j], del ? "Del" : "0", 40), j + 1, 2);
    }
    return w;
}

QWidget* CModelerDlg::BuildLowerPart() {
    auto* w = new QWidget(this);
    auto* g = new QGridLayout(w);
    g->setSpacing(2);
    g->addWidget(new QLabel(tr("Initial Part"), w), 0, 1);
    g->addWidget(new QLabel(tr("Requirements"), w), 0, 2);
    // Twenty-three color labels take ids from kIdLabelFirst on; a fixed set of these ids gets a
    // green background.
    for (int i = 0; i < 23; ++i) {
        auto* l = new CColorLabel(w);
        l->setObjectName(IdName(kIdLabelFirst + i));
        l->setMinimumSize(110, 18);
        const int id = kIdLabelFirst + i;
        for (int dark : {1097, 1099, 1101, 1103, 1106, 1108, 1110, 1112, 1115, 1117})
            if (id == dark) l->setBackColor(QColor(75, 215, 75));
        m_pLabels[size_t(i)] = l;
    }
    for (int r = 0; r < 9; ++r) {
        g->addWidget(new QLabel(tr(kAnalysisNames[r]), w), r + 1, 0);
        g->addWidget(m_pLabels[size_t(r)], r + 1, 1);
        g->addWidget(m_pLabels[size_t(9 + r)], r + 1, 2);
    }
    for (int a = 0; a < 5; ++a) {
        g->addWidget(new QLabel(tr(kActionNames[a]), w), a + 1, 3);
        g->addWidget(m_pLabels[size_t(18 + a)], a + 1, 4);
    }
    return w;
}

CColorLabel* CModelerDlg::Label(int id) const {
    const int i = id - kIdLabelFirst;
    // Ids outside the 23 labels give null.
    return i >= 0 && i < 23 ? m_pLabels[size_t(i)] : nullptr;
}

QToolButton* CModelerDlg::PresetButton(int id) const { return findChild<QToolButton*>(IdName(id)); }

// ---- opening ----------------------------------------------------------------------------------

bool CModelerDlg::OnInitDialog() {
    // Auto mode is switched off on opening unless g_bKeepAA is set.
    if (!g_bKeepAA) g_bModelerAuto = false;
    g_pModelerDlg = this;
    m_bFirstLoad = true;
    IProgress* progress = Document() ? Document()->Progress() : nullptr;
    auto step = [progress] {
        if (progress) progress->Step();
    };
    if (progress) {
        // Six steps are announced, and exactly six step() calls follow on the success path.
        progress->Begin(6);
        progress->PostEnd();
    }
    // The first time, the flag is set and OnAdvanced flips it straight back, so the lower part
    // starts hidden with "Adv. >>"; afterwards it stays as left.
    if (!g_bAdvancedShown) {
        g_bAdvancedShown = true;
        OnAdvanced();
    }
    step();
    CreateLamp();
    ResetConvSteps(m_recipe);
    step();
    // Without styles the dialog does not open.
    if (!FillStyles(0)) {
        ShowText(LoadString(IDS_CANT_LOAD_STYLES));
        return false;
    }
    step();
    SubclassButtons();
    SelectStyleEntry(g_nCurStyleId);
    // m_bFirstLoad is still set here, so LoadStyle skips reading the not-yet-filled controls.
    if (m_pStyleList->currentIndex() >= 0) LoadStyle(g_nCurStyleId);
    m_bFirstLoad = false;
    FillPresets(QString());
    // Runs even when no style was selected, so the controls show the given parameters.
    ParamsToControls();
    step();
    if (!Open()) return false;
    step();
    AnalyzeTrack();
    step();
    FinishOpen();
    return true;
}

void CModelerDlg::SubclassButtons() {
    // Runs once and fills m_buttons in this order: six keep toggles, the mute toggles, six initial
    // values, the depth buttons, then kRowVariable rnd buttons. Toggles report to OnToggle and
    // push buttons to OnValueButton. Size is kept when hidden so the editor can stand in for a
    // button.
    if (m_bSubclassed) return;
    m_bSubclassed = true;
    int n = 0;
    auto take = [&](int id, int mode, int p0, int p1, int p2) {
        CGradientButton& b = m_buttons[size_t(n++)];
        SubclassGradientButton(this, b, id, mode, SharedPainter(p0), SharedPainter(p1), SharedPainter(p2));
        b.setSizePolicy([&] {
            QSizePolicy sp = b.sizePolicy();
            sp.setRetainSizeWhenHidden(true);
            return sp;
        }());
        connect(&b, &CGradientButton::clicked, this, [this, id, mode] {
            if (mode == CGradientButton::kToggle) OnToggle(id);
            else OnValueButton(id);
        });
    };
    for (int j = 0; j < 6; ++j) take(kIdKeepFirst + j, CGradientButton::kToggle, 0, 3, -1);
    for (int k = 0; k < kTransformRows; ++k) take(kIdMuteFirst + k, CGradientButton::kToggle, 0, 5, -1);
    for (int id : {kIdInitTempo, kIdInitVelocity, kIdInitExpr, kIdDelWheel, kIdDelMod, kIdInitPan})
        take(id, CGradientButton::kPush, 0, 2, 1);
    for (int k = 0; k < kTransformRows; ++k) take(kIdDepthFirst + k, CGradientButton::kPush, 0, 2, 1);
    for (int k = 0; k < kRowVariable; ++k) take(kIdRndFirst + k, CGradientButton::kPush, 0, 2, 1);
}

CGradientButton* CModelerDlg::Button(int id) const {
    // Linear search by object name; null when no subclassed button has that id.
    for (const CGradientButton& b : m_buttons)
        if (b.objectName() == IdName(id)) return const_cast<CGradientButton*>(&b);
    return nullptr;
}

void CModelerDlg::ShowText(const std::string& text, MessageIcon icon) {
    IMessageSink* sink = Document() ? Document()->MessageSink() : nullptr;
    // Without a document message sink the text is dropped.
    if (!sink) return;
    if (icon == MessageIcon::kStop)
        sink->ShowError(0, text);
    else
        sink->ShowMessage(0, text);
}

// ---- styles -----------------------------------------------------------------------------------

bool CModelerDlg::FillStyles(int mode) {
    if (!g_pStyleCatalog) return false;
    // Mode 0 fills the combo with names and ids as item data, with signals blocked so no style
    // loads. It fails when the catalog has no styles or an empty longest name. Other modes fill
    // the open tree and mark the current id.
    if (mode == 0) {
        std::vector<StyleEntry> styles;
        if (size_t(g_pStyleCatalog->Count()) * g_pStyleCatalog->LongestName() == 0 || !g_pStyleCatalog->Styles(&styles))
            return false;
        const QSignalBlocker block(m_pStyleList);
        m_pStyleList->clear();
        for (const StyleEntry& s : styles) m_pStyleList->addItem(QString::fromStdString(s.name), int(s.id));
        return true;
    }
    if (!m_pStyleTree) return false;
    std::vector<StyleTreeNode> nodes;
    if (!g_pStyleCatalog->Tree(&nodes)) return false;
    m_pStyleTree->Fill(nodes, g_nCurStyleId);
    return true;
}

void CModelerDlg::SelectStyleEntry(int id) {
    const QSignalBlocker block(m_pStyleList);
    // Signals are blocked so selecting does not start another LoadStyle; an id not in the list
    // leaves the selection as it is.
    const int index = m_pStyleList->findData(id);
    if (index >= 0) m_pStyleList->setCurrentIndex(index);
}

void CModelerDlg::OnStyleSelected(int index) {
    if (index < 0) return;
    g_nCurStyleId = m_pStyleList->itemData(index).toInt();
    LoadStyle(g_nCurStyleId);
}

void CModelerDlg::OnTreeStyle(int id) {
    // Tree selections during the first load are ignored. The global id is taken over even for an
    // id the combo lacks, but only listed styles are loaded.
    if (m_bFirstLoad) return;
    g_nCurStyleId = id;
    if (m_pStyleList->findData(id) < 0) return;
    SelectStyleEntry(id);
    LoadStyle(id);
}

bool CModelerDlg::LoadStyle(int id) {
    // The rows the user set since the last copy are the ones a failed load keeps.
    if (!m_bFirstLoad) ControlsToParams();
    // On failure the message is shown, and the id and list go back to the last loaded style when
    // there is one. On success the style's parameters are applied, passing true only on the first
    // load without g_bResetOnLoad, and the reset flag is consumed.
    const int r = LoadConversionFile(id, m_recipe);
    if (r != kRecipeOk) {
        ShowText(LoadString(r + 255));
        m_bFirstLoad = false;
        // The list and the id stay with the style that is loaded, whose parameters stay too.
        if (m_nLoadedStyle >= 0) {
            g_nCurStyleId = m_nLoadedStyle;
            SelectStyleEntry(m_nLoadedStyle);
        }
        return false;
    }
    LoadStyleParams(m_recipe, &m_params, m_bFirstLoad && !g_bResetOnLoad);
    g_bResetOnLoad = false;
    m_nLoadedStyle = id;
    ShowStyleInfo();
    ParamsToControls();
    SetModified();
    m_bFirstLoad = false;
    return true;
}

void CModelerDlg::ShowStyleInfo() {
    // Header fields 7–14, 6 and 0–4 fill fixed label ids; field 5 is parsed into the description,
    // the Variable row's name and m_params.padAxis.
    for (int i = 0; i < 8; ++i) Label(1105 + i)->setText(QString::fromStdString(GetCnvHeaderText(m_recipe, 7 + i)));
    Label(1113)->setText(QString::fromStdString(GetCnvHeaderText(m_recipe, 6)));
    for (int i = 0; i < 5; ++i) Label(1114 + i)->setText(QString::fromStdString(GetCnvHeaderText(m_recipe, i)));
    const StyleDescription d = ParseStyleDescription(GetCnvHeaderText(m_recipe, 5), m_params.padAxis);
    for (int i = 0; i < 4; ++i) {
        // Combos are set with signals blocked; the pads are rebuilt by the ParamsToControls call
        // LoadStyle makes afterwards.
        const QSignalBlocker block(m_pAxis[size_t(i)]);
        m_pAxis[size_t(i)]->setCurrentIndex(m_params.padAxis[i]);
    }
    m_pDescription->setPlainText(QString::fromStdString(d.visible));
    m_pVariableName->setText(QString::fromStdString(d.variableName));
}

void CModelerDlg::ShowStyleTree(bool open) {
    if (m_bTreeOpen == open) return;
    if (open) {
        m_bTreeOpen = true;
        m_pStyleTree = new CStyleTreeCtrl(this);
        // The tree opens under the style list, as wide as it, reaching down to the Advanced button
        // but at least 80 pixels high, and is filled after it is shown.
        const QPoint topLeft = m_pStyleList->mapToGlobal(QPoint(0, m_pStyleList->height()));
        const int bottom = m_pAdvanced->mapToGlobal(QPoint(0, m_pAdvanced->height())).y();
        m_pStyleTree->setGeometry(topLeft.x(), topLeft.y(), m_pStyleList->width(), std::max(bottom - topLeft.y(), 80));
        connect(m_pStyleTree, &CStyleTreeCtrl::styleSelected, this, &CModelerDlg::OnTreeStyle);
        connect(m_pStyleTree, &CStyleTreeCtrl::closeRequested, this,
                [this] { QMetaObject::invokeMethod(this, [this] { ShowStyleTree(false); }, Qt::QueuedConnection); });
        m_pStyleTree->show();
        m_pStyleTree->setFocus();
        FillStyles(1);
        return;
    }
    m_bTreeOpen = false;
    CStyleTreeCtrl* tree = m_pStyleTree;
    m_pStyleTree = nullptr;
    if (tree) {
        // The pointer is cleared and the tree disconnected before deleteLater, so no later signal
        // reaches this dialog.
        tree->disconnect(this);
        tree->hide();
        tree->deleteLater();
    }
    m_pStyleList->setFocus();
}

// ---- analysis and run -------------------------------------------------------------------------

void CModelerDlg::AnalyzeTrack() {
    CQV130Doc* doc = Document();
    if (!doc) return;
    SourceAnalysis a;
    // Analysis texts go into the first kAnalysisItems labels; if the analysis fails, an
    // out-of-memory message is shown and the labels keep their old text.
    if (!AnalyzeWorkingSet(WorkingSet(), doc->m_nDivision, doc->m_song.m_nNumerator, doc->m_song.m_nDenomPower,
                           WorkingSet().ExprCtrl(), &a)) {
        ShowText(LoadString(IDS_NO_MEMORY));
        return;
    }
    for (int i = 0; i < kAnalysisItems; ++i) m_pLabels[size_t(i)]->setText(QString::fromStdString(a.text[i]));
}

bool CModelerDlg::RunApply() {
    // Unsaved control edits are flushed first. The request carries the parameters, the five
    // thinning switches and thresholds from Transform(), the expression controller and the recipe.
    ControlsToParams();
    TransformRequest req;
    req.workingSet = &WorkingSet();
    req.params = m_params;
    for (int i = 0; i < 5; ++i) {
        req.thinning.enable[i] = uint32_t(Transform().bThinEnable[size_t(i)] != 0);
        req.thinning.threshold[i] = uint32_t(Transform().nThinThreshold[size_t(i)]);
    }
    req.exprCtrl = Transform().byExprCtrl;
    req.recipe = &m_recipe;
    req.progress = Document() ? Document()->Progress() : nullptr;
    req.threads = m_nRunThreads;
    // Threads side by side each hold a track's work: no more of them than keep the song, its
    // pending undo level and the run within four times its file. A song without a file runs on one.
    if (const CQV130Doc* doc = Document())
        req.memoryAllowance = MemoryAllowanceFor(doc->FileBytes(), doc->ResidentBeforeRead());
    // The error is cleared first so FailureText reports only this run's failure and otherwise
    // falls back to the base text.
    m_strRunError.clear();
    if (!RunTransformation(req)) {
        m_strRunError = req.error;
        return false;
    }
    if (CQV130Doc* doc = Document()) {
        // After a successful run the song is marked for resending and sent to the sequencer.
        doc->MarkForResend();
        doc->SendSongToSequencer();
    }
    return true;
}

std::string CModelerDlg::FailureText() const {
    return m_strRunError.empty() ? CToolDialog::FailureText() : m_strRunError;
}

void CModelerDlg::accept() {
    // While the tree is open, Enter and Escape close only the tree.
    if (m_bTreeOpen) {
        ShowStyleTree(false);
        return;
    }
    CToolDialog::accept();
}

void CModelerDlg::reject() {
    if (m_bTreeOpen) {
        ShowStyleTree(false);
        return;
    }
    CToolDialog::reject();
}

void CModelerDlg::OnAdvanced() {
    g_bAdvancedShown = !g_bAdvancedShown;
    m_pAdvanced->setText(g_bAdvancedShown ? tr("Adv. <<") : tr("Adv. >>"));
    // The top-left corner is saved and restored because adjustSize may move the dialog while
    // resizing it.
    const QPoint corner = pos();
    m_pLower->setVisible(g_bAdvancedShown);
    adjustSize();
    move(corner);
}

}  // namespace qv
