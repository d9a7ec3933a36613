#include "modeling/chain_runner.h"

#include <algorithm>
#include <cstring>

#include "modeling/event_thinning.h"
#include "platform/program_folder.h"
#include "resources/strings.h"
#include "songmodel/event_record.h"
#include "songmodel/midi_track.h"
#include "songmodel/song.h"
#include "songmodel/working_set.h"

namespace qv {

namespace {

IProgress* g_pConvProgress = nullptr;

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

int CountConvSteps(IProgress* progress) {
    g_pConvProgress = progress;
    int n = 0;
    for (const ConvStep& s : CurrentRecipe().steps) n += s.IsActive();
    return 2 + n;
}

void ConvProgressStep() {
    if (g_pConvProgress) g_pConvProgress->Step();
}

void ReleaseConvProgress() { g_pConvProgress = nullptr; }

std::string MakeConverterPath(int number) {
    return platform::ProgramFolder() + "Conv" + std::to_string(int16_t(number)) + ".so";
}

void PrepareTrackEvents(QvHandle* block, int32_t* used, int32_t* capacity, uint8_t exprCtrl, uint32_t rangeStart) {
    const ConvParams& p = GlobalConvParams();
    if (block && *block && *used >= 8) {
        auto* r = static_cast<EventRecord*>(mem::Lock(*block));
        uint32_t n = uint32_t(std::min(size_t(*used), mem::Size(*block)) / 8);
        // Initial records go on the channel of the last note (else of the last channel message);
        // a block with neither gets none, so a track without music stays without events.
        int channel = -1, messageChannel = -1;
        bool seenTempo = false, seenExpr = false, seenPan = false, marked = false;
        auto firstOrDelete = [&](EventRecord& x, bool& seen, uint16_t value) {
            if (!seen) x.b[5] = uint8_t(value);
            else {
                x.MarkDeleted();
                marked = true;
            }
            seen = true;
        };
        uint32_t end = 0;
        for (; end < n && !r[end].IsEnd(); ++end) {
            EventRecord& x = r[end];
            if (x.IsChannelMessage()) messageChannel = x.Channel();
            if (x.IsNote()) {
                channel = x.NoteChannel();
                if (!p.keep[kKeepVelocity]) x.b[4] = uint8_t(std::min<uint16_t>(p.initial[1], 127));
            } else if (x.IsTempo()) {
                if (!p.keep[kKeepTempo]) firstOrDelete(x, seenTempo, std::clamp<uint16_t>(p.initial[0], 10, 250));
            } else if (x.IsController(exprCtrl)) {
                if (!p.keep[kKeepExpr]) firstOrDelete(x, seenExpr, std::min<uint16_t>(p.initial[2], 127));
            } else if (x.IsChannelMessage() && x.StatusType() == 0xE0) {
                if (!p.keep[kKeepWheel]) {
                    x.MarkDeleted();
                    marked = true;
                }
            } else if (x.IsController(1)) {
                if (!p.keep[kKeepMod]) {
                    x.MarkDeleted();
                    marked = true;
                }
            } else if (x.IsController(10)) {
                if (!p.keep[kKeepPan]) firstOrDelete(x, seenPan, std::min<uint16_t>(p.initial[3], 127));
            }
        }
        if (end < n) {
            n = end + 1;
            if (marked) n -= CompactEvents(r, end);
            if (channel < 0) channel = messageChannel;
            const uint8_t cc = uint8_t(0xB0 | (channel & 0x0F));
            // Pan first, then Expression* before it: both go to their sorted place at the start.
            if (channel >= 0 && !p.keep[kKeepPan] && !seenPan && int32_t(n * 8) < *capacity) {
                InsertSorted(r, n++, EventRecord::ChannelMessage(rangeStart, cc, 10, uint8_t(std::min<uint16_t>(p.initial[3], 127))));
            }
            if (channel >= 0 && !p.keep[kKeepExpr] && !seenExpr && int32_t(n * 8) < *capacity) {
                InsertSorted(r, n++, EventRecord::ChannelMessage(rangeStart, cc, exprCtrl, uint8_t(std::min<uint16_t>(p.initial[2], 127))));
            }
            *used = int32_t(n * 8);
        }
        mem::Unlock(*block);
    }
    ConvProgressStep();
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

int ConvertTrack(uint32_t timeSignature, uint32_t division, uint8_t exprCtrl, QvHandle* block, uint32_t count,
                 uint32_t rangeStart, int32_t* usedOut, std::string* failedFile, ConverterLibraries* libraries) {
    if (!*block || size_t(count) * 8 > kMaxWorkCapacity) return 0;
    int32_t used = int32_t(count * 8);
    const int32_t capacity = int32_t(std::min(mem::Size(*block), kMaxWorkCapacity) & ~size_t(7));
    if (capacity < used) return 0;
    int32_t room = capacity;
    ConverterLibraries ownLibraries;
    if (!libraries) libraries = &ownLibraries;
    PrepareTrackEvents(block, &used, &room, exprCtrl, rangeStart);
    for (ConvStep& step : CurrentRecipe().steps) {
        if (!step.IsActive() || !step.Blob()) continue;
        const QV12ConvertFn fn = libraries->Find(step.number, failedFile);
        if (!fn) return 0;
        const int32_t result = fn(0, step.Blob(), block, &room, &used, &GlobalConvParams(), step.depths,
                                  timeSignature, 0, division & 0xFFFF, exprCtrl);
        if (!result || room != capacity || !WorkBlockIsSound(*block, used, capacity)) return 0;
        ConvProgressStep();
    }
    OptimizeConvertedEvents(block, &used, &room, exprCtrl);
    if (usedOut) *usedOut = used;
    return 1;
}

namespace {

// A plug-in whose output does not fit frees the block and clears the handle: the track runs again
// from its copy in a block with more room, until the output fits or no larger block can be had.
bool ConvertTrackWithRoom(CWorkingSet& ws, int i, uint32_t timeSig, uint32_t division, uint8_t exprCtrl,
                          int32_t* used, std::string& failedFile, ConverterLibraries& libraries) {
    size_t headroom = CWorkingSet::kHeadroomBytes;
    for (;;) {
        if (!ws.PrepareTrack(i, headroom)) return false;
        const size_t records = size_t(ws.WorkCount()) * sizeof(EventRecord);
        if (ConvertTrack(timeSig, division, exprCtrl, ws.WorkBlockHandle(), ws.WorkCount(), ws.RangeStart(), used,
                         &failedFile, &libraries))
            return true;
        if (*ws.WorkBlockHandle() || !failedFile.empty() || records + headroom >= kMaxWorkCapacity) return false;
        headroom = std::min(2 * (records + headroom), kMaxWorkCapacity - records);
    }
}

int Transform(TransformRequest& req, std::string& failedFile) {
    CWorkingSet* ws = req.workingSet;
    if (!ws || !ws->Song()) return 0;
    FillConvParams(req.params, req.thinning);
    const int steps = CountConvSteps(req.progress);
    if (req.progress) {
        req.progress->Begin(long(ws->TrackCount()) * steps + 2);
        req.progress->PostEnd();
    }
    if (!ws->PrepareTempo()) return 0;
    ConvProgressStep();
    const CSong& song = *ws->Song();
    const uint32_t timeSig = uint32_t(song.m_nNumerator & 0xFF) | uint32_t(song.m_nDenomPower & 0x1F) << 8;
    const uint32_t division = uint32_t(song.m_nDivision) & 0xFFFF;
    ConverterLibraries libraries;
    for (int i = 0; i < ws->TrackCount(); ++i) {
        int32_t used = 0;
        if (!ConvertTrackWithRoom(*ws, i, timeSig, division, req.exprCtrl, &used, failedFile, libraries)) return 0;
        ws->SetWorkUsed(uint32_t(used / 8));
        if (!ws->CollectTrack(i) || !ws->WriteBackTrack(i)) return 0;
    }
    ConvProgressStep();
    if (!ws->WriteBackTempo()) return 0;
    ws->Finish();
    return 1;
}

}  // namespace

int RunTransformation(TransformRequest& req) {
    if (!req.modified) return 1;
    std::string failedFile;
    const int result = Transform(req, failedFile);
    // The caller's progress lives no longer than its run.
    ReleaseConvProgress();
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
