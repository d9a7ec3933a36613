#include "modeling/chain_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <unistd.h>

#include "platform/program_folder.h"
#include "platform/resident_memory.h"
#include "resources/strings.h"
#include "songmodel/event_record.h"
#include "songmodel/midi_track.h"
#include "songmodel/packed_records.h"
#include "songmodel/run_sort.h"
#include "songmodel/song.h"
#include "songmodel/working_set.h"
#include "tools/event_thinning.h"

namespace qv {

namespace {

enum Keep { kKeepTempo, kKeepVelocity, kKeepExpr, kKeepWheel, kKeepMod, kKeepPan };

// Puts r at its sorted place among the n records (end included); the caller checked the room.
void InsertSorted(EventRecord* records, uint32_t n, const EventRecord& r) {
    EventRecord* at = std::lower_bound(records, records + n - 1, r, [](const EventRecord& a, const EventRecord& b) {
        return CompareTrackEvents(a, b) < 0;
    });
    std::memmove(at + 1, at, size_t(records + n - at) * sizeof(EventRecord));
    *at = r;
}

}  // namespace

int CountConvSteps(const ConversionRecipe& recipe) {
    int n = 0;
    for (const ConvStep& s : recipe.steps) n += s.IsActive();
    return 2 + n;
}

std::string MakeConverterPath(int number) {
    return platform::ProgramFolder() + "Conv" + std::to_string(int16_t(number)) + ".so";
}

void PrepareTrackEvents(const ConvParams& p, QvHandle* block, int32_t* used, int32_t* capacity, uint8_t exprCtrl,
                        uint32_t rangeStart, ThinDigest* digest) {
    if (digest) *digest = ThinDigest{};
    if (block && *block && *used >= 8) {
        auto* r = static_cast<EventRecord*>(mem::Lock(*block));
        uint32_t n = uint32_t(std::min(size_t(*used), mem::Size(*block)) / 8);
        // The digest is taken of each record as this walk leaves it, so that no walk of its own
        // follows; a record inserted after the walk has it taken again.
        ThinDigest unused;
        ThinDigestTaker taker(digest ? *digest : unused, digest != nullptr, n);
        // Initial records go on the channel of the last note (else of the last channel message);
        // a block with neither gets none, so a track without music stays without events.
        int channel = -1, messageChannel = -1;
        bool seenTempo = false, seenExpr = false, seenPan = false, marked = false;
        auto firstOrDelete = [&](EventRecord& x, bool& seen, uint16_t value) {
            if (!seen) {
                if (x.IsTempo()) x.SetBpm(uint8_t(value));
                else x.SetData2(uint8_t(value));
            } else {
                x.MarkDeleted();
                marked = true;
            }
            seen = true;
        };
        auto drop = [&](EventRecord& x) {
            x.MarkDeleted();
            marked = true;
        };
        // Read once: a byte stored to a record might otherwise be one of the parameters'.
        const bool keepVelocity = p.keep[kKeepVelocity], keepTempo = p.keep[kKeepTempo], keepExpr = p.keep[kKeepExpr],
                   keepWheel = p.keep[kKeepWheel], keepMod = p.keep[kKeepMod], keepPan = p.keep[kKeepPan];
        const uint8_t velocity = uint8_t(std::min<uint16_t>(p.initial[1], 127));
        const uint16_t tempo = std::clamp<uint16_t>(p.initial[0], 10, 250);
        const uint16_t expr = std::min<uint16_t>(p.initial[2], 127), pan = std::min<uint16_t>(p.initial[3], 127);
        uint32_t end = 0;
        for (; end < n; ++end) {
            EventRecord& x = r[end];
            if (x.IsNote()) {
                channel = x.NoteChannel();
                if (!keepVelocity) x.SetVelocity(velocity);
                continue;
            }
            if (x.IsEnd()) break;
            if (x.IsChannelMessage()) messageChannel = x.Channel();
            // What is kept or set is told by the kinds the thinning tells apart.
            const int kind = ThinKindOf(x, exprCtrl);
            switch (kind) {
                case kThinTempo:
                    if (!keepTempo) firstOrDelete(x, seenTempo, tempo);
                    break;
                case kThinExpr:
                    if (!keepExpr) firstOrDelete(x, seenExpr, expr);
                    break;
                case kThinWheel:
                    if (!keepWheel) drop(x);
                    break;
                case kThinMod:
                    if (!keepMod) drop(x);
                    break;
                case kThinPan:
                    if (!keepPan) firstOrDelete(x, seenPan, pan);
                    break;
                default:
                    continue;
            }
            if (digest && !x.IsDeleted()) taker.Take(kind, x);
        }
        taker.Finish();
        if (end < n) {
            n = end + 1;
            if (marked) n -= CompactEvents(r, end);
            if (channel < 0) channel = messageChannel;
            const uint8_t cc = uint8_t(0xB0 | (channel & 0x0F));
            // Pan first, then Expression* before it: both go to their sorted place at the start.
            const uint32_t kept = n;
            if (channel >= 0 && !p.keep[kKeepPan] && !seenPan && int32_t(n * 8) < *capacity) {
                InsertSorted(r, n++, EventRecord::ChannelMessage(rangeStart, cc, 10, uint8_t(std::min<uint16_t>(p.initial[3], 127))));
            }
            if (channel >= 0 && !p.keep[kKeepExpr] && !seenExpr && int32_t(n * 8) < *capacity) {
                InsertSorted(r, n++, EventRecord::ChannelMessage(rangeStart, cc, exprCtrl, uint8_t(std::min<uint16_t>(p.initial[2], 127))));
            }
            if (digest && n != kept) {
                *used = int32_t(n * 8);
                mem::Unlock(*block);
                *digest = DigestThinKinds(*block, *used, exprCtrl);
                return;
            }
            *used = int32_t(n * 8);
        }
        mem::Unlock(*block);
    }
}

bool WorkBlockIsSound(QvHandle block, int32_t used, int32_t capacity) {
    if (!block || used < 8 || used % 8 || used > capacity || size_t(capacity) > mem::Size(block)) return false;
    const auto* r = static_cast<const EventRecord*>(block->data);
    return r[used / 8 - 1].IsEnd();
}

QV12ConvertFn ConverterLibraries::Find(int number, std::string* failedFile) {
    for (const Loaded& l : m_Loaded)
        if (l.number == number) return l.fn;
    auto library = std::make_unique<platform::DynamicLibrary>();
    const std::string path = MakeConverterPath(number);
    auto fn = library->Open(path) ? reinterpret_cast<QV12ConvertFn>(library->Symbol(conv::kExportName)) : nullptr;
    if (!fn) {
        if (failedFile) *failedFile = path.substr(path.find_last_of('/') + 1);
        return nullptr;
    }
    m_Loaded.push_back({number, std::move(library), fn});
    return fn;
}

namespace {

bool HoldsPhraseMarker(QvHandle block, int32_t used) {
    const auto* r = static_cast<const EventRecord*>(block->data);
    const size_t n = std::min(size_t(used) / 8, mem::Size(block) / 8);
    for (size_t i = 0; i < n && !r[i].IsEnd(); ++i)
        if (r[i].IsMarker()) return true;
    return false;
}

}  // namespace

int ConvertTrack(const ChainInputs& in, TrackConversion& track) {
    QvHandle* const block = track.block;
    if (!in.recipe || !block || !*block || size_t(track.count) * 8 > kMaxWorkCapacity) return 0;
    int32_t used = int32_t(track.count * 8);
    const int32_t capacity = int32_t(std::min(mem::Size(*block), kMaxWorkCapacity) & ~size_t(7));
    if (capacity < used) return 0;
    int32_t room = capacity;
    ConverterLibraries ownLibraries;
    ConverterLibraries& libraries = track.libraries ? *track.libraries : ownLibraries;
    ThinDigest prepared;
    PrepareTrackEvents(in.params, block, &used, &room, in.exprCtrl, track.rangeStart, &prepared);
    track.progress.Step();
    track.endFacts = TrackEndFacts(track.trackEnd);
    // A style made for marked phrases has nothing to shape in a range without a marker.
    const bool unmarked = RequiresPhraseMarkers(in.recipe->header) && !HoldsPhraseMarker(*block, used);
    for (const ConvStep& step : in.recipe->steps) {
        if (!step.IsActive() || !step.Blob()) continue;
        if (unmarked) {
            track.progress.Step();
            continue;
        }
        const QV12ConvertFn fn = libraries.Find(step.number, &track.failedFile);
        if (!fn) return 0;
        const int32_t result = fn(0, step.Blob(), block, &room, &used, &in.params, step.depths, in.timeSignature, 0,
                                  in.division & 0xFFFF, in.exprCtrl);
        if (!result || room != capacity || !WorkBlockIsSound(*block, used, capacity)) return 0;
        track.progress.Step();
    }
    OptimizeChangedEvents(block, &used, in.exprCtrl, in.params.optimize, std::move(prepared), &track.endFacts);
    track.progress.Step();
    track.used = used;
    return 1;
}

namespace {

// What a channel message sets: its status (channel included) and, for a controller or a key's
// pressure, the number it is for.
uint32_t SettingOf(const EventRecord& r) {
    const uint8_t type = r.StatusType();
    return uint32_t(r.Status()) << 8 | (type == 0xA0 || type == 0xB0 ? r.Data1() : 0);
}

}  // namespace

void KeepWithinTrackEnd(QvHandle block, int32_t* used, uint32_t trackEnd, const TrackEndFacts* known) {
    if (!block || *used < 8) return;
    auto* r = static_cast<EventRecord*>(mem::Lock(block));
    const uint32_t n = uint32_t(std::min(size_t(*used), mem::Size(block)) / 8);
    // Most tracks have nothing past their end: found in the same walk, without the table below.
    // Where only phrase markers lie past it, none of the track's settings is moved: the markers
    // past it go, found from the first one past the track's own end, and the block closes up
    // from the first record deleted.
    TrackEndFacts facts(trackEnd);
    if (known && known->walked && known->trackEnd == trackEnd && known->end <= n) {
        facts = *known;
    } else {
        while (facts.end < n && facts.Take(r[facts.end], facts.end)) ++facts.end;
    }
    const uint32_t end = facts.end, latestMessage = facts.latestMessage, latestMarker = facts.latestMarker;
    const uint32_t firstLateMarker = facts.firstLateMarker;
    uint32_t firstDeleted = facts.firstDeleted;
    const uint64_t bound = facts.bound;
    if (std::max(latestMessage, latestMarker) <= bound) {
        mem::Unlock(block);
        return;
    }
    if (latestMessage <= bound) {
        for (uint32_t i = firstLateMarker; i < end; ++i)
            if (r[i].IsMarker() && r[i].Time() > bound) {
                r[i].MarkDeleted();
                firstDeleted = std::min(firstDeleted, i);
            }
        *used -= int32_t(CompactEvents(r + firstDeleted, end - firstDeleted) * 8);
        mem::Unlock(block);
        return;
    }
    struct Setting {
        int64_t sounding = -1;  // the last record at or before the end
        int64_t first = -1;     // the first record past it
        EventRecord last{};     // the last record past it
    };
    // Settings by their place in a table of every status and number, filled as they turn up.
    std::vector<uint16_t> slot(size_t(0xF0 - 0x80) << 8, 0);
    std::vector<Setting> settings(1);
    for (uint32_t i = 0; i < end; ++i) {
        EventRecord& x = r[i];
        // A phrase marker past the end would mark a phrase the track does not have, and carry
        // the track's end out to it.
        if (x.IsMarker() && x.Time() > bound) x.MarkDeleted();
        if (!x.IsChannelMessage()) continue;
        uint16_t& at = slot[SettingOf(x) - (0x80u << 8)];
        if (!at) {
            at = uint16_t(settings.size());
            settings.emplace_back();
        }
        Setting& s = settings[at];
        if (x.Time() <= bound) {
            s.sounding = i;
            continue;
        }
        if (s.first < 0) s.first = i;
        s.last = x;
        x.MarkDeleted();
    }
    // What the last of them left sounding sounds from the end on, where it differs from what
    // sounds there. Without a record of its own before the end, the track's own value sounds,
    // which is what a step that shaped nothing there would leave.
    bool moved = false;
    for (const Setting& s : settings) {
        if (s.first < 0 || s.sounding < 0) continue;
        const EventRecord& at = r[s.sounding];
        if (at.b[4] == s.last.b[4] && at.b[5] == s.last.b[5]) continue;
        r[s.first] = s.last;
        r[s.first].SetTime(bound);
        moved = true;
    }
    const uint32_t removed = CompactEvents(r, end);
    *used -= int32_t(removed * 8);
    // The block is in order but for the records just moved: a merge of its runs sorts it.
    if (moved) {
        std::vector<EventRecord> buffer;
        StableSortRuns(r, size_t(*used) / 8, [](const EventRecord& a, const EventRecord& b) {
            return CompareTrackEvents(a, b) < 0;
        }, buffer, [](EventRecord* first, EventRecord* last) { SortTrackEvents(first, size_t(last - first)); });
    }
    mem::Unlock(block);
}

namespace {

// A plug-in whose output does not fit frees the block and clears the handle: the track runs again
// from its copy in a block with more room, until the output fits or no larger block can be had.
// prepare(headroom, &count) fills *block with the track's count records and that much headroom.
template <class Prepare>
bool ConvertWithRoom(Prepare prepare, const ChainInputs& in, TrackConversion& track) {
    size_t headroom = CWorkingSet::kHeadroomBytes;
    for (;;) {
        uint32_t count = 0;
        if (!prepare(headroom, &count)) return false;
        track.count = count;
        const size_t records = size_t(count) * sizeof(EventRecord);
        if (ConvertTrack(in, track)) return true;
        if (*track.block || !track.failedFile.empty() || records + headroom >= kMaxWorkCapacity) return false;
        headroom = std::min(2 * (records + headroom), kMaxWorkCapacity - records);
    }
}

// The plug-ins come from libraries; progress counts the passes; a file that could not be loaded is
// named in failedFile.
bool ConvertTrackWithRoom(CWorkingSet& ws, int i, const ChainInputs& in, ConverterLibraries& libraries,
                          PassCounter progress, int32_t* used, std::string& failedFile) {
    auto prepare = [&](size_t headroom, uint32_t* count) {
        if (!ws.PrepareTrack(i, headroom)) return false;
        *count = ws.WorkCount();
        return true;
    };
    TrackConversion track{.block = ws.WorkBlockHandle(),
                          .rangeStart = ws.RangeStart(),
                          .trackEnd = ws.Entry(i).trackEnd,
                          .libraries = &libraries,
                          .progress = progress};
    if (!ConvertWithRoom(prepare, in, track)) {
        failedFile = std::move(track.failedFile);
        return false;
    }
    *used = track.used;
    KeepWithinTrackEnd(*ws.WorkBlockHandle(), used, ws.Entry(i).trackEnd, &track.endFacts);
    return true;
}

// The same on a work of its own, from the tempo list the track is given.
bool ConvertWorkWithRoom(const CWorkingSet& ws, TrackWork& w, int i, const std::vector<EventRecord>& tempo,
                         const ChainInputs& in, ConverterLibraries& libraries, PassCounter progress,
                         std::string& failedFile) {
    auto prepare = [&](size_t headroom, uint32_t* count) {
        if (!ws.PrepareWork(w, i, tempo, headroom)) return false;
        *count = w.count;
        return true;
    };
    TrackConversion track{.block = &w.block,
                          .rangeStart = ws.RangeStart(),
                          .trackEnd = ws.Entry(i).trackEnd,
                          .libraries = &libraries,
                          .progress = progress};
    if (!ConvertWithRoom(prepare, in, track)) {
        failedFile = std::move(track.failedFile);
        return false;
    }
    int32_t used = track.used;
    KeepWithinTrackEnd(w.block, &used, ws.Entry(i).trackEnd, &track.endFacts);
    w.used = uint32_t(used / 8);
    return true;
}

// The tempo list a track hands on when no step changes tempo: what the keep flags do to the tempo
// records alone (thinning leaves a kind alone that no step changed). Only a guess, which is
// checked before its result is used.
std::vector<EventRecord> TempoHandedOn(const CWorkingSet& ws, const std::vector<EventRecord>& tempo,
                                       const ChainInputs& in) {
    const size_t n = tempo.size() + 1;
    QvHandle h = mem::Alloc(n * sizeof(EventRecord));
    if (!h) return tempo;
    auto* r = static_cast<EventRecord*>(h->data);
    std::copy(tempo.begin(), tempo.end(), r);
    r[n - 1] = EventRecord::End(std::min(ws.RangeEnd(), kMaxTick));
    int32_t used = int32_t(n * sizeof(EventRecord)), room = used;
    PrepareTrackEvents(in.params, &h, &used, &room, in.exprCtrl, ws.RangeStart());
    r = static_cast<EventRecord*>(h->data);
    std::vector<EventRecord> after(r, r + std::min(size_t(used) / 8, mem::Size(h) / 8));
    mem::Free(h);
    return ws.TemposLeftBy(std::move(after));
}

// Each thread holds a track's work in memory (its copy, the plug-ins' lists) while it runs; below
// the working set's bound a run is over before threads would pay for themselves.
constexpr unsigned kMaxTransformThreads = CWorkingSet::kMostThreads;
constexpr uint64_t kThreadedRecords = CWorkingSet::kThreadedRecords;

// Tracks transformed side by side. Each track is given the tempo list the tracks before it leave,
// so a track is worked on from a guess of that list and settled in track order: when the guess was
// wrong (a step changed tempo), it runs again from the real list before the next one settles.
// Write-backs follow their own settling, and none follows a failed track, as one after another.
class SideBySide {
public:
    // Past returnAbove bytes resident (0: never), each thread gives its freed pages back before
    // its next track.
    SideBySide(CWorkingSet& ws, const ChainInputs& inputs, ConverterLibraries& libraries, size_t returnAbove)
        : m_ws(ws),
          m_Inputs(inputs),
          m_Libraries(libraries),
          m_Written(size_t(ws.TrackCount()), 0),
          m_nReturnAbove(returnAbove) {}

