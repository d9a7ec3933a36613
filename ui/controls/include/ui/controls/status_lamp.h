#pragma once
// The apply-state lamp of a tool dialog: green applied, yellow changed, red applying.
#include <QWidget>

namespace qv {

class CStatusLamp : public QWidget {
    Q_OBJECT
public:
    enum State { kApplied = 0, kChanged = 1, kApplying = 2 };
    explicit CStatusLamp(QWidget* parent = nullptr);

    // Repaints at once, so the new colour shows even while the caller is busy applying.
    void SetState(int state);
    int State() const { return m_nState; }
    static QColor ColorOf(int state);

    int m_nState = kApplied;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace qv
