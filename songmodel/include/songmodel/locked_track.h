#pragma once
// A track's records held locked for one paint or scan, unlocked when it goes.
#include "songmodel/song.h"

namespace qv {

class LockedTrack {
public:
    LockedTrack(CSong& song, int index) : m_song(song), m_nIndex(index), m_pRecords(song.LockTrack(index)) {
        if (m_pRecords) m_nCount = song.GetTrackEventCount(index);
    }
    ~LockedTrack() {
        if (m_pRecords) m_song.UnlockTrack(m_nIndex);
    }
    LockedTrack(const LockedTrack&) = delete;
    LockedTrack& operator=(const LockedTrack&) = delete;

    explicit operator bool() const { return m_pRecords != nullptr; }
    // count events, then the end record.
    const EventRecord* Records() const { return m_pRecords; }
    uint32_t Count() const { return m_nCount; }

private:
    CSong& m_song;
    int m_nIndex;
    EventRecord* m_pRecords;
    uint32_t m_nCount = 0;
};

}  // namespace qv
