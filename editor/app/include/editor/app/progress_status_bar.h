#pragma once
// The status bar: the prompt pane, a progress bar over the second pane, and the cursor, song
// pointer and selection texts. It is the program's progress sink; the end of an operation is
// queued, so the bar empties only once the operation has returned to the event loop.
#include <QStatusBar>

#include "platform/progress.h"
#include "ui/progress_model.h"

class QLabel;
class QProgressBar;

namespace qv {

class CProgressStatusBar : public QStatusBar, public IProgress {
    Q_OBJECT
public:
    explicit CProgressStatusBar(QWidget* parent = nullptr);

    void Begin(long steps) override;
    void Step() override;
    void PostEnd() override;
    // The progress message: 0 begin with steps, 1 one step, 2 empty; others ignored.
    void OnProgress(int code, long long steps = 0);

    // Panes 2 to 4.
    void SetPaneTexts(const QString& cursor, const QString& songPtr, const QString& selection);

    QProgressBar* ProgressBar() const { return m_pProgress; }
    const ProgressModel& Model() const { return m_model; }
    QLabel* Pane(int index) const;

private:
    void ShowModel();
    static constexpr int kBarScale = 1 << 20;  // bar units when a range does not fit an int
    ProgressModel m_model;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_panes[3] = {};
};

}  // namespace qv
