// Any bytes as a Standard MIDI File: the load either builds a whole, sorted song or leaves it empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "songmodel/smf_writer.h"
#include "songmodel/song.h"

namespace {

// Records of every track, the conductor left out (a save adds its time signature and SysEx).
size_t Events(const qv::CSong& song) {
    size_t n = 0;
    for (const auto& t : song.m_Tracks) n += t->m_nEventCount;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so any read past the image is a sanitizer report.
    std::vector<uint8_t> image(data, data + size);
    qv::CSong song;
    if (!song.LoadSmf(image.data(), image.size())) {
        if (song.TrackCount() != 0 || song.m_pConductor || song.m_hSysex || song.m_hText) std::abort();
        return 0;
    }
    std::vector<qv::CMidiTrack*> tracks{song.m_pConductor.get()};
    for (auto& t : song.m_Tracks) tracks.push_back(t.get());
    for (qv::CMidiTrack* t : tracks) {
        const qv::EventRecord* r = t->Lock();
        if (!r) continue;
        if (t->Capacity() < size_t(t->m_nEventCount) + 1 || !r[t->m_nEventCount].IsEnd()) std::abort();
        for (uint32_t i = 1; i <= t->m_nEventCount; ++i)
            if (qv::CompareTrackEvents(r[i - 1], r[i]) > 0) std::abort();
        for (uint32_t i = 0; i < t->m_nEventCount; ++i)
            if (r[i].IsNote() && r[i].Duration() == 0) std::abort();
        t->Unlock();
        song.TextAt(t->m_nNameOffset);
    }
    if (song.m_TextTypes.size() != size_t(song.m_nTextCount)) std::abort();
    size_t imageSize = 0;
    std::free(song.BuildPlaybackImage(&imageSize));
    // What opened saves, and the saved file opens with the same events, unless its ticks would
    // pass 24 bits (the editor refuses that save).
    std::vector<uint8_t> saved;
    if (qv::BuildSmfImage(song, &saved) && qv::SmfSavedEnd(song) <= qv::kMaxTick) {
        qv::CSong again;
        if (!again.LoadSmf(saved.data(), saved.size()) || Events(again) != Events(song)) std::abort();
    }
    return 0;
}
