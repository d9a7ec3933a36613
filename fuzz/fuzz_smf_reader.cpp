// Any bytes as a Standard MIDI File: the load either builds a whole, sorted song or leaves it empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

bool SameBlock(QvHandle a, QvHandle b) {
    if (!a || !b) return a == b;
    return a->size == b->size && std::memcmp(a->data, b->data, a->size) == 0;
}

bool SameTrack(const qv::CMidiTrack& a, const qv::CMidiTrack& b) {
    return a.m_nEventCount == b.m_nEventCount && a.m_nChannelMask == b.m_nChannelMask &&
           a.m_nNameOffset == b.m_nNameOffset && a.m_nProgram == b.m_nProgram && a.m_nVolume == b.m_nVolume &&
           a.m_nPan == b.m_nPan && SameBlock(a.Handle(), b.Handle());
}

bool SameSong(const qv::CSong& a, const qv::CSong& b) {
    if (a.m_nLength != b.m_nLength || a.m_nTextCount != b.m_nTextCount || a.m_TextTypes != b.m_TextTypes ||
        !SameBlock(a.m_hSysex, b.m_hSysex) || !SameBlock(a.m_hText, b.m_hText) ||
        !SameTrack(*a.m_pConductor, *b.m_pConductor) || a.m_Tracks.size() != b.m_Tracks.size())
        return false;
    for (size_t i = 0; i < a.m_Tracks.size(); ++i)
        if (!SameTrack(*a.m_Tracks[i], *b.m_Tracks[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so any read past the image is a sanitizer report.
    std::vector<uint8_t> image(data, data + size);
    qv::CSong song, threaded;
    const qv::SmfLoadResult read = song.LoadSmf(image.data(), image.size());
    const bool ok = read.Ok();
    // Read on several threads, the tracks give the same song or the same refusal.
    const qv::SmfLoadResult threadedRead = threaded.LoadSmf(image.data(), image.size(), {.threads = 4});
    if (threadedRead.error != read.error || threadedRead.offset != read.offset || (ok && !SameSong(song, threaded)))
        std::abort();
    // Read on one thread in one pass wherever the file allows it, and with a scan first where it
    // does not: the same song, or the same refusal for the same reason.
    qv::CSong onePass, scanned;
    const qv::SmfLoadResult onePassRead =
        onePass.LoadSmf(image.data(), image.size(), {.threads = 1, .onePass = qv::SmfOnePass::Always});
    const qv::SmfLoadResult scannedRead =
        scanned.LoadSmf(image.data(), image.size(), {.threads = 1, .onePass = qv::SmfOnePass::Never});
    if (onePassRead.Ok() != ok || scannedRead.Ok() != ok || onePassRead.error != scannedRead.error ||
        onePassRead.reason != scannedRead.reason || onePassRead.offset != scannedRead.offset ||
        onePassRead.track != scannedRead.track || onePass.m_nDivision != scanned.m_nDivision ||
        (ok && (!SameSong(onePass, scanned) || onePass.m_nNumerator != scanned.m_nNumerator ||
                onePass.m_nDenomPower != scanned.m_nDenomPower || onePass.m_nSysexCount != scanned.m_nSysexCount)))
        std::abort();
    if (!ok) {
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
    // The text block is its records, each whole, and nothing else.
    size_t textBytes = 0;
    std::vector<qv::TextRecord> texts = song.TextRecords();
    for (const qv::TextRecord& r : texts) textBytes += qv::kTextRecordHead + r.length + 1;
    if (texts.size() != size_t(song.m_nTextCount) || textBytes != qv::mem::Size(song.m_hText)) std::abort();
    size_t imageSize = 0;
    std::free(song.BuildPlaybackImage(&imageSize));
    // What opened saves, and the saved file opens with the same events, unless its ticks would
    // pass 24 bits (the editor refuses that save).
    std::vector<uint8_t> saved;
    if (qv::BuildSmfImage(song, &saved) && qv::SmfSavedEnd(song) <= qv::kMaxTick) {
        qv::CSong again;
        if (!again.LoadSmf(saved.data(), saved.size()) || Events(again) != Events(song) ||
            again.m_nTextCount != song.m_nTextCount)
            std::abort();
    }
    return 0;
}
