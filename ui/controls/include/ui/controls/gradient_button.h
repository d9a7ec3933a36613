#pragma once
// A push button that keeps its own checked (toggle mode) or pressed (push mode) state and paints a
// bevel with a gradient face from three painters.
#include <QString>
#include <QWidget>

namespace qv {

class CGradientPainter;

class CGradientButton : public QWidget {
    Q_OBJECT
public:
    enum ButtonMode { kToggle = 0, kPush = 1 };
    explicit CGradientButton(QWidget* parent = nullptr);

    // Mode and the three face painters (the third may be null); the painters are not owned.
    void Setup(int mode, CGradientPainter* p0, CGradientPainter* p1, CGradientPainter* p2 = nullptr);

    bool isChecked() const { return m_bChecked; }
    void setChecked(bool checked);
    bool isDown() const { return m_nMode == kToggle ? m_bChecked : m_bPressed; }
    // A press and release in one: flips the toggle state and reports the click.
    void click();

    void setText(const QString& text);
    QString text() const { return m_strText; }

    // Paints a gradient button face; dialogs with their own variants call it too.
    static void DrawFace(QPainter& p, const QRect& itemRect, bool down, bool enabled,
                         const CGradientPainter* face, const QString& text);
    // The painter that fills the face in the current state (may be null).
    const CGradientPainter* FacePainter() const;

    int m_nMode = kToggle;
    int m_nFaceIndex = 0;
    bool m_bChecked = false;
    bool m_bPressed = false;
    CGradientPainter* m_pPainters[3] = {nullptr, nullptr, nullptr};

signals:
    // The button was released over itself after a press (the dialog's click notification).
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void Press();
    bool m_bTracking = false;  // a press is held that may still end in a click
    QString m_strText;
};

}  // namespace qv
