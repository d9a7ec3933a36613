/*
 * Lets the user pick a MIDI output device and its settings, starting from a MidiDeviceChoice copy
 * that is written only when OK is accepted. The constructor lists the mapper and then each device,
 * fills three combo boxes with name-list files of one extension each from folder, and adds two
 * millisecond fields. accept validates both fields through TakeMs first and leaves the dialog open
 * if either fails; only then does it copy every control into m_choice.
 */
#include "ui/dialogs/midi_device_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/mididevices.h"
#include "ui/controls/spin_edit.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/help_map.h"
#include "ui/settings_store.h"

namespace qv {

CMidiDeviceDlg::CMidiDeviceDlg(const MidiDeviceChoice& start, const std::vector<std::string>& devices,
                               const std::string& folder, QWidget* parent)
    : QDialog(parent), m_choice(start) {
    setWindowTitle(tr("MIDI Device"));
    setObjectName("MidiDeviceDialog");
    m_pDevices = new QListWidget(this);
    m_pDevices->setObjectName("Devices");
    // Each item keeps its device index in UserRole, the mapper using kMidiMapper and device i
    // using i; the item matching the starting device becomes current, and with no match no row is
    // current.
    auto add = [this](const QString& name, int index) {
        auto* item = new QListWidgetItem(name, m_pDevices);
        item->setData(Qt::UserRole, index);
        if (index == m_choice.device) m_pDevices->setCurrentItem(item);
    };
    add(QString::fromUtf8(kMidiMapperName), kMidiMapper);
    for (size_t i = 0; i < devices.size(); ++i) add(QString::fromStdString(devices[i]), int(i));

    // The reset flag is stored as an int, so any nonzero start value shows as checked.
    m_pReset = new QCheckBox(tr("Device short reset"), this);
    m_pReset->setObjectName("ShortReset");
    m_pReset->setChecked(start.reset != 0);
    m_pPatches = ListCombo("Patches", folder, ".prg", start.patches);
    m_pCtrls = ListCombo("Controllers", folder, ".ctl", start.ctrls);
    m_pDrums = ListCombo("Drums", folder, ".drm", start.drums);
    auto* react = new CSpinEdit(0, kMaxSysExMs, start.sysexReact, this);
    react->setObjectName("SysExReactSpin");
    m_pReact = react->Edit();
    m_pReact->setObjectName("SysExReact");
    auto* delay = new CSpinEdit(0, kMaxSysExMs, start.sysexDelay, this);
    delay->setObjectName("SysExDelaySpin");
    m_pDelay = delay->Edit();
    m_pDelay->setObjectName("SysExDelay");

    auto* form = new QFormLayout;
    form->addRow(tr("Patches"), m_pPatches);
    form->addRow(tr("Controllers"), m_pCtrls);
    form->addRow(tr("Drums"), m_pDrums);
    form->addRow(tr("SysEx Reaction (ms)"), react);
    form->addRow(tr("SysEx Delay (ms)"), delay);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pDevices);
    layout->addWidget(m_pReset);
    layout->addLayout(form);
    layout->addWidget(OkCancelHelp(this, kDlgMidiDevice));
}

// Builds one combo of name-list files found in folder with the given extension.
QComboBox* CMidiDeviceDlg::ListCombo(const char* name, const std::string& folder, const char* ext,
                                     const std::string& current) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(name);
    const std::vector<std::string> files = ListNameListFiles(folder, ext);
    for (const std::string& f : files) combo->addItem(QString::fromStdString(f));
    // The current entry is whatever index FindNoCase gives for current; an index of -1 leaves the
    // combo blank, and accept then keeps the old name.
    combo->setCurrentIndex(FindNoCase(files, current));
    return combo;
}

// Trims and parses the field and requires 0 to kMaxSysExMs, so " 250 " gives 250 when that is
// within the limit. On failure it warns, focuses and selects the field, and leaves out unchanged.
bool CMidiDeviceDlg::TakeMs(QLineEdit* field, int& out) {
    int v = 0;
    if (!ParseSettingsInt(field->text().trimmed().toStdString(), v) || v < 0 || v > kMaxSysExMs) {
        QMessageBox::warning(this, QStringLiteral("QV"), tr("Enter an integer between 0 and %1.").arg(kMaxSysExMs));
        field->setFocus();
        field->selectAll();
        return false;
    }
    out = v;
    return true;
}

void CMidiDeviceDlg::accept() {
    int react = 0, delay = 0;
    // Short-circuit order checks the reaction field first, so only one warning appears even when
    // both fields are bad.
    if (!TakeMs(m_pReact, react) || !TakeMs(m_pDelay, delay)) return;
    QListWidgetItem* item = m_pDevices->currentItem();
    // With no current row the device falls back to the mapper.
    m_choice.device = item ? item->data(Qt::UserRole).toInt() : kMidiMapper;
    m_choice.reset = m_pReset->isChecked() ? 1 : 0;
    // A blank combo keeps the previous file name instead of storing an empty one.
    if (m_pPatches->currentIndex() >= 0) m_choice.patches = m_pPatches->currentText().toStdString();
    if (m_pCtrls->currentIndex() >= 0) m_choice.ctrls = m_pCtrls->currentText().toStdString();
    if (m_pDrums->currentIndex() >= 0) m_choice.drums = m_pDrums->currentText().toStdString();
    m_choice.sysexReact = react;
    m_choice.sysexDelay = delay;
    // Only reached after every value is copied, so a cancelled dialog leaves m_choice as started.
    QDialog::accept();
}

}  // namespace qv
