#pragma once
// The splash picture shown while the program starts: it goes after 750 ms or at the first key or
// mouse press, and that key or press is not passed on to the window below.
#include <QWidget>
#include <QPixmap>
#include <QPointer>

namespace qv {

class CSplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 750;
    // Shows the splash once per run, over parent, unless it was disabled.
    static void ShowSplash(QWidget* parent);
    static void EnableSplash(bool show);
    static CSplashWindow* Current();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CSplashWindow(const QPixmap& picture, QWidget* parent);
    ~CSplashWindow() override;
    void HideSplash();

    QPixmap m_picture;
};

}  // namespace qv
