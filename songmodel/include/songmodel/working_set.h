#pragma once
// The selected tracks over a time range, copied out for a tool or a transformation and written
// back over the same range: the tempo changes, one entry per track with the controller state in
// force at the range start and its records packed, and one work block at a time for the track
// being changed.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/memblock.h"
#include "songmodel/event_record.h"
#include "songmodel/midi_track.h"

namespace qv {

class CSong;

// Shows what a write-back changed: the document's views once the set is attached to it.
class IWorkingSetViews {
public:
    virtual void RefreshTrackViews(int trackIndex) = 0;
    virtual void RedrawAllViews() = 0;

protected:
    ~IWorkingSetViews() = default;
};

// Initial wheel of a track that had no pitch-wheel message before the range start. Kept apart
// from 0 (centre): only a known centre may be stripped from the result.
constexpr int kWheelNone = 0x7FFF;

struct WorkTrackEntry {
    int trackIndex = -1;
    uint32_t events = 0;     // notes, channel messages and phrase markers in the range
    int channel = 0;         // of the last note or channel message before the range end
    int initialExpr = -1;    // -1: none before the range start, or one exactly at it
    int initialMod = -1;
    int initialPan = -1;
    int initialWheel = kWheelNone;
    // The track's end when extracted: no write-back ends the track earlier.
    uint32_t trackEnd = 0;
    // The copies, treatment levels cleared, packed (packed_records.h): packedBytes bytes.
    QvHandle block = nullptr;
    size_t packedBytes = 0;
    // For a single run: where the range's records begin in the track, which the work is filled
    // from, and whether the track was written back since (it then serves no copies).
    uint32_t firstInRange = 0;
    bool written = false;
    // For a single run whose records from firstInRange on to copiedEnd are all copied and all
    // inside the range: the write-back drops them without looking at them again, as long as the
    // track holds trackRecords records as it did (0: it looks at every record).
    uint32_t copiedEnd = 0;
    uint32_t trackRecords = 0;
};

// Where one track's records (or, for track -1, the tempo records) lie in the combined block.
struct CombinedPart {
    int trackIndex;
    uint32_t first;
    uint32_t count;
};

// What collecting a work block found of the records its write-back takes, so that the merge need not
// walk them again: how many, how many lie outside the range, whether they are in track order.
// Holds until the block is prepared again.
struct MergeHint {
    bool valid = false;
    bool inOrder = false;
    uint32_t count = 0;
    uint32_t outside = 0;
    // For a write-back that replaces every record of its track: the collect left the block as the
    // track's new records (count of them from first on, then the end record), and the taken
    // records that lie outside the range, which the write-back records.
    bool ready = false;
    uint32_t first = 0;
    std::vector<EventRecord> placed;
};

// One track's share of a transformation in a block of its own, so that several tracks can be
// worked on at once: prepared from an entry and the tempo list it is given, collected, written back.
struct TrackWork {
    int entry = -1;
    QvHandle block = nullptr;
    uint32_t count = 0;  // records (end included) once prepared; records to merge once collected
    uint32_t used = 0;   // how far the block was filled, end included
    std::vector<EventRecord> tempoIn;   // the tempo list it was prepared with
    std::vector<EventRecord> tempoOut;  // the tempo list it leaves to the next track
    std::vector<EventRecord> sortBuffer;
    MergeHint hint;

    TrackWork() = default;
    ~TrackWork() { mem::Free(block); }
    TrackWork(const TrackWork&) = delete;
    TrackWork& operator=(const TrackWork&) = delete;
};

class CWorkingSet {
public:
    static constexpr size_t kHeadroomBytes = 1024000;
    // A selection of this many records or more is worked on threads side by side (its copies
    // taken, its tracks transformed), on at most kMostThreads: a song of 16 tracks then runs in two
    // rounds rather than three.
    static constexpr uint64_t kThreadedRecords = uint64_t(1) << 17;
    static constexpr unsigned kMostThreads = 8;

    CWorkingSet() = default;
    virtual ~CWorkingSet();
    CWorkingSet(const CWorkingSet&) = delete;
    CWorkingSet& operator=(const CWorkingSet&) = delete;

    // The song, the track indexes in order and the range [from, to), and the controller that
    // stands for Expression* in the copies; AttachToDocument takes them from the document.
    void AttachSong(CSong* song, std::vector<int> trackIndexes, uint32_t from, uint32_t to,
                    uint8_t exprCtrl = kDefaultExprCtrl);
    uint8_t ExprCtrl() const { return m_byExprCtrl; }
    // Takes another Expression* controller: copies extracted for the one before are extracted
    // again from the song as it is now. False when out of memory.
    bool UseExprCtrl(uint8_t exprCtrl);

