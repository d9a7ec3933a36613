#include "convkit/running_values.h"

#include "convkit/pitch_bend.h"

namespace qv::conv {

void RunningValues::Update(const qv::EventRecord& r, uint8_t chosen, bool withModulation) {
    if (r.IsTempo()) {
        tempo = r.Bpm();
    } else if (r.StatusType() == 0xE0) {
        bend = ReadBend(r);
    } else if (r.IsController()) {
        if (r.Data1() == chosen) controller = r.Data2();
        if (withModulation && r.Data1() == 1) modulation = r.Data2();
    }
}

RunningValues InitialValues(EventBlock& block, uint8_t chosen, bool withModulation) {
    RunningValues v;
    for (size_t i = 0; !block.IsEnd(i) && block[i].Time() == 0; ++i) v.Update(block[i], chosen, withModulation);
    return v;
}

uint8_t FirstNoteChannel(EventBlock& block) {
    for (size_t i = 0; !block.IsEnd(i); ++i)
        if (block[i].IsNote()) return block[i].NoteChannel();
    return 0;
}

}  // namespace qv::conv
