#pragma once
// Brings the sequencer's reports onto the GUI thread: the link's notification fd is watched by
// the event loop, and each report is handed to the main frame as the sequencer's notification.
#include <QObject>

#include "sequencer/seq_link.h"

class QSocketNotifier;

namespace qv {

class CMainFrame;

class CSeqWatcher : public QObject, private ISeqNotifyListener {
    Q_OBJECT
public:
    CSeqWatcher(CSeqLink& link, CMainFrame& frame);
    ~CSeqWatcher() override;

private:
    void OnSeqPosition(long tick) override;
    void OnSeqEnd() override;
    void OnSeqDeviceError(int kind, int code, const std::string& text) override;
    void OnSeqLost() override;

    CSeqLink& m_link;
    CMainFrame& m_frame;
    QSocketNotifier* m_pNotifier = nullptr;
};

}  // namespace qv