    // A set that serves one run which nothing takes back (no Cancel, no second apply) holds no
    // copies: each track's work is filled from the song when it is prepared, before its own
    // write-back. Set before Extract. A selection that lists a track twice keeps its copies.
    void SetSingleRun(bool single) { m_bSingleRun = single; }
    bool Extract();
    // All copies in one block for the dialogs' statistics, each record at its song time: the tempo
    // in force at the range start and the range's tempo records, then track after track its
    // initial state at the range start and its events; one end record at the range end. Null
    // when out of memory. Caller frees.
    QvHandle BuildCombined() const;
    // The parts of that block in block order: the tempo part first, then one per entry.
    std::vector<CombinedPart> CombinedParts() const;
    // The records of one part of that block (0 the tempo part, k the entry k - 1) in out, without
    // the end record: statistics taken part by part hold one track unpacked, not the whole set.
    // False when out of memory or the copies do not unpack.
    bool BuildCombinedPart(size_t part, std::vector<EventRecord>& out) const;

    bool PrepareTempo();
    // The work block carries headroom bytes behind the records for the plug-ins to add to.
    bool PrepareTrack(int i, size_t headroom = kHeadroomBytes);
    // Once a prepared block: in a single run over a whole track it leaves the block as the
    // track's new records, which a second collect would not read as the same.
    bool CollectTrack(int i);
    bool WriteBackTrack(int i);
    bool WriteBackTempo();
    // Ends an apply: frees the work block and the tempo list, and repaints.
    void Finish();

    // The same steps on works of their own. Distinct works of distinct entries may be prepared,
    // collected and written back on different threads at once, once ReserveWriteBacks has said
    // yes; nothing here repaints, so the caller reports each written entry to TrackWritten. They
    // take the Expression* controller as it was then, so that the threads read no setting.
    // Prepared from tempo (the tempo list a track is given), with headroom as PrepareTrack.
    bool PrepareWork(TrackWork& w, int i, const std::vector<EventRecord>& tempo,
                     size_t headroom = kHeadroomBytes) const;
    // Reads w.used records at most; leaves the next track's tempo list in w.tempoOut. Once a
    // prepared block, as CollectTrack.
    bool CollectWork(TrackWork& w) const;
    bool WriteBackWork(TrackWork& w);
    // Makes every entry's record of what its write-back placed outside the range ahead of time;
    // false when an entry's track is listed twice, whose write-backs must not overlap.
    bool ReserveWriteBacks();
    void TrackWritten(int i);
    // The tempo list between tracks, as PrepareTempo made it or the last collect left it.
    std::vector<EventRecord> TempoList() const;
    bool SetTempoList(const std::vector<EventRecord>& list);
    // The tempo list collecting would leave from a block of records (sorted, end record last)
    // that holds nothing but tempo records.
    std::vector<EventRecord> TemposLeftBy(std::vector<EventRecord> records) const;

    // On the locked work block between PrepareTrack and CollectTrack. False when the block has no
    // room for the record that would have to be put first.
    bool SetInitialTempo(EventRecord* records, int bpm);
    bool SetInitialController(EventRecord* records, int controller, int value);
    bool SetInitialPitchWheel(EventRecord* records, int wheel);

    // The work block as the chain runner sees it.
    QvHandle* WorkBlockHandle() { return &m_hWork; }
    uint32_t WorkCount() const { return m_nWorkCount; }
    // Tells the walks of CollectTrack how far the block was filled (records, end included).
    void SetWorkUsed(uint32_t records) {
        m_nWorkUsed = records;
        m_WorkHint = MergeHint{};
    }

    int TrackCount() const { return int(m_Entries.size()); }
    uint32_t RangeStart() const { return m_nFrom; }
    uint32_t RangeEnd() const { return m_nTo; }
    int TempoAtStart() const { return m_nTempoAtStart; }
    uint32_t TempoCount() const { return m_nTempoCount; }
    uint32_t TempoListCount() const { return m_nTempoListCount; }
    int Channel() const { return m_nChannel; }
    const WorkTrackEntry& Entry(int i) const { return m_Entries[size_t(i)]; }
    CSong* Song() const { return m_pSong; }
    // Null: nothing is repainted.
    void SetViews(IWorkingSetViews* views) { m_pViews = views; }