    // 1 done, 0 failure (failedFile as one after another), -1 no thread could be started.
    int Run(unsigned threads, IProgress* progress, std::string& failedFile) {
        m_Tempo = m_ws.TempoList();
        m_Guesses.push_back(m_Tempo);
        for (int k = 0; k < 3; ++k) {
            std::vector<EventRecord> next = TempoHandedOn(m_ws, m_Guesses.back(), m_Inputs);
            if (SameRecords(next, m_Guesses.back())) break;
            m_Guesses.push_back(std::move(next));
        }
        std::vector<std::thread> pool;
        try {
            for (unsigned t = 0; t < threads; ++t) {
                pool.emplace_back([this] { Work(); });
            }
        } catch (...) {
        }
        if (pool.empty()) return -1;
        long reported = 0;
        auto report = [&] {
            for (const long steps = m_Steps.load(); reported < steps; ++reported)
                if (progress) progress->Step();
        };
        {
            std::unique_lock lock(m_Mutex);
            while (m_nFinished < long(pool.size())) {
                m_Done.wait_for(lock, std::chrono::milliseconds(10));
                lock.unlock();
                report();
                lock.lock();
            }
        }
        for (auto& t : pool) t.join();
        report();
        for (int i = 0; i < m_ws.TrackCount(); ++i)
            if (m_Written[size_t(i)]) m_ws.TrackWritten(i);
        if (m_nFailedAt >= 0) {
            failedFile = m_strFailedFile;
            return 0;
        }
        return m_ws.SetTempoList(m_Tempo) ? 1 : 0;
    }

private:
    static bool SameRecords(const std::vector<EventRecord>& a, const std::vector<EventRecord>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(EventRecord)) == 0);
    }

