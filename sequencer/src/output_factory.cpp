/*
 * Chooses and opens the MIDI output for a device index. A recording path takes precedence over
 * everything else, and kMidiMapper selects the software synthesizer with the given or default
 * sound font. Any other non-negative index names an entry in the current list of output devices,
 * which is opened as an ALSA port or as JACK. *error is set on every return.
 */
#include "sequencer/output_factory.h"

#include "platform/midierrors.h"
#include "platform/mididevices.h"
#include "sequencer/outputs.h"
#include "sequencer/recording_output.h"

namespace qv::seq {

std::unique_ptr<IMidiOutput> OpenOutput(int device, const OutputOptions& opt, std::function<int64_t()> clock,
                                        int* error) {
    *error = kMidiErrNone;
    if (!opt.recordPath.empty()) {
        auto rec = std::make_unique<RecordingOutput>(std::move(clock), opt.recordPath);
        if (rec->Opened()) return rec;
        *error = kMidiErrOpenFailed;
        return nullptr;
    }
    if (device == kMidiMapper) {
        std::string font = opt.soundFont.empty() ? DefaultSoundFont() : opt.soundFont;
        return OpenSynthOutput(font, opt.wavPath, error);
    }
    if (device < 0) {
        *error = kMidiErrNoDevice;
        return nullptr;
    }
    // Lost JACK clients are closed before any new JACK client can be opened here.
    CloseLostJackClients();
    auto devices = MidiOutputDevices();
    // With three non-JACK devices listed, index 3 gives kMidiErrNoServer; if the last of those
    // three is JACK, index 3 gives kMidiErrNoDevice.
    if (size_t(device) >= devices.size()) {
        // JACK comes last in the list: the index just past it is JACK MIDI while its server is down.
        const bool jackListed = !devices.empty() && devices.back().kind == MidiDeviceKind::Jack;
        *error = size_t(device) == devices.size() && !jackListed ? kMidiErrNoServer : kMidiErrNoDevice;
        return nullptr;
    }
    const auto& d = devices[size_t(device)];
    if (d.kind == MidiDeviceKind::AlsaPort) return OpenAlsaOutput(d.alsaClient, d.alsaPort, error);
    // Any listed kind other than an ALSA port is opened as JACK.
    return OpenJackOutput(error);
}

}  // namespace qv::seq