    // Initial-state records of an entry at time t; result: how many were written to out (at most 4).
    int InitialRecords(const WorkTrackEntry& e, uint32_t t, EventRecord* out) const;

private:
    bool ExtractEntries();
    bool ExtractEntry(WorkTrackEntry& e);
    // Unpacks an entry's copies to out (or reads them from the song); false when they are not
    // what was extracted.
    bool CopiesOf(const WorkTrackEntry& e, EventRecord* out) const;
    void MarkWritten(int i);
    // The records of e's track its write-back drops unlooked at (copiedEnd): none unless they are
    // still the song's records the work was filled from.
    std::pair<uint32_t, uint32_t> DroppedRun(const WorkTrackEntry& e, const CMidiTrack& t) const;
    static int InitialRecords(const WorkTrackEntry& e, uint32_t t, uint8_t exprCtrl, EventRecord* out);
    void FreeAll();
    void FreeApplyBlocks();
    void NotifyTrackChanged(int trackIndex);
    void NotifyAllChanged();
    uint32_t WorkBound() const;
    bool InsertFirst(EventRecord* records, const EventRecord& r);
    // Fills a work block: the tempo list, the entry's initial state, its events and the end record,
    // sorted. count records, which the block holds. False when the copies do not unpack.
    bool FillWork(EventRecord* out, uint32_t count, const WorkTrackEntry& e, const EventRecord* tempo,
                  uint32_t tempoCount, uint8_t exprCtrl, std::vector<EventRecord>& sortBuffer) const;
    // What collecting finds in a filled block of bound records: marks what the merge must not take
    // and counts what it takes and which tempo records go on. False when no end record is in it.
    struct Collected {
        uint32_t end = 0, merge = 0, tempos = 0;
        bool haveStart = false;
        EventRecord startTempo{};
        // The tempo records kept, taken as they are walked past: spread over the block, so that
        // walking from the first to the last of them would walk the whole track again.
        std::vector<EventRecord> tempoRecords;
        MergeHint hint;
    };
    // ready: the write-back will replace every record of the track (ReadiesTrack), so the walk
    // also leaves the block as the track's new records, merged, repaired and closed up, unless the
    // records it takes are out of order.
    template <bool ready>
    bool ScanCollect(EventRecord* r, uint32_t bound, const WorkTrackEntry& e, uint8_t exprCtrl, Collected& c) const;
    bool Collect(EventRecord* r, uint32_t bound, const WorkTrackEntry& e, uint8_t exprCtrl, Collected& c) const;
    bool ReadiesTrack(const WorkTrackEntry& e) const;
    // The write-back of a block the collect left ready: its records are copied over the track's.
    // False when it was not left ready, the track changed since or its block cannot grow.
    bool WriteBackReady(const WorkTrackEntry& e, QvHandle block, MergeHint& hint, std::vector<EventRecord>& outside);
    void CopyTempos(const Collected& c, EventRecord* out) const;

    IWorkingSetViews* m_pViews = nullptr;
    CSong* m_pSong = nullptr;
    std::vector<int> m_Indexes;
    uint32_t m_nFrom = 0;
    uint32_t m_nTo = 0;
    uint32_t m_nTempoCount = 0;
    int m_nTempoAtStart = -1;
    uint32_t m_nConductorEnd = 0;  // the conductor's end when extracted
    QvHandle m_hTempo = nullptr;
    std::vector<WorkTrackEntry> m_Entries;
    bool m_bExtracted = false;
    bool m_bSingleRun = false;
    bool m_bCopiesFromSong = false;  // the single run's copies are read from the song's tracks
    QvHandle m_hTempoList = nullptr;
    uint32_t m_nTempoListCount = 0;
    QvHandle m_hWork = nullptr;
    uint32_t m_nWorkCount = 0;
    uint32_t m_nWorkUsed = 0;
    MergeHint m_WorkHint;
    uint8_t m_byExprCtrl = kDefaultExprCtrl;
    uint8_t m_byWorkExpr = kDefaultExprCtrl;  // the Expression* controller of the works, as ReserveWriteBacks found it
    int m_nWorkEntry = -1;
    int m_nChannel = 0;
    // Per track index (-1 the conductor): what the last write-back placed outside the range. The
    // range's own records are replaced at every apply; these must go too, or applying again
    // would stack them.
    // Node-based, so a track's list stays where it is while others are added.
    std::unordered_map<int, std::vector<EventRecord>> m_Outside;
    // Scratch space of the sorts, kept from track to track.
    std::vector<EventRecord> m_SortBuffer;
    std::vector<EventRecord>& OutsideOf(int trackIndex);
};

}  // namespace qv
