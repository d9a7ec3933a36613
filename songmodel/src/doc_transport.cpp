// What the document itself needs of the transport: stopping and re-sending the song.
#include <cstdlib>

#include "resources/strings.h"
#include "songmodel/doc.h"

namespace qv {

// Playing needs all three: a sequencer object, that sequencer running, and a song present. Both
// OnStop and SendSongToSequencer check this first.
bool CQV130Doc::CanPlay() const { return m_pSeq && m_pSeq->IsRunning() && m_bSongPresent; }

void CQV130Doc::OnStop() {
    // Stopping when nothing plays, or when play is impossible, does nothing, so SeqStop is only
    // sent to a running sequence.
    if (!CanPlay() || !m_bPlaying) return;
    WaitCursorScope wait(m_pCursor);
    m_pSeq->SeqStop();
    m_bPlaying = false;
}

bool CQV130Doc::UploadSong() {
    if (!m_pSeq) return false;
    size_t size = 0;
    uint8_t* image = m_song.BuildPlaybackImage(&size);
    if (!image) {
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    // The image buffer is freed right after this call whether or not the sequencer accepted it.
    bool accepted = m_pSeq->SeqUploadImage(image, size, m_nUploadSysexState);
    std::free(image);
    if (!accepted) {
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    // A state of 1 lasts for one accepted upload and then drops to 0; any other value is passed
    // unchanged to every upload.
    if (m_nUploadSysexState == 1) m_nUploadSysexState = 0;
    m_bResend = false;
    return true;
}

void CQV130Doc::SendSongToSequencer() {
    // A failed upload leaves m_bResend set, so the next call tries again; a successful one clears
    // it.
    if (m_bPlaying && m_bResend && CanPlay()) UploadSong();
}

}  // namespace qv
