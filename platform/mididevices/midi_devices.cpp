/*
 * Builds the output device list from ALSA sequencer ports and a JACK entry, and probes for the
 * sequencer device, a JACK server and a General MIDI sound font. MidiOutputDevices adds the ALSA
 * ports first and the JACK entry last, so ALSA ports get the low indices.
 */
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>

#include "platform/mididevices.h"

namespace qv {

namespace {
// Swallows JACK's error and info texts, so probing for a server prints nothing when none runs.
void Quiet(const char*) {}

void AddAlsaPorts(std::vector<MidiDeviceInfo>& out) {
    if (!HaveAlsaSequencer()) return;
    snd_seq_t* seq = nullptr;
    // An open failure adds no ALSA ports; the list stays as it was.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return;
    int self = snd_seq_client_id(seq);
    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    // Client -1 makes the first query return the first client.
    snd_seq_client_info_set_client(cinfo, -1);
    while (snd_seq_query_next_client(seq, cinfo) >= 0) {
        int client = snd_seq_client_info_get_client(cinfo);
        // Skips the system client and this probing client itself.
        if (client == SND_SEQ_CLIENT_SYSTEM || client == self) continue;
        snd_seq_port_info_set_client(pinfo, client);
        snd_seq_port_info_set_port(pinfo, -1);
        while (snd_seq_query_next_port(seq, pinfo) >= 0) {
            unsigned caps = snd_seq_port_info_get_capability(pinfo);
            const unsigned want = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            // Keeps only ports that accept writes and write subscriptions, and drops those marked
            // not to be exported.
            if ((caps & want) != want || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
            if (!(snd_seq_port_info_get_type(pinfo) & SND_SEQ_PORT_TYPE_MIDI_GENERIC)) continue;
            MidiDeviceInfo d;
            d.kind = MidiDeviceKind::AlsaPort;
            d.alsaClient = client;
            d.alsaPort = snd_seq_port_info_get_port(pinfo);
            d.name = snd_seq_port_info_get_name(pinfo);
            out.push_back(std::move(d));
        }
    }
    snd_seq_close(seq);
}
}  // namespace

bool HaveAlsaSequencer() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

bool JackServerRunning() {
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status;
    // JackNoStartServer keeps the probe from starting a server; the client is closed at once.
    jack_client_t* c = jack_client_open("qvprobe", JackNoStartServer, &status);
    if (!c) return false;
    jack_client_close(c);
    return true;
}

std::vector<MidiDeviceInfo> MidiOutputDevices() {
    std::vector<MidiDeviceInfo> out;
    AddAlsaPorts(out);
    // Appended after every ALSA port, so its index equals the number of ALSA ports.
    if (JackServerRunning()) out.push_back({"JACK MIDI", MidiDeviceKind::Jack});
    return out;
}

std::string DefaultSoundFont() {
    // The two paths are tried in order; the first readable one wins.
    for (const char* p : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
        if (access(p, R_OK) == 0) return p;
    return {};
}

}  // namespace qv
