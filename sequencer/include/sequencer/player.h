#pragma once
// The player core: schedules a playback image against a clock it is handed, so the same code runs
// in real time and on a virtual clock in tests. Not thread-safe: the caller serialises calls. Once
// constructed it allocates and frees nothing, so that a real-time thread may drive it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sequencer/midi_output.h"
#include "sequencer/playback_image.h"

namespace qv::seq {

class IPlayerReports {
public:
    virtual ~IPlayerReports() = default;
    virtual void OnPosition(uint32_t tick) = 0;
    virtual void OnEnd() = 0;
    virtual void OnDeviceError(int code) = 0;
};

constexpr int64_t kNever = INT64_MAX;
constexpr int64_t kReportIntervalUs = 50'000;
constexpr int64_t kPreviewHoldUs = 300'000;

class Player {
public:
    Player(IMidiOutput* out, IPlayerReports* reports);

    // Sounding notes are silenced on the old output first.
    void SetOutput(IMidiOutput* out, int64_t now);
    // Swaps in a new image; sounding notes are silenced, and a running playback goes on from
    // where it is in the new one. Gives back the image it replaced, for the caller to release
    // where freeing does no harm.
    std::shared_ptr<const PlaybackImage> Load(std::shared_ptr<const PlaybackImage> img, int64_t now);
    // Ticks per quarter note, 1..0x7FFF; others are ignored.
    void SetDivision(int ticksPerQuarter, int64_t now);
    // Index into kTempoFactors; others are ignored.
    void SetTempoFactor(int index, int64_t now);
    void SetPlayStart(uint32_t tick) { m_rangeStart = tick; }
    void SetPlayEnd(uint32_t tick) { m_rangeEnd = tick; }
    void SetSysExReact(int ms) { m_sysexReactUs = ClampMs(ms) * 1000; }
    void SetSysExDelay(int ms) { m_sysexDelayUs = ClampMs(ms) * 1000; }
    void SetResetOption(bool shortReset) { m_shortReset = shortReset; }

    void Play(bool loop, uint32_t tick, int64_t now);
    void Stop(int64_t now);
    // A preview note sounds at once and is held until FlushNotes releases it after a short hold.
    void NoteOn(uint32_t packed, int64_t now);
    void FlushNotes(int64_t now);
    // All notes off and controllers reset on every channel; a full reset also releases every key
    // and sends the General MIDI reset.
    void ResetDevice(int64_t now);
    // Silences everything that sounds (close, device change).
    void Silence(int64_t now);

    // Plays what is due by now and gives the time of the next thing to do (kNever when idle). A
    // player that is behind plays at most one loop pass or a bounded number of records and then
    // returns now, so that the caller can serve its commands before it calls again.
    int64_t Advance(int64_t now);

    bool Playing() const { return m_playing; }
    int TicksPerQuarter() const { return m_ppq; }

private:
    struct Pending {
        int64_t at;
        uint32_t packed;  // preview note to release
    };
    static int64_t ClampMs(int ms) { return ms < 0 ? 0 : ms > 10000 ? 10000 : ms; }
    double UsPerTick() const;
    double TickAt(int64_t now) const;
    int64_t TimeOf(uint32_t tick) const;
    double ExactTimeOf(uint32_t tick) const;
    void Anchor(double tick, double time);
    void SeekTo(uint32_t tick, int64_t time);  // tempo chased, next record found
    void Chase(uint32_t tick, int64_t time);   // program, controllers, pitch bend before tick
    void QueueSetupSysEx(int64_t now);
    size_t NextSetupSysEx(size_t from) const;  // a tick-0 SysEx record at or after from, or npos
    void Emit(const uint8_t* msg, size_t n, int64_t time);
    void EmitShort(uint8_t s, uint8_t a, uint8_t b, int64_t time);
    void SilenceSong(int64_t time);
    void ReachEnd(int64_t time, int64_t now);
    void CheckOutput();

    IMidiOutput* m_out;
    IPlayerReports* m_reports;
    std::shared_ptr<const PlaybackImage> m_img;
    int m_ppq = 120;
    int m_factor = 2;
    int m_bpm = 120;
    uint32_t m_rangeStart = 0;
    uint32_t m_rangeEnd = 0;
    int64_t m_sysexReactUs = 0;
    int64_t m_sysexDelayUs = 0;
    bool m_shortReset = false;
    bool m_setupPending = false;  // the image's tick-0 SysEx still has to go out once

    bool m_playing = false;
    bool m_loop = false;
    uint32_t m_end = 0;
    size_t m_next = 0;
    double m_anchorTick = 0;
    double m_anchorTime = 0;  // fractions kept, so rounding does not add up over tempo changes
    int64_t m_nextReport = kNever;

    // Set-up SysEx due before playback starts: the next one's record and time.
    static constexpr size_t kNoSetup = SIZE_MAX;
    size_t m_setupNext = kNoSetup;
    int64_t m_setupAt = 0;
    // Held preview notes; at = kNever until flushed. A preview beyond the room releases the
    // oldest note at once.
    static constexpr size_t kMaxPreview = 256;
    std::array<Pending, kMaxPreview> m_preview{};
    size_t m_previewCount = 0;
    std::array<uint8_t, 16 * 128> m_sounding{};  // note-ons without their note-off, per channel/key
    uint16_t m_sustained = 0;  // channels whose sustain pedal the song holds down
};

}  // namespace qv::seq
