// Any bytes as a Standard MIDI File: the load either builds a whole, sorted song or leaves it empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "songmodel/song.h"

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
    size_t imageSize = 0;
    std::free(song.BuildPlaybackImage(&imageSize));
    return 0;
}
