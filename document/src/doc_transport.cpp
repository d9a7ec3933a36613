// What the document itself needs of the transport: stopping and re-sending the song.
#include <cstdlib>

#include "document/doc.h"
#include "resources/strings.h"

namespace qv {

// Playing needs a sequencer object, that sequencer running, and a loaded song all at once; Play,
// Stop and the Play menu state all test this.
bool CQV130Doc::CanPlay() const { return m_pSeq && m_pSeq->IsRunning() && m_bSongPresent; }

void CQV130Doc::OnStop() {
    // Stopping when nothing plays does nothing, so OnRewind and OnFastForward can call this
    // unconditionally.
    if (!CanPlay() || !m_bPlaying) return;
    WaitCursorScope wait(m_pCursor);
    m_pSeq->SeqStop();
    m_bPlaying = false;
}

bool CQV130Doc::UploadSong() {
    if (!m_pSeq) return false;
    size_t size = 0;
    // The image is released with std::free below, and its length comes back through size; a null
    // image is reported as out of memory.
    uint8_t* image = m_song.BuildPlaybackImage(&size);
    if (!image) {
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    bool accepted = m_pSeq->SeqUploadImage(image, size, m_nUploadSysexState);
    std::free(image);
    if (!accepted) {
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    // A sysex state of 1 goes out with one accepted upload and is then reset to 0; other states
    // are kept. m_bResend is cleared only here, so a failed upload is tried again by the next Play
    // or resend.
    if (m_nUploadSysexState == 1) m_nUploadSysexState = 0;
    m_bResend = false;
    return true;
}

void CQV130Doc::SendSongToSequencer() {
    // Uploads only while playing and only after an edit marked the song stale; when stopped,
    // OnPlay does the upload itself.
    if (m_bPlaying && m_bResend && CanPlay()) UploadSong();
}

}  // namespace qv

namespace qv {

namespace {
constexpr int kTempoCount = 5;
}  // namespace

void CQV130Doc::OnPlay() {
    if (!CanPlay() || m_bPlaying) return;
    WaitCursorScope wait(m_pCursor);
    // With loop and a selection, playback starts at the selection start, e.g. pointer 2000 and
    // selection 480–960 start at 480.
    if (m_bLoop && HasSelection() && m_nSongPtr != m_nSelStart) SetSongPointer(m_nSelStart, 1, 1);
    if (m_bResend && !UploadSong()) return;  // not playing; the flag stays set for the next try
    if (m_bLoop && HasSelection()) m_pSeq->SeqSetPlayRange(m_nSelStart, m_nSelEnd);
    else m_pSeq->SeqSetPlayRange(0, SongEnd());
    // The loop flag goes over as 1 or 0, and playback starts at the current song pointer.
    m_pSeq->SeqPlay(m_bLoop ? 1 : 0, m_nSongPtr);
    m_bPlaying = true;
}

// The pointer and the loop flag need a song, not a sequencer: the Play that starts a new
// sequencer begins where the user put them.
void CQV130Doc::OnRewind() {
    if (!m_bSongPresent) return;
    OnStop();
    const long p = m_nSongPtr;
    if (p == 0) return;
    long to = 0;
    if (HasSelection()) {
        // Rewind stops at the nearest earlier mark: the selection end, then the selection start,
        // else 0, e.g. with selection 480–960, pointer 1500 goes to 960, 700 goes to 480 and 300
        // goes to 0.
        if (m_nSelEnd < p) to = m_nSelEnd;
        else if (m_nSelStart < p) to = m_nSelStart;
    }
    SetSongPointer(to, 1, 1);
}

void CQV130Doc::OnFastForward() {
    if (!m_bSongPresent) return;
    OnStop();
    const long p = m_nSongPtr, end = SongEnd();
    if (p >= end) return;
    long to = end;
    if (HasSelection()) {
        if (m_nSelStart > p) to = m_nSelStart;
        else if (m_nSelEnd > p) to = m_nSelEnd;
    }
    SetSongPointer(to, 1, 1);
}

void CQV130Doc::OnLoop() {
    if (m_bSongPresent && !m_bPlaying) m_bLoop = !m_bLoop;
}

void CQV130Doc::OnDeviceReset() {
    if (!m_pSeq || !m_pSeq->IsRunning()) return;
    WaitCursorScope wait(m_pCursor);
    m_pSeq->SeqResetDevice();
}

void CQV130Doc::OnTempo(int id) {
    const int index = id - kCmdTempo05;
    // Tempo command ids run consecutively from kCmdTempo05; an id outside the five, or the tempo
    // already set, is ignored. The index is stored even when the sequencer is not running.
    if (index < 0 || index >= kTempoCount || index == m_nTempoIndex) return;
    m_nTempoIndex = index;
    if (m_pSeq && m_pSeq->IsRunning()) m_pSeq->SeqSetTempoFactor(index);
}

bool CQV130Doc::OnUpdatePlay(bool* checked) const {
    if (checked) *checked = m_bPlaying;
    return CanPlay();
}

bool CQV130Doc::OnUpdateStop(bool* checked) const {
    // Stop shows checked whenever nothing plays and is enabled whenever a song is loaded.
    if (checked) *checked = !m_bPlaying;
    return m_bSongPresent;
}

bool CQV130Doc::OnUpdateRewind() const { return m_bSongPresent && m_nSongPtr != 0; }

bool CQV130Doc::OnUpdateFastForward() const { return m_bSongPresent && m_nSongPtr < SongEnd(); }

bool CQV130Doc::OnUpdateLoop(bool* checked) const {
    if (checked) *checked = m_bLoop;
    return m_bSongPresent && !m_bPlaying;
}

bool CQV130Doc::OnUpdateDeviceReset() const { return m_pSeq && m_pSeq->IsRunning(); }

bool CQV130Doc::OnUpdateTempo(int id, bool* checked) const {
    if (checked) *checked = id - kCmdTempo05 == m_nTempoIndex;
    return true;
}

}  // namespace qv
