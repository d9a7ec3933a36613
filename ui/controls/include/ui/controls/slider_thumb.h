#pragma once
// The 24 x 12 thumb inside a percent or velocity slider. It carries the slider's range, value and
// home value; a drag or a key reports each change with thumbMoved and then scrollEnded.
#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace qv {

class CSliderThumb : public QWidget {
    Q_OBJECT
public:
    enum Face { kNormal = 0, kFocused = 1, kDisabled = 2 };
    explicit CSliderThumb(QWidget* parent = nullptr);

    // Takes the focus, puts the cursor on the thumb's centre and follows the mouse.
    void BeginDrag();
    void EndDrag();
    // Which face is shown now.
    int CurrentFace() const;
    // Our own drawn faces, used when the owner stored none.
    static QPixmap DefaultFace(int face);

    QPixmap m_hBitmaps[3];
    QPoint m_ptAnchor;
    bool m_bDragging = false;
    int m_nMin = 0;
    int m_nMax = 200;
    int m_nPos = 1000;   // outside every range, so the first SetPos always moves the thumb
    int m_nHome = 1001;

signals:
    void thumbMoved(int value);
    void scrollEnded();

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void MoveTo(int value);
    QPoint AnchorOnScreen() const;
};

}  // namespace qv
