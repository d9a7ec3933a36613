#pragma once
// The editor's side of the link to the sequencer program. Every operation does nothing when no
// sequencer is running (IsRunning false), so the editor works unchanged without playback.
#include <cstddef>
#include <cstdint>

namespace qv {

class ISequencerLink {
public:
    virtual ~ISequencerLink() = default;

    // A sequencer was found and is listening.
    virtual bool IsRunning() const = 0;

    virtual void SeqSetDevice(int resetOption, int deviceIndex) = 0;
    virtual void SeqSetSysExReact(int milliseconds) = 0;
    virtual void SeqSetSysExDelay(int milliseconds) = 0;
    // index 0..4: x0.5, x0.75, x1.0, x1.5, x2.0.
    virtual void SeqSetTempoFactor(int index) = 0;
    // The song's division (ticks per quarter note), exactly.
    virtual void SeqSetTimebase(int division) = 0;
    virtual void SeqSetPlayRange(long startTick, long endTick) = 0;
    virtual void SeqPlay(int loop, long startTick) = 0;
    // Waits until the sequencer has stopped.
    virtual void SeqStop() = 0;
    virtual void SeqNoteOn(int channel, int key, int velocity) = 0;
    virtual void SeqFlushNotes() = 0;
    // Waits until the device was reset.
    virtual void SeqResetDevice() = 0;

    // Hands over the playback image (records, then the SysEx block); the sequencer keeps its own
    // copy. True when the sequencer accepted the song.
    virtual bool SeqUploadImage(const uint8_t* image, size_t size, int sysexState) = 0;
};

}  // namespace qv
