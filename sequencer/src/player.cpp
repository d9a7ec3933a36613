/*
 * Turns a playback image into timed MIDI messages on an IMidiOutput. Ticks map linearly to
 * microseconds from an anchor (tick, time) at the current microseconds per tick; tempo records and
 * changes of division or tempo factor re-anchor, so progress already made is kept. Advance, called
 * with the current time, sends any tick-0 set-up SysEx, then releases due preview notes, then
 * plays due records within a budget and reports the position; it returns when it next needs to
 * run. Per-key note counts and per-channel sustain bits let SilenceSong and Silence switch off
 * exactly what is sounding.
 */
#include "sequencer/player.h"

#include <algorithm>
#include <cmath>

#include "platform/seqproto.h"

namespace qv::seq {

namespace {
constexpr int64_t kMaxLagUs = 1'000'000;  // further behind than this, a loop restarts from now
// Records one Advance plays at most before it hands the clock back; with the restart of a loop
// this bounds the time a caller's commands wait, however far behind the player is.
constexpr int kRecordsPerAdvance = 4096;
// Controllers 6 and 38 are data entry, and 96 to 101 are data increment and decrement plus the
// NRPN and RPN number controllers.
bool IsRpnController(uint8_t c) { return c == 6 || c == 38 || (c >= 96 && c <= 101); }
}  // namespace

Player::Player(IMidiOutput* out, IPlayerReports* reports) : m_out(out), m_reports(reports) {}

// Song notes and preview notes are switched off on the old output before the switch.
void Player::SetOutput(IMidiOutput* out, int64_t now) {
    Silence(now);
    m_out = out;
}

double Player::UsPerTick() const { return 60e6 / (double(m_bpm) * m_ppq * kTempoFactors[m_factor]); }

double Player::TickAt(int64_t now) const {
    // A time at or before the anchor reads as the anchor tick, so a start delayed into the future
    // holds its position until then.
    if (double(now) <= m_anchorTime) return m_anchorTick;
    // The epsilon keeps a time computed from tick t from reading as just below t.
    return m_anchorTick + (double(now) - m_anchorTime) / UsPerTick() + 1e-7;
}

// This value is unrounded, so tempo records can re-anchor on it without rounding errors adding up.
double Player::ExactTimeOf(uint32_t tick) const { return m_anchorTime + (double(tick) - m_anchorTick) * UsPerTick(); }

int64_t Player::TimeOf(uint32_t tick) const { return int64_t(std::llround(ExactTimeOf(tick))); }

void Player::Anchor(double tick, double time) {
    m_anchorTick = tick;
    m_anchorTime = time;
}

// The tempo is rebuilt from tempo records strictly before tick, starting at 120, and a record with
// data1 of 0 is ignored. m_next becomes the first record at or after tick.
void Player::SeekTo(uint32_t tick, int64_t time) {
    const auto& recs = m_img->records;
    m_bpm = 120;
    size_t i = 0;
    for (; i < recs.size() && recs[i].tick < tick; ++i)
        if (recs[i].status == 0xFE && recs[i].data1 > 0) m_bpm = recs[i].data1;
    m_next = i;
    Anchor(tick, time);
}

void Player::Chase(uint32_t tick, int64_t time) {
    // Last program, controllers, pressure and pitch bend of each channel before the start, so a
    // song started in the middle sounds as it would have there. RPN and data entry are left out:
    // their last values alone would address the wrong parameter.
    std::array<int16_t, 16 * 128> ctrl;
    // -1 marks a controller that was never set before the start.
    ctrl.fill(-1);
    std::array<int16_t, 16> program, pressure;
    std::array<int32_t, 16> bend;
    program.fill(-1);
    pressure.fill(-1);
    bend.fill(-1);
    for (const auto& r : m_img->records) {
        if (r.tick >= tick) break;
        int ch = r.status & 0x0F;
        switch (r.status & 0xF0) {
        case 0xB0:
            if (!IsRpnController(r.data1)) ctrl[ch * 128 + r.data1] = r.data2;
            break;
        case 0xC0: program[ch] = r.data1; break;
        case 0xD0: pressure[ch] = r.data1; break;
        // data1 0 and data2 64 give 8192, the centre of the 14-bit bend range.
        case 0xE0: bend[ch] = r.data1 | r.data2 << 7; break;
        default: break;
        }
    }
    for (int ch = 0; ch < 16; ++ch) {
        uint8_t s = uint8_t(ch);
        // Bank select MSB (0) and LSB (32) are sent before the program change, so the program is
        // chosen in the right bank; the other controllers follow it.
        for (uint8_t c : {uint8_t(0), uint8_t(32)})
            if (ctrl[ch * 128 + c] >= 0) EmitShort(0xB0 | s, c, uint8_t(ctrl[ch * 128 + c]), time);
        if (program[ch] >= 0) EmitShort(0xC0 | s, uint8_t(program[ch]), 0, time);
        for (int c = 1; c < 128; ++c)
            if (c != 32 && ctrl[ch * 128 + c] >= 0) EmitShort(0xB0 | s, uint8_t(c), uint8_t(ctrl[ch * 128 + c]), time);
        if (pressure[ch] >= 0) EmitShort(0xD0 | s, uint8_t(pressure[ch]), 0, time);
        if (bend[ch] >= 0) EmitShort(0xE0 | s, uint8_t(bend[ch] & 0x7F), uint8_t(bend[ch] >> 7), time);
    }
}

void Player::Emit(const uint8_t* msg, size_t n, int64_t time) { m_out->Send(msg, n, time); }

// Counts each key's note-ons, capped at 255, and follows the sustain pedal per channel. A note-on
// with velocity 0 counts as a note-off.
void Player::EmitShort(uint8_t s, uint8_t a, uint8_t b, int64_t time) {
    uint8_t msg[3] = {s, a, b};
    uint8_t type = s & 0xF0;
    int ch = s & 0x0F;
    if (type == 0x90 && b > 0) {
        auto& c = m_sounding[ch * 128 + a];
        if (c < 255) ++c;
    } else if (type == 0x80 || type == 0x90) {
        // A note-off for a key that is not sounding (its note-on lay before the start or in a
        // swapped-out image) is dropped.
        auto& c = m_sounding[ch * 128 + a];
        if (c == 0) return;
        --c;
    } else if (type == 0xB0 && a == 64) {
        // A pedal value of 64 or more counts as held.
        if (b >= 64) m_sustained |= uint16_t(1u << ch);
        else m_sustained &= uint16_t(~(1u << ch));
    }
    // Program change and channel pressure are two bytes long; every other message sent here is
    // three.
    Emit(msg, type == 0xC0 || type == 0xD0 ? 2 : 3, time);
}

void Player::SilenceSong(int64_t time) {
    for (int i = 0; i < 16 * 128; ++i) {
        if (!m_sounding[i]) continue;
        m_sounding[i] = 0;
        // Each sounding key gets one note-off whatever its count. For example, i = 300 gives
        // channel 2 (300 >> 7) and key 44 (300 & 0x7F).
        uint8_t msg[3] = {uint8_t(0x80 | (i >> 7)), uint8_t(i & 0x7F), 0};
        Emit(msg, 3, time);
    }
    // A held pedal would keep the released notes ringing.
    for (int ch = 0; ch < 16; ++ch)
        if (m_sustained & (1u << ch)) EmitShort(uint8_t(0xB0 | ch), 64, 0, time);
    m_sustained = 0;
}

// Preview notes are also released here, immediately and whatever their planned release time.
void Player::Silence(int64_t now) {
    SilenceSong(now);
    for (size_t i = 0; i < m_previewCount; ++i) {
        const uint32_t packed = m_preview[i].packed;
        uint8_t msg[3] = {uint8_t(0x80 | (packed & 0x0F)), uint8_t((packed >> 8) & 0x7F), 0};
        Emit(msg, 3, now);
    }
    m_previewCount = 0;
}

// Swaps in a new image and returns the old one; a null image changes nothing. While playing,
// playback continues from the same tick in the new image.
std::shared_ptr<const PlaybackImage> Player::Load(std::shared_ptr<const PlaybackImage> img, int64_t now) {
    if (!img) return img;
    SilenceSong(now);
    double at = m_playing ? TickAt(now) : 0;
    // Set-up messages still due go on in the new image from the same place in their order.
    size_t setupSent = 0;
    // Counts the set-up SysEx records the old image has already sent, so the new image can skip
    // that many. If 2 of 3 were sent, it starts with its third.
    if (m_setupNext != kNoSetup)
        for (size_t i = NextSetupSysEx(0); i != m_setupNext; i = NextSetupSysEx(i + 1)) ++setupSent;
    std::swap(m_img, img);
    // A state-1 image has its set-up sent at the next Play.
    m_setupPending = m_img->sysexState == 1;
    if (m_setupNext != kNoSetup) {
        m_setupNext = NextSetupSysEx(0);
        for (; setupSent > 0 && m_setupNext != kNoSetup; --setupSent) m_setupNext = NextSetupSysEx(m_setupNext + 1);
    }
    if (!m_playing) return img;
    m_end = m_rangeEnd > 0 && m_rangeEnd <= m_img->EndTick() ? m_rangeEnd : m_img->EndTick();
    // Go on just past where the old image was; what lay at that tick has already sounded.
    SeekTo(uint32_t(std::floor(at)), now);
    while (m_next < m_img->records.size() && m_img->records[m_next].tick <= at) {
        const auto& r = m_img->records[m_next];
        if (r.status == 0xFE && r.data1 > 0) m_bpm = r.data1;
        ++m_next;
    }
    // Anchoring at the fractional tick keeps the reported position from jumping back.
    Anchor(at, now);
    return img;
}

void Player::SetDivision(int ticksPerQuarter, int64_t now) {
    // Only divisions from 1 to 32767 are accepted.
    if (ticksPerQuarter < 1 || ticksPerQuarter > 0x7FFF) return;
    double at = TickAt(now);
    // Re-anchoring happens only once time has passed the anchor; before that, as during a delayed
    // start, the planned start time is kept.
    bool running = m_playing && double(now) > m_anchorTime;
    m_ppq = ticksPerQuarter;
    if (running) Anchor(at, now);
}

void Player::SetTempoFactor(int index, int64_t now) {
    if (index < 0 || index > 4) return;
    double at = TickAt(now);
    bool running = m_playing && double(now) > m_anchorTime;
    m_factor = index;
    if (running) Anchor(at, now);
}

// Set-up SysEx records are only those at tick 0; the scan stops at the first record with a later
// tick.
size_t Player::NextSetupSysEx(size_t from) const {
    const auto& recs = m_img->records;
    for (size_t i = from; i < recs.size() && recs[i].tick == 0; ++i)
        if (recs[i].status == 0xF0) return i;
    return kNoSetup;
}

void Player::QueueSetupSysEx(int64_t now) {
    m_setupNext = NextSetupSysEx(0);
    m_setupAt = now;
}

void Player::Play(bool loop, uint32_t tick, int64_t now) {
    if (!m_img) {
        // Nothing to play: the editor is told at once so it does not stay "playing".
        m_reports->OnEnd();
        return;
    }
    // Notes still sounding from the current run are switched off before the restart.
    if (m_playing) SilenceSong(now);
    m_setupNext = kNoSetup;
    m_loop = loop;
    m_end = m_rangeEnd > 0 && m_rangeEnd <= m_img->EndTick() ? m_rangeEnd : m_img->EndTick();
    // The range start counts only when it lies before the end; otherwise play starts at 0.
    uint32_t start = m_rangeStart < m_end ? m_rangeStart : 0;
    // When looping, a tick outside the range restarts at the range start. Otherwise the tick is
    // only raised to the start, and a tick past the end reaches the end on the next Advance.
    if (m_loop && (tick < start || tick >= m_end)) tick = start;
    if (tick < start) tick = start;
    int64_t t0 = now;
    if (m_setupPending) {
        QueueSetupSysEx(now);
        int64_t count = 0;
        for (size_t i = m_setupNext; i != kNoSetup; i = NextSetupSysEx(i + 1)) ++count;
        // The song is anchored after the last set-up message plus the reaction time. With 3
        // messages, a delay of 50 and a reaction time of 200, t0 is now + 300.
        if (count > 0) t0 = now + (count - 1) * m_sysexDelayUs + m_sysexReactUs;
        m_setupPending = false;
    }
    if (tick > 0) Chase(tick, now);
    SeekTo(tick, t0);
    m_playing = true;
    // The first position report goes out on the next Advance.
    m_nextReport = now;
}

void Player::Stop(int64_t now) {
    m_playing = false;
    m_setupNext = kNoSetup;
    m_nextReport = kNever;
    SilenceSong(now);
    m_out->Idle();
}

// packed holds the channel in its low 4 bits, the key in bits 8 to 14 and the velocity in bits 16
// to 22. The note is held until FlushNotes gives it a release time.
void Player::NoteOn(uint32_t packed, int64_t now) {
    uint8_t msg[3] = {uint8_t(0x90 | (packed & 0x0F)), uint8_t((packed >> 8) & 0x7F), uint8_t((packed >> 16) & 0x7F)};
    if (msg[2] == 0) return;
    // When the preview list is full, its oldest note is released to make room.
    if (m_previewCount == kMaxPreview) {
        const uint32_t packed = m_preview[0].packed;
        uint8_t off[3] = {uint8_t(0x80 | (packed & 0x0F)), uint8_t((packed >> 8) & 0x7F), 0};
        Emit(off, 3, now);
        std::copy(m_preview.begin() + 1, m_preview.end(), m_preview.begin());
        --m_previewCount;
    }
    Emit(msg, 3, now);
    m_preview[m_previewCount++] = {kNever, uint32_t(msg[0]) | uint32_t(msg[1]) << 8};
}

// Each held note is released kPreviewHoldUs after now; notes that already have a release time keep
// it.
void Player::FlushNotes(int64_t now) {
    for (size_t i = 0; i < m_previewCount; ++i)
        if (m_preview[i].at == kNever) m_preview[i].at = now + kPreviewHoldUs;
}

// A full reset sends a note-off for every key of every channel, then All Notes Off (123) and Reset
// All Controllers (121), then the closing SysEx. A short reset sends only the two controller
// messages.
void Player::ResetDevice(int64_t now) {
    Stop(now);
    Silence(now);
    for (int ch = 0; ch < 16; ++ch) {
        uint8_t s = uint8_t(0xB0 | ch);
        if (!m_shortReset)
            for (int k = 0; k < 128; ++k) {
                uint8_t off[3] = {uint8_t(0x80 | ch), uint8_t(k), 0};
                Emit(off, 3, now);
            }
        uint8_t allOff[3] = {s, 123, 0}, resetCtrl[3] = {s, 121, 0};
        Emit(allOff, 3, now);
        Emit(resetCtrl, 3, now);
    }
    if (!m_shortReset) {
        static const uint8_t gmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
        Emit(gmOn, sizeof gmOn, now);
    }
    m_out->Idle();
}

void Player::ReachEnd(int64_t time, int64_t now) {
    SilenceSong(time);
    uint32_t start = m_rangeStart < m_end ? m_rangeStart : 0;
    if (m_loop && start < m_end) {
        // A loop more than kMaxLagUs behind restarts from now, so it does not play its whole
        // backlog in a burst.
        if (time < now - kMaxLagUs) time = now;
        if (start > 0) Chase(start, time);
        SeekTo(start, time);
        return;
    }
    m_playing = false;
    m_nextReport = kNever;
    m_out->Idle();
    m_reports->OnEnd();
}

void Player::CheckOutput() {
    // TakeError clears the error, so each error is reported once.
    if (int e = m_out->TakeError()) m_reports->OnDeviceError(e);
}

int64_t Player::Advance(int64_t now) {
    CheckOutput();
    // Set-up messages go out m_sysexDelayUs apart, and song records wait until the last of them
    // has been sent.
    while (m_setupNext != kNoSetup && m_setupAt <= now) {
        const auto& r = m_img->records[m_setupNext];
        Emit(m_img->SysEx(r), r.sysexLength, m_setupAt);
        m_setupNext = NextSetupSysEx(m_setupNext + 1);
        m_setupAt += m_sysexDelayUs;
    }
    // The preview list is compacted in order. Released notes are stamped with their own release
    // time, which may lie before now.
    size_t kept = 0;
    for (size_t i = 0; i < m_previewCount; ++i) {
        const Pending p = m_preview[i];
        if (p.at > now) {
            m_preview[kept++] = p;
            continue;
        }
        uint8_t msg[3] = {uint8_t(0x80 | (p.packed & 0x0F)), uint8_t((p.packed >> 8) & 0x7F), 0};
        Emit(msg, 3, p.at);
    }
    m_previewCount = kept;
    bool yielded = false;
    for (int budget = kRecordsPerAdvance; m_playing && m_setupNext == kNoSetup; --budget) {
        if (budget == 0) {
            yielded = true;
            break;
        }
        const auto& recs = m_img->records;
        // The index is clamped so that r is always a real record; a parsed image always has at
        // least its end record.
        const ImageRecord& r = recs[std::min(m_next, recs.size() - 1)];
        if (m_next >= recs.size() || r.tick >= m_end || r.status == 0xFF) {
            // The end is the end record's tick or m_end, whichever comes first.
            uint32_t endTick = m_next >= recs.size() ? r.tick : std::min(r.tick, m_end);
            int64_t due = TimeOf(endTick);
            if (due > now) break;
            ReachEnd(due, now);
            // One pass of a loop at a time: a loop shorter than its own work never catches up.
            yielded = m_playing;
            if (yielded) break;
            continue;
        }
        int64_t due = TimeOf(r.tick);
        if (due > now) break;
        if (r.status == 0xFE) {
            if (r.data1 > 0) {
                // Anchoring at the record's exact time makes the new tempo count from that tick.
                Anchor(r.tick, ExactTimeOf(r.tick));
                m_bpm = r.data1;
            }
        } else if (r.status == 0xF0) {
            // Tick-0 SysEx of a state 0 or 1 upload is the device set-up, sent once before play.
            if (m_img->sysexState == 2 || r.tick > 0) Emit(m_img->SysEx(r), r.sysexLength, due);
        } else {
            EmitShort(r.status, r.data1, r.data2, due);
        }
        ++m_next;
    }
    if (m_playing && now >= m_nextReport) {
        // The reported tick is clamped to the range 0 to m_end.
        double t = std::clamp(TickAt(now), 0.0, double(m_end));
        m_reports->OnPosition(uint32_t(t));
        m_nextReport += kReportIntervalUs;
        // If reports have fallen behind, the schedule restarts from now instead of firing several
        // times in a row.
        if (m_nextReport <= now) m_nextReport = now + kReportIntervalUs;
    }
    CheckOutput();
    // The next wake-up is the earliest of the next set-up message, the preview releases, the next
    // report, and the next record or the end.
    int64_t next = kNever;
    if (m_setupNext != kNoSetup) next = m_setupAt;
    for (size_t i = 0; i < m_previewCount; ++i) next = std::min(next, m_preview[i].at);
    if (m_playing) {
        next = std::min(next, m_nextReport);
        if (m_setupNext == kNoSetup) {
            const auto& recs = m_img->records;
            uint32_t tick = m_next < recs.size() ? std::min(recs[m_next].tick, m_end) : m_end;
            next = std::min(next, TimeOf(tick));
        }
    }
    // After yielding, now is returned so the caller runs Advance again at once, once any waiting
    // commands are handled.
    return yielded ? now : next;
}

}  // namespace qv::seq
