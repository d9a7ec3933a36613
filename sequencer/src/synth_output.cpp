// The built-in synthesizer: FluidSynth with a General MIDI sound font. Rendering to a file is done
// off the player thread, by the stamps, so the player never waits on the disk.
#include <fluidsynth.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "sequencer/event_writer.h"

#include "platform/midierrors.h"
#include "sequencer/outputs.h"

namespace qv::seq {

namespace {
constexpr int kSampleRate = 44100;
constexpr int64_t kTailUs = 500'000;  // release tail rendered after the last event

void QuietLog(int, const char*, void*) {}

void Put16(FILE* f, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void Put32(FILE* f, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// Plays MIDI through the FluidSynth audio driver, or, when Open is given a WAV path, queues
// messages to an EventWriter whose callback renders them at their stamps into 16-bit stereo PCM.
class SynthOutput : public IMidiOutput {
public:
    // The driver and the writer go before the tail is rendered, since both use m_synth and the
    // writer's callback writes m_wav. The header written at open is then rewritten with the final
    // size.
    ~SynthOutput() override {
        if (m_driver) delete_fluid_audio_driver(m_driver);
        m_writer.reset();
        if (m_wav) {
            if (m_haveBase) RenderUntil(m_lastStamp + kTailUs);
            WriteWavHeader();
            std::fclose(m_wav);
        }
        if (m_synth) delete_fluid_synth(m_synth);
        if (m_settings) delete_fluid_settings(m_settings);
    }

    int Open(const std::string& soundFont, const std::string& wavPath) {
        // Warnings of the library would only clutter the editor's terminal.
        fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
        fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
        fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
        // The sound font is checked for read access before any library object is made.
        if (soundFont.empty() || access(soundFont.c_str(), R_OK) != 0) return kMidiErrNoSoundFont;
        m_settings = new_fluid_settings();
        if (!m_settings) return kMidiErrOpenFailed;
        fluid_settings_setnum(m_settings, "synth.sample-rate", kSampleRate);
        fluid_settings_setstr(m_settings, "synth.midi-bank-select", "gm");
        m_synth = new_fluid_synth(m_settings);
        if (!m_synth) return kMidiErrOpenFailed;
        if (fluid_synth_sfload(m_synth, soundFont.c_str(), 1) == FLUID_FAILED) return kMidiErrNoSoundFont;
        // With a WAV path no audio driver is opened: a header with zero data is written now and
        // completed by the destructor.
        if (!wavPath.empty()) {
            m_wav = std::fopen(wavPath.c_str(), "wb");
            if (!m_wav) return kMidiErrOpenFailed;
            WriteWavHeader();
            m_writer = std::make_unique<EventWriter>(
                1u << 20, [this](int64_t due, int64_t, const uint8_t* msg, size_t n) { Render(msg, n, due); },
                [] {});
            return kMidiErrNone;
        }
        m_driver = new_fluid_audio_driver(m_settings, m_synth);
        return m_driver ? kMidiErrNone : kMidiErrNoAudio;
    }

    void Send(const uint8_t* msg, size_t n, int64_t timeUs) override {
        // Live output applies the message at once and ignores timeUs. A file render queues it with
        // a sent stamp of 0 and records a failed Put as a write error.
        if (n == 0) return;
        if (!m_writer) {
            Apply(msg, n);
            return;
        }
        if (!m_writer->Put(timeUs, 0, msg, n)) m_error = kMidiErrWriteFailed;
    }

    void Idle() override {
        if (m_writer) m_writer->Nudge();
    }
    void Drain() override {
        if (m_writer) m_writer->Drain();
    }

    int TakeError() override { return m_error.exchange(0); }

private:
    // On the writer's thread.
    void Render(const uint8_t* msg, size_t n, int64_t timeUs) {
        // The first stamp becomes the file's time zero, so no silence is written before the first
        // event.
        if (!m_haveBase) {
            m_base = timeUs;
            m_haveBase = true;
        }
        // Audio up to this stamp is rendered before the message is applied, so the message sounds
        // from its own sample. m_lastStamp keeps the largest stamp for the tail.
        RenderUntil(timeUs);
        if (timeUs > m_lastStamp) m_lastStamp = timeUs;
        Apply(msg, n);
    }

    void Apply(const uint8_t* m, size_t n) {
        // Missing data bytes read as 0. A note-on with velocity 0 is a note-off. Pitch bend takes
        // a as the low seven bits and b as the high ones, so 00 40 gives 8192.
        int ch = m[0] & 0x0F;
        uint8_t a = n > 1 ? m[1] : 0, b = n > 2 ? m[2] : 0;
        switch (m[0] & 0xF0) {
        case 0x80: fluid_synth_noteoff(m_synth, ch, a); break;
        case 0x90: b ? fluid_synth_noteon(m_synth, ch, a, b) : fluid_synth_noteoff(m_synth, ch, a); break;
        case 0xA0: fluid_synth_key_pressure(m_synth, ch, a, b); break;
        case 0xB0: fluid_synth_cc(m_synth, ch, a, b); break;
        case 0xC0: fluid_synth_program_change(m_synth, ch, a); break;
        case 0xD0: fluid_synth_channel_pressure(m_synth, ch, a); break;
        case 0xE0: fluid_synth_pitch_bend(m_synth, ch, a | b << 7); break;
        case 0xF0: {
            // Only 0xF0 is handled here; other system status bytes and a lone F0 are ignored.
            if (m[0] != 0xF0 || n < 2) break;
            // The library takes the message without its framing bytes.
            size_t len = n - 1 - (m[n - 1] == 0xF7 ? 1 : 0);
            // F0 41 10 F7 gives len 2 and passes 41 10; without a closing F7, only F0 is dropped.
            fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(m + 1), int(len), nullptr, nullptr, nullptr, 0);
            break;
        }
        default: break;
        }
    }

    void RenderUntil(int64_t timeUs) {
        // Stamps before m_base render nothing. A stamp 250000 us past the base gives 250000 *
        // 44100 / 1000000 = 11025 frames, and a target at or behind m_frames writes none.
        if (timeUs < m_base) return;
        uint64_t target = uint64_t((timeUs - m_base) * kSampleRate / 1'000'000);
        int16_t buf[2 * 1024];
        while (m_frames < target) {
            int len = int(std::min<uint64_t>(1024, target - m_frames));
            // Up to 1024 frames per pass, with left and right interleaved in buf at offsets 0 and
            // 1 and a stride of 2, so each frame is four bytes.
            fluid_synth_write_s16(m_synth, len, buf, 0, 2, buf, 1, 2);
            if (std::fwrite(buf, 4, size_t(len), m_wav) != size_t(len)) m_error = kMidiErrWriteFailed;
            m_frames += uint64_t(len);
        }
    }

    void WriteWavHeader() {
        // The data size is capped so that 36 + data fits in 32 bits. The fields declare PCM, 2
        // channels, 44100 Hz, 176400 bytes per second and 4-byte frames of 16-bit samples. The
        // file is left at its end so that rendering appends.
        uint32_t data = uint32_t(std::min<uint64_t>(m_frames * 4, 0xFFFFFFF0u));
        std::fseek(m_wav, 0, SEEK_SET);
        std::fwrite("RIFF", 1, 4, m_wav);
        Put32(m_wav, 36 + data);
        std::fwrite("WAVEfmt ", 1, 8, m_wav);
        Put32(m_wav, 16);
        Put16(m_wav, 1);  // PCM
        Put16(m_wav, 2);
        Put32(m_wav, kSampleRate);
        Put32(m_wav, kSampleRate * 4);
        Put16(m_wav, 4);
        Put16(m_wav, 16);
        std::fwrite("data", 1, 4, m_wav);
        Put32(m_wav, data);
        std::fseek(m_wav, 0, SEEK_END);
    }

    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_audio_driver_t* m_driver = nullptr;
    FILE* m_wav = nullptr;
    bool m_haveBase = false;
    int64_t m_base = 0;
    int64_t m_lastStamp = 0;
    uint64_t m_frames = 0;
    std::atomic<int> m_error{0};
    std::unique_ptr<EventWriter> m_writer;  // a file render's thread
};
}  // namespace

std::unique_ptr<IMidiOutput> OpenSynthOutput(const std::string& soundFont, const std::string& wavPath, int* error) {
    // On failure the object is destroyed, which frees whatever Open made, and null is returned
    // with the code in *error.
    auto out = std::make_unique<SynthOutput>();
    *error = out->Open(soundFont, wavPath);
    if (*error != kMidiErrNone) return nullptr;
    return out;
}

}  // namespace qv::seq
