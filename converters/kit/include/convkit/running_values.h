#pragma once
// Values in effect while a converter walks its block: tempo, 9-bit bend, chosen controller and
// modulation. Channels are not told apart.
#include <cstddef>
#include <cstdint>

#include "convkit/event_block.h"
#include "convkit/pitch_bend.h"

namespace qv::conv {

struct RunningValues {
    int tempo = 120;
    int bend = 0;
    int controller = 100;
    int modulation = 0;

    // Inline: the walks update by every record they pass.
    void Update(const qv::EventRecord& r, uint8_t chosen, bool withModulation) {
        if (r.IsTempo()) {
            tempo = r.Bpm();
        } else if (r.StatusType() == 0xE0) {
            bend = ReadBend(r);
        } else if (r.IsController()) {
            if (r.Data1() == chosen) controller = r.Data2();
            if (withModulation && r.Data1() == 1) modulation = r.Data2();
        }
    }
};

// The initial values: the defaults, then the records at tick 0.
RunningValues InitialValues(EventBlock& block, uint8_t chosen, bool withModulation);

// Channel of the first note, 0 when there is none.
uint8_t FirstNoteChannel(EventBlock& block);

}  // namespace qv::conv
