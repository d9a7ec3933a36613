/*
 * Turns sequencer link callbacks into main-frame notifications: the watcher registers as the
 * link's listener and, when the link offers a notify descriptor, pumps the link each time that
 * descriptor becomes readable.
 */
#include "editor/app/seq_watcher.h"

#include <QSocketNotifier>

#include "editor/app/main_frame.h"
#include "platform/seqproto.h"

namespace qv {

CSeqWatcher::CSeqWatcher(CSeqLink& link, CMainFrame& frame) : m_link(link), m_frame(frame) {
    m_link.SetListener(this);
    if (m_link.NotifyFd() < 0) return;
    m_pNotifier = new QSocketNotifier(m_link.NotifyFd(), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { m_link.Pump(); });
}

// Detaches first, so the link stops calling into this object once it is gone.
CSeqWatcher::~CSeqWatcher() { m_link.SetListener(nullptr); }

void CSeqWatcher::OnSeqPosition(long tick) { m_frame.OnSequencerNotify(seq::kNotifyPosition, tick); }

void CSeqWatcher::OnSeqEnd() { m_frame.OnSequencerNotify(seq::kNotifyEnd, 0); }

void CSeqWatcher::OnSeqDeviceError(int kind, int code, const std::string&) { m_frame.OnSequencerNotify(kind, code); }

void CSeqWatcher::OnSeqLost() { m_frame.OnSequencerLost(); }

}  // namespace qv
