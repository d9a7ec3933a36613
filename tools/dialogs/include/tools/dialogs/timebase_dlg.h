#pragma once
// The Timebase dialog: twelve timebases as radio buttons and the warning that there is no undo.
#include <QDialog>

class QRadioButton;

namespace qv {

class CTimebaseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTimebaseDlg(int timebase, QWidget* parent = nullptr);

    // The timebase shown on opening and, after OK, the one chosen.
    int m_nTimebase;

    void accept() override;

private:
    QRadioButton* m_pRadios[12] = {};
};

}  // namespace qv