    const std::vector<EventRecord>& Guess(int i) const { return m_Guesses[std::min(size_t(i), m_Guesses.size() - 1)]; }

    // Under the lock: the earliest failure in track order decides the message.
    void FailAt(int i, const std::string& file) {
        if (m_nFailedAt < 0 || i < m_nFailedAt) {
            m_nFailedAt = i;
            m_strFailedFile = file;
        }
        m_Settled.notify_all();
    }

    void Work() {
        const PassCounter progress(&m_Steps);
        TrackWork w;
        int current = -1;
        try {
            for (int i; (i = m_nNext.fetch_add(1)) < m_ws.TrackCount();) {
                current = i;
                // What the last track's steps freed would otherwise stay with this thread; given
                // back only near the allowance, since the pages are then touched anew.
                if (m_nReturnAbove && platform::ResidentBytes() > m_nReturnAbove) platform::ReturnFreeHeapPages();
                std::string file;
                bool ok = ConvertWorkWithRoom(m_ws, w, i, Guess(i), m_Inputs, m_Libraries, progress, file) &&
                          m_ws.CollectWork(w);
                {
                    std::unique_lock lock(m_Mutex);
                    m_Settled.wait(lock, [&] { return m_nSettled == i || (m_nFailedAt >= 0 && m_nFailedAt < i); });
                    if (m_nSettled != i) break;
                    if (!SameRecords(Guess(i), m_Tempo)) {
                        file.clear();
                        ok = ConvertWorkWithRoom(m_ws, w, i, m_Tempo, m_Inputs, m_Libraries, progress, file) &&
                             m_ws.CollectWork(w);
                    }
                    if (!ok) {
                        FailAt(i, file);
                        break;
                    }
                    m_Tempo = w.tempoOut;
                    m_nSettled = i + 1;
                    m_Settled.notify_all();
                }
                if (!m_ws.WriteBackWork(w)) {
                    std::lock_guard lock(m_Mutex);
                    FailAt(i, std::string());
                    break;
                }
                m_Written[size_t(i)] = 1;
            }
        } catch (...) {
            std::lock_guard lock(m_Mutex);
            FailAt(std::max(0, current), std::string());
        }
        std::lock_guard lock(m_Mutex);
        ++m_nFinished;
        m_Done.notify_all();
    }

