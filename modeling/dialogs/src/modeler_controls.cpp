// The Modeler's rows, initial part, pads, in-place editor and presets.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStyle>

#include "document/doc.h"
#include "modeling/dialogs/modeler_dlg.h"
#include "modeling/dialogs/xy_pad.h"
#include "modeling/modeler_params.h"
#include "modeling/preset_list.h"
#include "ui/controls/sliders.h"

namespace qv {

namespace {

// Id of the depth button on the row at index kRowVariable, the one row whose depth the percent
// slider also shows and edits.
constexpr int kVariableDepth = kIdDepthFirst + kRowVariable;
// Value buttons of the initial part, in keep-toggle order: toggle kIdKeepFirst + j governs
// kInitialValueIds[j], and initialFlags[j] stores that toggle's state.
constexpr int kInitialValueIds[6] = {kIdInitTempo, kIdInitVelocity, kIdInitExpr, kIdDelWheel, kIdDelMod, kIdInitPan};
// The four initial-part buttons that hold numbers, in the order of initialValue[0..3]; the two
// delete buttons carry no value.
constexpr int kInitialNumbers[4] = {kIdInitTempo, kIdInitVelocity, kIdInitExpr, kIdInitPan};
// Preset names are cut to this many characters before they are looked up or saved.
constexpr int kMaxPresetText = 259;

// True for the depth button of any transform row, that is, ids kIdDepthFirst up to kIdDepthFirst +
// kTransformRows - 1.
bool IsDepth(int id) { return id >= kIdDepthFirst && id < kIdDepthFirst + kTransformRows; }

}  // namespace

// ---- values and rows --------------------------------------------------------------------------

int CModelerDlg::Value(int id) const {
    // The number lives only in the button text, so a missing button or text that is not a number
    // reads as 0.
    const CGradientButton* b = Button(id);
    return b ? b->text().toInt() : 0;
}

// A missing button is silently ignored.
void CModelerDlg::SetValue(int id, int value) {
    if (CGradientButton* b = Button(id)) b->setText(QString::number(value));
}

// Depth and rnd buttons of row k both answer to mute toggle kIdMuteFirst + k, and initial-part
// values answer to their keep toggle by position; any other id gives 0.
int CModelerDlg::ToggleOf(int valueId) const {
    if (IsDepth(valueId)) return kIdMuteFirst + valueId - kIdDepthFirst;
    if (valueId >= kIdRndFirst && valueId < kIdRndFirst + kRowVariable) return kIdMuteFirst + valueId - kIdRndFirst;
    for (int j = 0; j < 6; ++j)
        if (kInitialValueIds[j] == valueId) return kIdKeepFirst + j;
    return 0;
}

// Only rows before kRowVariable have an rnd button, so mute rows from kRowVariable on pass 0 as
// the second value.
void CModelerDlg::UpdateToggleRow(int toggle) {
    if (toggle >= kIdMuteFirst && toggle < kIdMuteFirst + kTransformRows) {
        const int k = toggle - kIdMuteFirst;
        UpdateRowState(toggle, kIdDepthFirst + k, k < kRowVariable ? kIdRndFirst + k : 0);
    } else if (toggle >= kIdKeepFirst && toggle < kIdKeepFirst + 6) {
        UpdateRowState(toggle, kInitialValueIds[toggle - kIdKeepFirst], 0);
    }
}

// The toggle's enabled state carries over to its value buttons; when enabled, a checked toggle
// gives them face 2 and an unchecked one face 0. A disabled row keeps whatever face it had. The
// slider and any pad axes showing this depth row then follow.
void CModelerDlg::UpdateRowState(int toggle, int value, int value2) {
    CGradientButton* t = Button(toggle);
    if (!t) return;
    const bool enabled = t->isEnabled();
    for (int id : {value, value2}) {
        CGradientButton* v = id ? Button(id) : nullptr;
        if (!v) continue;
        if (enabled) v->m_nFaceIndex = t->isChecked() ? 0 : 2;
        v->setEnabled(enabled);
        v->update();
    }
    // The slider edits the Variable depth, so it is usable only while that row is available and
    // not muted.
    if (value == kVariableDepth) m_pSlider->setEnabled(enabled && !t->isChecked());
    if (!IsDepth(value)) return;
    const int row = value - kIdDepthFirst;
    // An axis is active under the same rule AxisState uses: row enabled and mute unchecked.
    const bool active = enabled && !t->isChecked();
    for (CXYPad* pad : m_pPads) {
        PadAxes a = pad->Axes();
        const bool before[2] = {a.xEnabled, a.yEnabled};
        if (a.xRow == row) a.xEnabled = active;
        if (a.yRow == row) a.yEnabled = active;
        // SetAxes is called only for pads whose enabled flags actually changed.
        if (a.xEnabled != before[0] || a.yEnabled != before[1]) pad->SetAxes(a);
    }
}

// Copies m_params into every control: a mute is checked when on[k] is 0, enabled when available[k]
// is nonzero, and value texts, slider, keep toggles and axis combos follow. The pads are set up
// last because AxisState reads back the mute and depth buttons written here.
void CModelerDlg::ParamsToControls() {
    const TransformParams& p = m_params;
    for (int k = 0; k < kTransformRows; ++k) {
        CGradientButton* m = Button(kIdMuteFirst + k);
        // The buttons exist only after SubclassButtons, so an early call changes no control.
        if (!m) return;  // before the buttons exist
        m->setChecked(p.on[k] == 0);
        m->setEnabled(p.available[k] != 0);
        SetValue(kIdDepthFirst + k, p.depth[k]);
        if (k < kRowVariable) SetValue(kIdRndFirst + k, p.rnd[k]);
        else m_pSlider->SetPos(p.depth[k]);
        UpdateToggleRow(kIdMuteFirst + k);
    }
    for (int j = 0; j < 4; ++j) SetValue(kInitialNumbers[j], p.initialValue[j]);
    for (int j = 0; j < 6; ++j) {
        // The keep buttons are subclassed in the same pass as the mute buttons, so the check above
        // covers them.
        Button(kIdKeepFirst + j)->setChecked(p.initialFlags[j] != 0);
        UpdateToggleRow(kIdKeepFirst + j);
    }
    for (int i = 0; i < 4; ++i) {
        // Blocking signals stops OnAxisChanged from rebuilding a pad for each combo; both pads are
        // rebuilt once below.
        const QSignalBlocker block(m_pAxis[size_t(i)]);
        m_pAxis[size_t(i)]->setCurrentIndex(p.padAxis[i]);
    }
    SetupPad(0);
    SetupPad(1);
}

// Reads the controls back into m_params. available[] is not read back, and the slider needs no
// read because OnSlider already copied it into the Variable depth button. Before the buttons exist
// it leaves m_params as it is.
bool CModelerDlg::ControlsToParams() {
    TransformParams& p = m_params;
    if (!Button(kIdMuteFirst)) return true;
    for (int k = 0; k < kTransformRows; ++k) {
        p.on[k] = Button(kIdMuteFirst + k)->isChecked() ? 0 : 1;
        p.depth[k] = Value(kIdDepthFirst + k);
        if (k < kRowVariable) p.rnd[k] = Value(kIdRndFirst + k);
    }
    for (int j = 0; j < 6; ++j) p.initialFlags[j] = Button(kIdKeepFirst + j)->isChecked() ? 1 : 0;
    for (int j = 0; j < 4; ++j) p.initialValue[j] = Value(kInitialNumbers[j]);
    // currentIndex is -1 when a combo has no selection, which is stored as row 0.
    for (int i = 0; i < 4; ++i) p.padAxis[i] = std::max(m_pAxis[size_t(i)]->currentIndex(), 0);
    return true;
}

void CModelerDlg::OnToggle(int id) {
    UpdateToggleRow(id);
    SetModified();
}

// Clicking a value whose row is muted or kept only unchecks that toggle and reactivates the row.
// The editor opens on a later click, and never for the two delete buttons, which hold no number.
void CModelerDlg::OnValueButton(int id) {
    CGradientButton* toggle = Button(ToggleOf(id));
    if (toggle && toggle->isChecked()) {
        toggle->setChecked(false);
        UpdateToggleRow(ToggleOf(id));
        SetModified();
        return;
    }
    if (id == kIdDelWheel || id == kIdDelMod) return;
    OpenEditor(id);
}

void CModelerDlg::OnColumn(int id) {
    // Pending edits are flushed first so the column operation works on what the user sees; its
    // result is then written back to every control.
    ControlsToParams();
    bool changed = false;
    switch (id) {
        case kIdColInitial: changed = InitialColumn(m_recipe, &m_params); break;
        case kIdColMute: changed = MuteColumn(&m_params); break;
        case kIdColDepth: changed = DepthColumn(&m_params); break;
        case kIdColRnd: changed = RndColumn(&m_params); break;
        default: return;
    }
    ParamsToControls();
    // The initial column marks the dialog modified even when it reports no change.
    if (changed || id == kIdColInitial) SetModified();
}

void CModelerDlg::OnClear() {
    ControlsToParams();
    ClearParams(m_recipe, &m_params);
    ParamsToControls();
    SetModified();
}

// ---- pads -------------------------------------------------------------------------------------

PadAxes CModelerDlg::AxisState(int pad) const {
    // Axis combos 2 × pad and 2 × pad + 1 choose the x and y rows; for pad 1 these are combos 2
    // and 3. Each axis takes its value from that row's depth button.
    PadAxes a;
    a.xRow = std::max(m_pAxis[size_t(pad * 2)]->currentIndex(), 0);
    a.yRow = std::max(m_pAxis[size_t(pad * 2 + 1)]->currentIndex(), 0);
    auto active = [this](int row) {
        const CGradientButton* m = Button(kIdMuteFirst + row);
        return m && m->isEnabled() && !m->isChecked();
    };
    a.xEnabled = active(a.xRow);
    a.yEnabled = active(a.yRow);
    a.xValue = Value(kIdDepthFirst + a.xRow);
    a.yValue = Value(kIdDepthFirst + a.yRow);
    return a;
}

void CModelerDlg::SetupPad(int pad) { m_pPads[size_t(pad)]->SetAxes(AxisState(pad)); }

// Combo i belongs to pad i / 2, so axis combo 3 rebuilds pad 1.
void CModelerDlg::OnAxisChanged(int axis) { SetupPad(axis / 2); }

// Pushes a new depth for a row to every pad axis that shows it. The slider is read from the depth
// button, so the caller must SetValue first.
void CModelerDlg::SyncPads(int row, int value) {
    for (CXYPad* pad : m_pPads) {
        PadAxes a = pad->Axes();
        if (a.xRow != row && a.yRow != row) continue;
        if (a.xRow == row) a.xValue = value;
        if (a.yRow == row) a.yValue = value;
        pad->SetAxes(a);
    }
    if (row == kRowVariable) m_pSlider->SetPos(Value(kVariableDepth));
}

// flags tell which axes of the moved pad changed. Each changed axis writes its row's depth button
// (and the slider for the Variable row). The other pad then gets the same values where it shows
// those rows. If x and y show the same row, the y value is written last and wins: x 50 and y 80 on
// row 2 leave depth 80.
void CModelerDlg::OnPadChanged(int pad, int flags) {
    const PadAxes& a = m_pPads[size_t(pad)]->Axes();
    // -1 marks an axis that did not move.
    int changedRows[2] = {-1, -1};
    if (flags & kPadX) changedRows[0] = a.xRow;
    if (flags & kPadY) changedRows[1] = a.yRow;
    const int values[2] = {a.xValue, a.yValue};
    for (int i = 0; i < 2; ++i) {
        if (changedRows[i] < 0) continue;
        SetValue(kIdDepthFirst + changedRows[i], values[i]);
        if (changedRows[i] == kRowVariable) m_pSlider->SetPos(values[i]);
    }
    // The moved pad already holds these values, so it only redraws its thumb instead of being
    // reset.
    m_pPads[size_t(pad)]->UpdateThumb();
    CXYPad* other = m_pPads[size_t(1 - pad)];
    PadAxes o = other->Axes();
    bool moved = false;
    for (int i = 0; i < 2; ++i) {
        if (changedRows[i] < 0) continue;
        if (o.xRow == changedRows[i]) o.xValue = values[i], moved = true;
        if (o.yRow == changedRows[i]) o.yValue = values[i], moved = true;
    }
    if (moved) other->SetAxes(o);
    SetModified();
}

void CModelerDlg::OnSlider() {
    // Runs on scroll end only. The depth button is written before SyncPads because SyncPads reads
    // it back for the slider.
    SetValue(kVariableDepth, m_pSlider->pos());
    SyncPads(kRowVariable, m_pSlider->pos());
    SetModified();
}

// ---- in-place editor --------------------------------------------------------------------------

void CModelerDlg::OpenEditor(int id) {
    // The single spin box is laid over the clicked button and widened by the style's scroll bar
    // width. Ids that EditRange rejects get no editor, and an editor still open on another button
    // is closed first.
    CGradientButton* b = Button(id);
    int lo, hi;
    if (!b || !EditRange(id, &lo, &hi)) return;
    if (m_nEditId) EndEditor();
    // Kept so Escape can restore the value from before the edit.
    m_nEditSaved = Value(id);
    const QRect place(b->mapTo(this, QPoint(0, 0)), b->size());
    m_pEditor->setGeometry(place.adjusted(0, 0, style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0));
    {
        // Setting range and value with signals blocked keeps EditorChanged from writing back or
        // marking the dialog modified.
        const QSignalBlocker block(m_pEditor);
        m_pEditor->setRange(lo, hi);
        m_pEditor->setValue(m_nEditSaved);
    }
    // The gradient buttons retain their size when hidden (see SubclassButtons), so hiding one
    // leaves the layout unchanged.
    b->hide();
    m_pEditor->show();
    m_pEditor->raise();
    m_nEditId = id;
    m_pEditor->setFocus();
    m_pEditor->selectAll();
    // The filter is installed application-wide so that a press on any widget can end the edit.
    qApp->installEventFilter(this);
}

// Nothing is committed here, since EditorChanged already wrote each valid value. m_nEditId is
// cleared before the filter is removed so any re-entry finds no open editor.
void CModelerDlg::EndEditor() {
    if (!m_nEditId) return;
    const int id = m_nEditId;
    m_nEditId = 0;
    qApp->removeEventFilter(this);
    m_pEditor->hide();
    if (CGradientButton* b = Button(id)) b->show();
}

void CModelerDlg::EditorChanged(const QString& text) {
    int lo, hi, v;
    // Text that does not parse or falls outside the range is ignored, leaving the button at the
    // last valid value.
    if (!m_nEditId || !EditRange(m_nEditId, &lo, &hi) || !ParseEditValue(text.toStdString(), lo, hi, &v)) return;
    SetValue(m_nEditId, v);
    if (IsDepth(m_nEditId)) SyncPads(m_nEditId - kIdDepthFirst, v);
    SetModified();
}

bool CModelerDlg::eventFilter(QObject* watched, QEvent* e) {
    // The filter does its own work only while an edit is open.
    if (!m_nEditId) return CToolDialog::eventFilter(watched, e);
    // Walking the parents counts the spin box's inner line edit and other children as inside the
    // editor.
    auto inEditor = [this](QObject* o) {
        for (; o; o = o->parent())
            if (o == m_pEditor) return true;
        return false;
    };
    switch (e->type()) {
        case QEvent::KeyPress:
            if (inEditor(watched)) {
                const int key = static_cast<QKeyEvent*>(e)->key();
                // Escape restores the saved value, including on pads for a depth row, and still
                // marks the dialog modified because intermediate keystrokes may already have
                // changed it.
                if (key == Qt::Key_Escape) {
                    const int id = m_nEditId;
                    SetValue(id, m_nEditSaved);
                    if (IsDepth(id)) SyncPads(id - kIdDepthFirst, m_nEditSaved);
                    SetModified();
                }
                // These keys are consumed so they do not also reach the dialog's default or cancel
                // handling.
                if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                    m_pStyleList->setFocus();
                    EndEditor();
                    return true;
                }
            }
            break;
        case QEvent::FocusOut:
            // The inner line edit loses focus when the user tabs or clicks away; if the focus went
            // to the spin box itself, the edit stays open.
            if (watched == m_pEditor->findChild<QLineEdit*>() && !m_pEditor->hasFocus()) EndEditor();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click elsewhere only ends the editing.
            if (!inEditor(watched) && watched->isWidgetType()) {
                m_pStyleList->setFocus();
                EndEditor();
                return true;
            }
            break;
        default:
            break;
    }
    return CToolDialog::eventFilter(watched, e);
}

