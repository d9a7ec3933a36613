/*
 * Shows a picture splash at most once per run, as a frameless on-top window centred on the
 * parent's screen or the primary screen. It closes itself after kShowMs or at the first key or
 * mouse press anywhere in the application, which its application-wide event filter catches and
 * swallows. File globals hold whether the splash is enabled, whether it was already shown, and the
 * live window, which the destructor clears.
 */
#include "ui/dialogs/splash_window.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "ui/draw/art.h"

namespace qv {

namespace {
bool g_bShowSplash = true;
bool g_bShownOnce = false;
CSplashWindow* g_pSplashWindow = nullptr;
}  // namespace

void CSplashWindow::EnableSplash(bool show) { g_bShowSplash = show; }
CSplashWindow* CSplashWindow::Current() { return g_pSplashWindow; }

void CSplashWindow::ShowSplash(QWidget* parent) {
    if (!g_bShowSplash || g_pSplashWindow || g_bShownOnce) return;
    const QPixmap picture = SplashPicture();
    if (picture.isNull()) return;  // no picture, no splash; start-up goes on
    // Marked as shown only once a picture exists, so a null picture lets a later call try again.
    g_bShownOnce = true;
    g_pSplashWindow = new CSplashWindow(picture, parent);
    g_pSplashWindow->show();
    // repaint paints at once rather than waiting for the event loop, which start-up may keep busy.
    g_pSplashWindow->repaint();
}

CSplashWindow::CSplashWindow(const QPixmap& picture, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_picture(picture) {
    setObjectName("SplashWindow");
    // close then deletes the window, and the destructor clears the global.
    setAttribute(Qt::WA_DeleteOnClose);
    // Sized in device-independent pixels, so a high-DPI pixmap is not shown oversized.
    setFixedSize(m_picture.deviceIndependentSize().toSize());
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->geometry().center() - rect().center());
    qApp->installEventFilter(this);
    QTimer::singleShot(kShowMs, this, &CSplashWindow::HideSplash);
}

CSplashWindow::~CSplashWindow() {
    qApp->removeEventFilter(this);
    if (g_pSplashWindow == this) g_pSplashWindow = nullptr;
}

void CSplashWindow::HideSplash() {
    qApp->removeEventFilter(this);
    // The owner is repainted where the splash covered it.
    if (QWidget* owner = parentWidget()) owner->update();
    close();
}

void CSplashWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

// Installed on the whole application, so a press in any window reaches this filter.
bool CSplashWindow::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        HideSplash();
        return true;  // the press only closes the splash
    default: return false;
    }
}

}  // namespace qv
