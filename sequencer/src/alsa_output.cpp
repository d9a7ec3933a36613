// A port of the ALSA sequencer, reached from a port of our own.
#include <alsa/asoundlib.h>

#include <atomic>

#include "platform/midierrors.h"
#include "sequencer/outputs.h"

namespace qv::seq {

namespace {
// Sends raw MIDI bytes to one ALSA sequencer client and port through a port on a client of its
// own. Open must succeed before Send is called, and the destructor frees whatever Open managed to
// get.
class AlsaOutput : public IMidiOutput {
public:
    // Each handle stays null when its step in Open failed or never ran, so only what was really
    // allocated is freed here.
    ~AlsaOutput() override {
        if (m_enc) snd_midi_event_free(m_enc);
        if (m_seq) snd_seq_close(m_seq);
    }

    int Open(int client, int port) {
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
            // On failure the handle is reset to null, so the destructor does not try to close it.
            m_seq = nullptr;
            return kMidiErrOpenFailed;
        }
        snd_seq_set_client_name(m_seq, "qv21seq");
        // The port is made readable and subscribable, so that the connection made next can carry
        // its events to the target.
        m_port = snd_seq_create_simple_port(m_seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (m_port < 0) return kMidiErrOpenFailed;
        // A failed connection is reported as a missing device rather than as an open failure.
        if (snd_seq_connect_to(m_seq, m_port, client, port) < 0) return kMidiErrNoDevice;
        if (snd_midi_event_new(65536, &m_enc) < 0) {
            m_enc = nullptr;
            return kMidiErrOpenFailed;
        }
        snd_midi_event_no_status(m_enc, 1);
        return kMidiErrNone;
    }

    void Send(const uint8_t* msg, size_t n, int64_t) override {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // Resetting the encoder makes each call parse msg from a fresh state, so bytes left from
        // an earlier message cannot join this one.
        snd_midi_event_reset_encode(m_enc);
        // An incomplete or unparseable message is dropped without an error.
        if (snd_midi_event_encode(m_enc, msg, long(n), &ev) <= 0 || ev.type == SND_SEQ_EVENT_NONE) return;
        snd_seq_ev_set_source(&ev, m_port);
        // The event goes to every subscriber of the port and is delivered at once, not queued, so
        // the time argument is ignored.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        // A write failure is stored rather than returned; TakeError hands it over once and resets
        // it to zero.
        if (snd_seq_event_output_direct(m_seq, &ev) < 0) m_error = kMidiErrWriteFailed;
    }

    int TakeError() override { return m_error.exchange(0); }

private:
    snd_seq_t* m_seq = nullptr;
    snd_midi_event_t* m_enc = nullptr;
    int m_port = -1;
    std::atomic<int> m_error{0};
};
}  // namespace

std::unique_ptr<IMidiOutput> OpenAlsaOutput(int client, int port, int* error) {
    auto out = std::make_unique<AlsaOutput>();
    *error = out->Open(client, port);
    // *error is set on every path, and an output is returned only when Open succeeded.
    if (*error != kMidiErrNone) return nullptr;
    return out;
}

}  // namespace qv::seq
