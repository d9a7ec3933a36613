#pragma once
// The tempo-factor selector at the end of the Playback toolbar: a caption showing the factor over
// five small buttons, x0.5 on the left to x2.0 on the right.
#include <QWidget>
#include <functional>

namespace qv {

class CTempoFactorCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTempoFactorCtrl(QWidget* parent = nullptr);
    int TempoIndex() const { return m_nIndex; }
    // Shows the index (0..4; others are ignored) without sending anything.
    void SetTempoIndex(int index);
    QString ToolTipText() const;
    // Receives the tempo command id a click chose; queued by the frame like a menu choice.
    std::function<void(int commandId)> postCommand;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    QSize sizeHint() const override;

private:
    int m_nIndex = 2;
};

}  // namespace qv