// ---- presets ----------------------------------------------------------------------------------

void CModelerDlg::FillPresets(const QString& select) {
    // The list is rebuilt with signals blocked, and each item's data is its preset index. A
    // case-insensitive match selects the last equal name; with no match nothing is selected and
    // the edit text is emptied. Without a preset list the box stays empty.
    const QSignalBlocker block(m_pPresetBox);
    m_pPresetBox->clear();
    if (!g_pPresetList) return;
    int selected = -1;
    for (int i = 0; i < g_pPresetList->Count(); ++i) {
        const QString name = QString::fromStdString(g_pPresetList->Names()[size_t(i)]);
        m_pPresetBox->addItem(name, i);
        if (!select.isEmpty() && name.compare(select, Qt::CaseInsensitive) == 0) selected = i;
    }
    m_pPresetBox->setCurrentIndex(selected);
    if (selected < 0) m_pPresetBox->setEditText(QString());
}

// Returns the first item that matches case-insensitively, either as a whole name or, with prefix
// set, as a beginning: "sw" finds "Swing" if it comes before "Swing2".
int CModelerDlg::FindPreset(const QString& name, bool prefix) const {
    for (int i = 0; i < m_pPresetBox->count(); ++i) {
        const QString item = m_pPresetBox->itemText(i);
        if (prefix ? item.startsWith(name, Qt::CaseInsensitive) : item.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool CModelerDlg::PresetName(QString* name) {
    *name = m_pPresetBox->currentText().left(kMaxPresetText);
    // An empty name beeps and puts focus in the preset box, so the caller aborts.
    if (!name->isEmpty()) return true;
    QApplication::beep();
    m_pPresetBox->setFocus();
    return false;
}

bool CModelerDlg::Ask(const QString& question) {
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Load and delete accept a prefix and select the matching item; -1 means no name, no preset list
// or no match, and only the last case shows a message.
int CModelerDlg::ListedPreset() {
    QString name;
    if (!PresetName(&name) || !g_pPresetList) return -1;
    const int index = FindPreset(name, true);
    if (index < 0) ShowText("No such preset.", MessageIcon::kStop);
    else m_pPresetBox->setCurrentIndex(index);
    return index;
}

void CModelerDlg::OnPresetLoad() {
    const int index = ListedPreset();
    if (index < 0) return;
    int32_t style = 0;
    TransformParams loaded;
    if (!g_pPresetList->Load(m_pPresetBox->itemText(index).toStdString(), &style, &loaded,
                             Document() ? Document()->MessageSink() : nullptr))
        return;
    // The style id is taken over before LoadStyle; if that load fails, LoadStyle puts back the
    // last loaded style.
    g_nCurStyleId = style;
    SelectStyleEntry(style);
    // A preset of a style that does not load leaves the style, the id and the rows as they were.
    if (!LoadStyle(style)) return;
    // The preset's rows replace the parameters LoadStyle just took from the style.
    m_params = loaded;
    ParamsToControls();
    SetModified();
}

void CModelerDlg::OnPresetSave() {
    QString name;
    if (!PresetName(&name) || !g_pPresetList) return;
    // Saving needs an exact name, so a prefix cannot overwrite another preset. A confirmed
    // overwrite keeps the list's own spelling of the name.
    const int index = FindPreset(name, false);
    if (index >= 0) {
        m_pPresetBox->setCurrentIndex(index);
        if (!Ask(tr("Overwrite existing data?"))) return;
        name = m_pPresetBox->itemText(index);
    }
    ControlsToParams();
    // The list is refilled and the new name selected only when a new preset was added.
    if (g_pPresetList->Save(name.toStdString(), g_nCurStyleId, m_params,
                            Document() ? Document()->MessageSink() : nullptr) &&
        index < 0)
        FillPresets(name);
}

void CModelerDlg::OnPresetDelete() {
    const int index = ListedPreset();
    if (index < 0) return;
    if (!Ask(tr("Delete existing data?"))) return;
    // After a delete the list is refilled with no selection.
    if (g_pPresetList->Delete(m_pPresetBox->itemText(index).toStdString(),
                              Document() ? Document()->MessageSink() : nullptr))
        FillPresets(QString());
}

}  // namespace qv