    CWorkingSet& m_ws;
    const ChainInputs& m_Inputs;
    ConverterLibraries& m_Libraries;
    std::vector<std::vector<EventRecord>> m_Guesses;
    std::vector<char> m_Written;
    std::atomic<int> m_nNext{0};
    std::atomic<long> m_Steps{0};
    const size_t m_nReturnAbove;
    std::mutex m_Mutex;
    std::condition_variable m_Settled, m_Done;
    // Under the mutex:
    int m_nSettled = 0;
    std::vector<EventRecord> m_Tempo;  // the tempo list the settled tracks leave
    int m_nFailedAt = -1;
    std::string m_strFailedFile;
    long m_nFinished = 0;
};

int Transform(TransformRequest& req, std::string& failedFile) {
    CWorkingSet* ws = req.workingSet;
    if (!ws || !ws->Song() || !req.recipe) return 0;
    if (!ws->UseExprCtrl(req.exprCtrl)) return 0;
    ChainInputs in;
    in.recipe = req.recipe;
    in.params = MakeConvParams(req.params, req.thinning);
    in.exprCtrl = req.exprCtrl;
    const int steps = CountConvSteps(*req.recipe);
    const PassCounter progress(req.progress);
    if (req.progress) {
        req.progress->Begin(long(ws->TrackCount()) * steps + 2);
        req.progress->PostEnd();
    }
    if (!ws->PrepareTempo()) return 0;
    progress.Step();
    const CSong& song = *ws->Song();
    in.timeSignature = uint32_t(song.m_nNumerator & 0xFF) | uint32_t(song.m_nDenomPower & 0x1F) << 8;
    in.division = uint32_t(song.m_nDivision) & 0xFFFF;
    ConverterLibraries libraries;
    int sideBySide = -1;
    if (const unsigned threads = TransformThreads(*ws, req.threads, req.memoryAllowance, req.recipe);
        threads > 1 && ws->ReserveWriteBacks()) {
        // Every plug-in is loaded here, so that the threads only look them up.
        for (const ConvStep& step : in.recipe->steps)
            if (step.IsActive() && step.Blob() && !libraries.Find(step.number, &failedFile)) return 0;
        // Freed pages matter once the run has taken half of what it may.
        const size_t returnAbove = req.memoryAllowance == TransformRequest::kNoMemoryBound
                                       ? 0
                                       : platform::ResidentBytes() + req.memoryAllowance / 2;
        sideBySide = SideBySide(*ws, in, libraries, returnAbove).Run(threads, req.progress, failedFile);
        if (sideBySide == 0) return 0;
    }
    for (int i = 0; sideBySide < 0 && i < ws->TrackCount(); ++i) {
        int32_t used = 0;
        if (!ConvertTrackWithRoom(*ws, i, in, libraries, progress, &used, failedFile)) return 0;
        ws->SetWorkUsed(uint32_t(used / 8));
        if (!ws->CollectTrack(i) || !ws->WriteBackTrack(i)) return 0;
    }
    progress.Step();
    if (!ws->WriteBackTempo()) return 0;
    ws->Finish();
    return 1;
}

}  // namespace

