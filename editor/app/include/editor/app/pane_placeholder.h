#pragma once
// A pane of the main window until its own view is built: it answers the document's view calls
// and tells the frame that something changed.
#include <QFrame>
#include <functional>

#include "document/doc_view.h"

namespace qv {

class CPanePlaceholder : public QFrame, public IDocView {
    Q_OBJECT
public:
    CPanePlaceholder(int viewIndex, const QString& title, QWidget* parent = nullptr);
    int ViewIndex() const { return m_nViewIndex; }
    // Called whenever the document changed what the pane would show.
    std::function<void()> changed;
    int initialUpdates = 0;

    void InvalidateAll() override;
    void InitialUpdate() override;
    void InvalidateRange(int, int) override { Changed(); }
    void InvalidateTrack(int, int, int) override { Changed(); }
    void InvalidateCell(int, int) override { Changed(); }
    void SetPlayPosition(int, int) override { Changed(); }
    void UpdateSelection(int, int) override { Changed(); }
    int CurrentTrack() const override { return m_nTrack; }
    void SetCurrentTrack(int track) override { m_nTrack = track; Changed(); }
    int EditMode() const override { return m_nEditMode; }
    void SetEditMode(int mode) override { m_nEditMode = mode; }
    void UpdateNow() override { repaint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Changed();
    int m_nViewIndex;
    QString m_title;
    int m_nTrack = -1;
    int m_nEditMode = 0;
};

}  // namespace qv
