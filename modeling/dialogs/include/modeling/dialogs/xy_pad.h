#pragma once
// A parameter pad: a square field whose draggable thumb shows two Modeler rows at once, one on
// each axis. It tells its dialog through thumbMoved (pad index, kPadX / kPadY flags).
#include <QWidget>

#include "modeling/pad_model.h"

namespace qv {

class CXYPad;

class CXYThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 21;
    explicit CXYThumb(CXYPad* pad);
    bool Dragging() const { return m_bDragging; }
    // Starts a drag where the thumb is: focus, cursor on its centre, mouse grabbed.
    void BeginDrag();
    void EndDrag();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    CXYPad* m_pPad;
    bool m_bDragging = false;
    QPoint m_ptAnchor;  // screen point the cursor is kept on while dragging
};

class CXYPad : public QWidget {
    Q_OBJECT
public:
    CXYPad(int padIndex, QWidget* parent);

    // Rows, enabled states and values of both axes.
    void SetAxes(const PadAxes& axes);
    const PadAxes& Axes() const { return m_axes; }
    // Places the thumb from the two values.
    void UpdateThumb();
    CXYThumb* Thumb() { return &m_thumb; }
    int PadIndex() const { return m_nPadIndex; }
    const PadGeometry& Geometry() const { return m_geometry; }

    // The thumb's drag or key changed the values by the pad's rule.
    void Change(int flags);
    PadAxes& MutableAxes() { return m_axes; }

signals:
    void thumbMoved(int pad, int flags);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent*) override;

private:
    int m_nPadIndex;
    PadAxes m_axes;
    PadGeometry m_geometry;
    CXYThumb m_thumb;
};

}  // namespace qv