size_t MemoryAllowanceFor(uint64_t fileBytes, size_t residentBefore) {
    const uint64_t limit = fileBytes > SIZE_MAX / 4 ? SIZE_MAX : fileBytes * 4;
    const size_t resident = platform::ResidentBytes();
    const size_t held = resident > residentBefore ? resident - residentBefore : 0;
    return limit > held ? size_t(limit - held) : 0;
}

namespace {

// What a thread holds while a track runs, in bytes per record of the track (a copy of its records
// is 8): the work block, the thinning's list of the track's own controllers and what the step that
// runs keeps beside them. Steps run one after another, so the step that keeps most sets the figure.
// Measured per style as peak resident memory over one to eight threads on generated songs of 16
// and 64 large tracks (12 to 13.6 bytes, the quantizer 16.7 to 18.4), with a margin.
constexpr size_t kStepBytes = 16;       // lists of the notes at most, or nothing of the track's size
constexpr size_t kQuantizerBytes = 22;  // its onsets' offsets and the order of its sort
// Any step not known here: eight copies and the whole headroom filled.
constexpr size_t kListingStepBytes = 64;
// What the song grows by while the run goes on, whatever the threads, per record of the selection
// and step: the leap accents add pitch-wheel records (measured: 0.6 to 0.7 a step).
constexpr size_t kLeapAddedBytes = 1;
// Beside the records, for a chain of known steps: the thread's stack, its heap's own pages.
constexpr size_t kThreadBytes = 256 * 1024;

size_t StepBytesPerRecord(int number) {
    static constexpr int kListless[] = {38, 40, 42, 44, 46, 48, 49, 51, 54, 55, 56, 57, 58, 59, 60};
    if (number == 53) return kQuantizerBytes;
    return std::find(std::begin(kListless), std::end(kListless), number) != std::end(kListless) ? kStepBytes
                                                                                                : kListingStepBytes;
}

// A thread's work on a track of records records under the recipe's chain; without a recipe, that
// of the chain that holds most.
size_t WorkBytes(size_t records, const ConversionRecipe* recipe) {
    size_t perRecord = recipe ? kStepBytes : kListingStepBytes;
    if (recipe)
        for (const ConvStep& step : recipe->steps)
            if (step.IsActive() && step.Blob()) perRecord = std::max(perRecord, StepBytesPerRecord(step.number));
    return records * perRecord + (perRecord < kListingStepBytes ? kThreadBytes : CWorkingSet::kHeadroomBytes);
}

// What the song grows by during the run, of records records in all.
size_t AddedBytes(size_t records, const ConversionRecipe* recipe) {
    size_t added = 0;
    if (recipe)
        for (const ConvStep& step : recipe->steps)
            if (step.IsActive() && step.Blob() && step.number == 48) added += records * kLeapAddedBytes;
    return added;
}

// Threads side by side each hold one track's work, so as many are taken as the largest tracks'
// work fits in the allowance, less what the song grows by, and one whatever it allows.
unsigned ThreadsWithin(const CWorkingSet& ws, unsigned threads, size_t allowance, const ConversionRecipe* recipe) {
    if (threads <= 1 || allowance == TransformRequest::kNoMemoryBound) return threads;
    std::vector<size_t> work;
    size_t records = 0;
    for (int i = 0; i < ws.TrackCount(); ++i) {
        records += ws.Entry(i).events;
        work.push_back(WorkBytes(size_t(ws.Entry(i).events) + ws.TempoListCount() + 5, recipe));
    }
    const size_t added = AddedBytes(records, recipe);
    allowance = allowance > added ? allowance - added : 0;
    std::sort(work.begin(), work.end(), std::greater<>());
    unsigned t = 1;
    size_t held = work[0];
    while (t < threads && t < work.size() && held <= allowance && work[t] <= allowance - held) held += work[t++];
    return t;
}

}  // namespace

unsigned TransformThreads(const CWorkingSet& ws, unsigned asked, size_t allowance, const ConversionRecipe* recipe) {
    unsigned threads = asked;
    if (!threads) {
        size_t records = 0;
        for (int i = 0; i < ws.TrackCount(); ++i) records += ws.Entry(i).events;
        threads = records < kThreadedRecords ? 1 : std::min(std::thread::hardware_concurrency(), kMaxTransformThreads);
    }
    return ThreadsWithin(ws, std::max(1u, std::min(threads, unsigned(std::max(1, ws.TrackCount())))), allowance,
                         recipe);
}

int RunTransformation(TransformRequest& req) {
    if (!req.modified) return 1;
    std::string failedFile;
    const int result = Transform(req, failedFile);
    if (!result) {
        if (failedFile.empty()) {
            req.error = LoadString(IDS_NO_MEMORY);
        } else {
            const std::string format = LoadString(IDS_CANT_LOAD_CONVERTER);
            req.error = format.substr(0, format.find("%s")) + failedFile;
        }
        return 0;
    }
    req.error.clear();
    req.modified = false;
    if (req.onApplied) req.onApplied();
    return 1;
}

}  // namespace qv
