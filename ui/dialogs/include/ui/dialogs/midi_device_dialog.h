#pragma once
// "MIDI Device": the output device, the short-reset option, the SysEx timing and the three
// name-list files of the program folder.
#include <QDialog>
#include <string>
#include <vector>

#include "ui/midi_device_options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace qv {

class CMidiDeviceDlg : public QDialog {
    Q_OBJECT
public:
    // devices: the names of the outputs 0, 1, ... after the built-in synthesizer; folder: where
    // the name lists are looked for.
    CMidiDeviceDlg(const MidiDeviceChoice& start, const std::vector<std::string>& devices, const std::string& folder,
                   QWidget* parent = nullptr);

    MidiDeviceChoice Choice() const { return m_choice; }
    void accept() override;

private:
    QComboBox* ListCombo(const char* name, const std::string& folder, const char* ext, const std::string& current);
    bool TakeMs(QLineEdit* field, int& out);

    MidiDeviceChoice m_choice;
    QListWidget* m_pDevices = nullptr;
    QCheckBox* m_pReset = nullptr;
    QComboBox* m_pPatches = nullptr;
    QComboBox* m_pCtrls = nullptr;
    QComboBox* m_pDrums = nullptr;
    QLineEdit* m_pReact = nullptr;
    QLineEdit* m_pDelay = nullptr;
};

}  // namespace qv
