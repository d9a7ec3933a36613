// Changing the song's division: times and durations are rescaled in 64-bit integers, so each
// value is the exact truncated product and none falls a tick short through rounding.
#include "tools/timebase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/doc.h"

namespace qv {

namespace {

struct Scale {
    int64_t num, den;
    int64_t operator()(int64_t v) const { return v * num / den; }
};

uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

std::vector<CMidiTrack*> AllTracks(CSong& song) {
    std::vector<CMidiTrack*> tracks;
    if (song.m_pConductor) tracks.push_back(song.m_pConductor.get());
    for (auto& t : song.m_Tracks) tracks.push_back(t.get());
    return tracks;
}

// Every record up to and including the end record of a track's block.
template <class F>
void ForRecords(CMidiTrack& t, F f) {
    EventRecord* r = t.Lock();
    if (!r) return;
    const size_t cap = t.Capacity();
    for (size_t i = 0; i < cap; ++i) {
        f(r[i]);
        if (r[i].IsEnd()) break;
    }
    t.Unlock();
}

bool Fits(CQV130Doc& doc, const Scale& s) {
    bool ok = s(doc.m_song.m_nLength) <= int64_t(kMaxTick) && s(doc.SongEnd()) <= int64_t(kMaxTick);
    for (CMidiTrack* t : AllTracks(doc.m_song))
        ForRecords(*t, [&](const EventRecord& e) {
            if (s(e.Time()) > int64_t(kMaxTick)) ok = false;
            if (e.IsNote() && s(e.Duration()) > 0xFFFF) ok = false;
        });
    return ok;
}

// The SysEx and text blocks carry their own ticks, which the writer puts into the file.
void ScaleSysexTicks(QvHandle block, int records, const Scale& s) {
    if (!block) return;
    uint8_t* p = static_cast<uint8_t*>(block->data);
    const size_t size = mem::Size(block);
    size_t off = 0;
    for (int i = 0; i < records && size - off >= 8; ++i) {
        Put32(p + off, uint32_t(s(Get32(p + off))));
        const uint32_t len = Get32(p + off + 4);
        if (len > size - off - 8) break;
        off += 8 + size_t(len);
    }
}

void ScaleTextTicks(CSong& song, const Scale& s) {
    for (const TextRecord& r : song.TextRecords()) {
        uint8_t* tick = static_cast<uint8_t*>(song.m_hText->data) + r.offset - kTextRecordHead;
        Put32(tick, uint32_t(s(r.tick)));
    }
}

}  // namespace

TimebaseResult ChangeTimebase(CQV130Doc& doc, int newDivision) {
    const int old = doc.m_song.m_nDivision;
    if (!doc.m_bSongPresent || doc.m_bPlaying || doc.InEditGesture() || newDivision <= 0 || old <= 0 ||
        newDivision == old)
        return TimebaseResult::Unchanged;
    const Scale s{newDivision, old};
    if (!Fits(doc, s)) return TimebaseResult::TooLong;

    if (doc.m_bSolo) doc.SoloTrack(1, 0);
    doc.Undo().Clear();
    for (CMidiTrack* t : AllTracks(doc.m_song))
        ForRecords(*t, [&](EventRecord& e) {
            e.SetTime(uint64_t(s(e.Time())));
            if (e.IsNote()) e.SetDuration(std::max<int64_t>(1, s(e.Duration())));
        });
    ScaleSysexTicks(doc.m_song.m_hSysex, doc.m_song.m_nSysexCount, s);
    ScaleTextTicks(doc.m_song, s);
    doc.PlaceRescaledMarks(long(s(doc.m_nSongPtr)), long(s(doc.m_nSelStart)), long(s(doc.m_nSelEnd)));
    doc.m_song.SetDivision(newDivision);

    doc.TakeSongInfo();
    // The same order as after a load: the parameters pane first, then the first row alone is
    // selected, then the time panes.
    if (IDocView* v = doc.GetView(kParametersView)) v->InitialUpdate();
    doc.SelectTrack(kSelectOnly, 0);
    for (int i : {kMeasuresView, kNotesView, kControllersView})
        if (IDocView* v = doc.GetView(i)) v->InitialUpdate();
    doc.RedrawAllViews();
    doc.UpdateSongPtrText();
    doc.UpdateSelectionText();
    doc.MarkForResend();
    doc.SetModifiedFlag();
    return TimebaseResult::Changed;
}

}  // namespace qv
