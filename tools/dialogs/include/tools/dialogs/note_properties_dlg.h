#pragma once
// The Note Properties dialog: one note's time, pitch, duration and velocity as text.
#include <QDialog>
#include <functional>

#include "songmodel/event_record.h"

class QLineEdit;
class QSpinBox;

namespace qv {

class CQV130Doc;

class CNotePropertiesDlg : public QDialog {
    Q_OBJECT
public:
    // The caller sets m_pDoc and m_note before exec() and reads m_note back after OK.
    explicit CNotePropertiesDlg(QWidget* parent = nullptr);

    CQV130Doc* m_pDoc = nullptr;
    EventRecord m_note{};
    // Shows "Illegal value"; a message box unless replaced (tests record it).
    std::function<void(const QString&)> showMessage;

    // Fills the fields from m_note; exec() runs it first.
    void OnInitDialog();
    int exec() override;
    void accept() override;

    QLineEdit* TimeEdit() const { return m_pTime; }
    QLineEdit* PitchEdit() const { return m_pPitch; }
    QLineEdit* DurationEdit() const { return m_pDuration; }
    QSpinBox* VelocitySpin() const { return m_pVelocity; }

private:
    QLineEdit* m_pTime;
    QLineEdit* m_pPitch;
    QLineEdit* m_pDuration;
    QSpinBox* m_pVelocity;
};

}  // namespace qv
