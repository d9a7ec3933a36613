#pragma once
// A knob the user drags up and down. It only reports the mouse to its dialog, which turns the
// vertical movement into a value and moves the knob along its scale.
#include <QColor>
#include <QWidget>

namespace qv {

class CKnobButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 24;

    explicit CKnobButton(QWidget* parent = nullptr, int index = 0);
    ~CKnobButton() override;

    int m_nIndex = 0;
    bool m_bCaptured = false;

    // Colour of the slot across the knob (the dialog's min, mid, max or Dist. colour).
    void SetSlotColor(const QColor& c);
    QColor SlotColor() const;  // as drawn: grey when disabled

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // Both carry the cursor's screen y, not a point inside the knob, which moves under it.
    void knobDown(int index, int screenY);
    void knobDrag(int index, int screenY);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QColor m_slot{0, 0, 0};
};

}  // namespace qv
