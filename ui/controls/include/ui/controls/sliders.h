#pragma once
// Horizontal sliders with an embedded thumb: CPercentSlider (0..200, labelled 0, 100, 200) and
// CVelocitySlider (1..127 with a mark line that Home returns to). scrollEnded is emitted after
// every change the user makes; the value is read with pos().
#include <QWidget>
#include <climits>

#include "ui/controls/slider_thumb.h"

namespace qv {

class CSliderBase : public QWidget {
    Q_OBJECT
public:
    explicit CSliderBase(QWidget* parent, int thumbId);
    int pos() const { return m_thumb.m_nPos; }
    int home() const { return m_thumb.m_nHome; }
    CSliderThumb m_thumb;

signals:
    void scrollEnded();

protected:
    void PaintGroove(QPainter& p);
    void PlaceThumb(int x);
    void paintEvent(QPaintEvent*) override;
    virtual void PaintExtras(QPainter&) {}
    virtual void OnThumbMoved(int value) = 0;
};

class CPercentSlider : public CSliderBase {
    Q_OBJECT
public:
    explicit CPercentSlider(QWidget* parent = nullptr);
    void SetRange(int min, int max);
    void SetPos(int value);
    // Tall enough for the labels above the groove, whole in their font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void PaintExtras(QPainter& p) override;
    void OnThumbMoved(int value) override { SetPos(value); }
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QFont m_labelFont;
};

class CVelocitySlider : public CSliderBase {
    Q_OBJECT
public:
    static constexpr int kKeepMark = INT_MAX;
    explicit CVelocitySlider(QWidget* parent = nullptr);
    void SetPos(int value, int mark = kKeepMark, bool redraw = false);

protected:
    void PaintExtras(QPainter& p) override;
    void OnThumbMoved(int value) override { SetPos(value, kKeepMark, false); }
    void resizeEvent(QResizeEvent*) override;
};

}  // namespace qv
