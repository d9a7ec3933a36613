#pragma once
// A narrow column of four zones (fast up, up, down, fast down) that steps a knob's value once per
// press and again every 200 ms while the button is held.
#include <QBasicTimer>
#include <QColor>
#include <QRect>
#include <QWidget>

namespace qv {

class CStepperCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 200;
    static constexpr int kMinHeight = 4;  // one row per zone at least

    explicit CStepperCtrl(QWidget* parent = nullptr, int index = 0);
    ~CStepperCtrl() override;

    int m_nIndex = 0;
    bool m_bPressed = false;
    int m_nZone = -1;

    // Zone of row y: 0..3, or 4 for the rows below the fourth zone of a height that is not a
    // multiple of 4. Never divides by a zone height of 0.
    static int ZoneAt(int y, int height);
    static QRect ZoneRect(int zone, QSize size);
    // The repeat timer, so a test can deliver its ticks without waiting for them.
    int RepeatTimerId() const { return m_repeat.timerId(); }

signals:
    void stepped(int index, int zone);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void EndPress();
    QBasicTimer m_repeat;
};

// The arrows of a zone, single pixels around the centre of its rectangle.
void DrawArrowGlyph(QPainter& p, const QRect& zone, int which, const QColor& color);

}  // namespace qv
