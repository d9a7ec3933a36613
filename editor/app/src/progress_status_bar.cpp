/*
 * A status bar that holds a progress bar and three permanent text panes. Progress arrives as
 * begin, step and end codes, which update a ProgressModel. ShowModel then copies the model onto
 * the bar and repaints it at once. PostEnd queues the end code on the event loop instead of
 * handling it inside the caller.
 */
#include "editor/app/progress_status_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <climits>

#include "resources/strings.h"
#include "resources/ui_strings.h"

namespace qv {

CProgressStatusBar::CProgressStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName("StatusBar");
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("Progress");
    m_pProgress->setTextVisible(false);
    // Idle state before any operation: the range is 0 to 10 and the value 0, so the bar shows
    // empty.
    m_pProgress->setRange(0, 10);
    m_pProgress->setValue(0);
    const QFontMetrics fm(font());
    // The bar is as wide as the progress indicator string would be in the bar's font, and two
    // pixels taller above and below than a text line.
    m_pProgress->setFixedWidth(fm.horizontalAdvance(LoadString(IDS_INDICATOR_PROGRESS)));
    m_pProgress->setMaximumHeight(fm.height() + 4);
    addPermanentWidget(m_pProgress);
    const int sizing[3] = {IDS_INDICATOR_CURSOR, IDS_INDICATOR_POSITION, IDS_INDICATOR_SELECTION};
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new QLabel(this);
        // Named Pane2 to Pane4 to match the indexes Pane() accepts.
        m_panes[i]->setObjectName(QStringLiteral("Pane%1").arg(i + 2));
        m_panes[i]->setMinimumWidth(fm.horizontalAdvance(LoadString(sizing[i])) + 8);
        m_panes[i]->setFrameShape(QFrame::Panel);
        m_panes[i]->setFrameShadow(QFrame::Sunken);
        addPermanentWidget(m_panes[i]);
    }
}

// Indexes 2 to 4 map to m_panes 0 to 2, so Pane(3) is the position pane; any other index gives
// nullptr.
QLabel* CProgressStatusBar::Pane(int index) const { return index >= 2 && index <= 4 ? m_panes[index - 2] : nullptr; }

void CProgressStatusBar::SetPaneTexts(const QString& cursor, const QString& songPtr, const QString& selection) {
    const QString texts[3] = {cursor, songPtr, selection};
    for (int i = 0; i < 3; ++i)
        if (m_panes[i]->text() != texts[i]) m_panes[i]->setText(texts[i]);
}

void CProgressStatusBar::ShowModel() {
    // QProgressBar takes int limits. Ranges that fit are shown as they are; larger ones are scaled
    // down to 0..kBarScale by the model.
    if (m_model.Range() <= INT_MAX) {
        m_pProgress->setRange(0, int(m_model.Range()));
        m_pProgress->setValue(int(m_model.Position()));
    } else {
        m_pProgress->setRange(0, kBarScale);
        m_pProgress->setValue(m_model.Scaled(kBarScale));
    }
    // The operation runs on this thread; paint now or the bar would move only afterwards.
    m_pProgress->repaint();
}

void CProgressStatusBar::OnProgress(int code, long long steps) {
    // Codes outside the begin to end range are ignored and never reach the model.
    if (code < ProgressModel::kBegin || code > ProgressModel::kEnd) return;
    m_model.OnProgress(code, steps);
    ShowModel();
}

void CProgressStatusBar::Begin(long steps) { OnProgress(ProgressModel::kBegin, steps); }
void CProgressStatusBar::Step() { OnProgress(ProgressModel::kStep); }
void CProgressStatusBar::PostEnd() {
    // Runs after the caller returns to the event loop. Because this object is the context, Qt
    // drops the call if the bar has been destroyed by then.
    QMetaObject::invokeMethod(this, [this] { OnProgress(ProgressModel::kEnd); }, Qt::QueuedConnection);
}

}  // namespace qv
