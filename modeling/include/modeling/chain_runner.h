#pragma once
// The converter chain runner: fills the parameter block, and for every track of a working set
// prepares its work block, runs each active step of the recipe it is given through its plug-in, thins
// the result and hands it back to the working set.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modeling/conv_params.h"
#include "modeling/conv_recipe.h"
#include "modeling/transform_params.h"
#include "platform/dynlib.h"
#include "platform/memblock.h"
#include "platform/progress.h"
#include "songmodel/midi_track.h"
#include "tools/event_thinning.h"

namespace qv {

class CWorkingSet;

// The passes of a run over one track: 2 + the recipe's active steps.
int CountConvSteps(const ConversionRecipe& recipe);

// Where a run counts its passes: on the thread that started it straight into its progress (when
// it has one), on a thread beside it into a counter that the starting thread reports from, since
// the progress bar belongs to that thread.
class PassCounter {
public:
    PassCounter() = default;
    explicit PassCounter(IProgress* progress) : m_pProgress(progress) {}
    explicit PassCounter(std::atomic<long>* steps) : m_pSteps(steps) {}
    void Step() const {
        if (m_pSteps) m_pSteps->fetch_add(1, std::memory_order_relaxed);
        else if (m_pProgress) m_pProgress->Step();
    }

private:
    IProgress* m_pProgress = nullptr;
    std::atomic<long>* m_pSteps = nullptr;
};

// What every track of a run reads and none changes: filled on the thread that starts the run before
// its first track, then shared by the threads beside it as it is.
struct ChainInputs {
    const ConversionRecipe* recipe = nullptr;  // the steps, run in order
    ConvParams params{};
    uint32_t timeSignature = 0;  // numerator | denominator power << 8
    uint32_t division = 0;
    uint8_t exprCtrl = 11;
};

// Program folder + "Conv" + the number as a signed 16-bit value + ".so".
std::string MakeConverterPath(int number);

// Applies the keep flags and initial values of params to a prepared block. When digest is given,
// it is filled with DigestThinKinds of the block as prepared.
void PrepareTrackEvents(const ConvParams& params, QvHandle* block, int32_t* used, int32_t* capacity, uint8_t exprCtrl,
                        uint32_t rangeStart, ThinDigest* digest = nullptr);

// The largest capacity the plug-ins' 32-bit sizes can describe, in whole records.
inline constexpr size_t kMaxWorkCapacity = 0x7FFFFFF8;

// The plug-ins of one run, each loaded on first use and kept until the run is over: loading and
// mapping a library again for every track costs more than many of the steps.
class ConverterLibraries {
public:
    // The export of the plug-in numbered number; null, with the file's name in *failedFile (when
    // given), when its file cannot be loaded or lacks the export.
    QV12ConvertFn Find(int number, std::string* failedFile);

private:
    struct Loaded {
        int number;
        std::unique_ptr<platform::DynamicLibrary> library;
        QV12ConvertFn fn;
    };
    std::vector<Loaded> m_Loaded;
};

// One work block through the chain, and what comes back.
struct TrackConversion {
    QvHandle* block = nullptr;  // a plug-in whose output does not fit frees it and clears the handle
    uint32_t count = 0;         // records in it, end included
    uint32_t rangeStart = 0;
    uint32_t trackEnd = 0;                    // what endFacts are gathered for
    ConverterLibraries* libraries = nullptr;  // when null, the plug-ins are loaded for this call alone
    PassCounter progress{};
    int32_t used = 0;          // on success, the used bytes
    TrackEndFacts endFacts{};  // on success, KeepWithinTrackEnd's facts when the last walk gathered them
    std::string failedFile{};  // the plug-in file that could not be loaded or lacks the export
};

// Runs the chain of inputs over track.block; its capacity is the block's size (the records plus
// the headroom the working set gave it). 1 done, 0 failure: a plug-in that cannot be loaded, has no
// export, returns 0 (having freed the block and cleared the handle when its output did not fit)
// or hands back a malformed block.
int ConvertTrack(const ChainInputs& inputs, TrackConversion& track);

// True when a block handed back by a plug-in can be walked: a handle, a used size that is a
// multiple of 8 within the capacity and at least one record, and the end record last.
bool WorkBlockIsSound(QvHandle block, int32_t used, int32_t capacity);

// After the chain, for a track that ends inside the range: no channel message or phrase marker
// stays past the track's end (or the latest end of its notes, when a step moved one later), since
// a write-back would raise the end to it; of each setting and channel the last message past it is
// put at the end instead, where it differs from what sounds there. *used drops by 8 per record
// removed.
// known, when walked for trackEnd, is taken for the facts of the block as it stands, which is then
// walked only where something lies past the end.
void KeepWithinTrackEnd(QvHandle block, int32_t* used, uint32_t trackEnd, const TrackEndFacts* known = nullptr);

// What a run is given. The places that start one fill it from the values they were handed (the
// Modeler's parameters, the options, the recipe they loaded); the run reads nothing else.
struct TransformRequest {
    CWorkingSet* workingSet = nullptr;  // attached and extracted
    TransformParams params = TransformParams::Defaults();
    ThinningSettings thinning;
    // The run's Expression* controller; a working set attached with another takes this one.
    uint8_t exprCtrl = kDefaultExprCtrl;
    // The recipe whose steps run: the one its starter loaded and owns, which nothing changes while
    // the run lasts. No recipe, no run.
    const ConversionRecipe* recipe = nullptr;
    IProgress* progress = nullptr;
    // The caller's modified mark: a run does nothing while it is clear; a successful run clears
    // it, a failed one keeps it so that the caller knows to restore its pending undo level.
    bool modified = true;
    // Called after a successful run (resend the song, repaint).
    std::function<void()> onApplied;
    // After a failed run: what to tell the user ("No memory", or which converter file could not
    // be loaded).
    std::string error;
    // Bytes the run's work may hold at its peak beside what is in memory when it starts: the run
    // takes no more threads than their tracks' work fits in (one at least).
    size_t memoryAllowance = kNoMemoryBound;
    static constexpr size_t kNoMemoryBound = SIZE_MAX;
    // Threads the run may spread the tracks of a large working set over; 0 = as many as the
    // machine has, up to eight. The song it leaves is the same.
    unsigned threads = 0;
};

// The allowance of a run over a song read from a file of fileBytes: four times the file in all,
// less what the process holds now beyond residentBefore (what it held before the song was read).
size_t MemoryAllowanceFor(uint64_t fileBytes, size_t residentBefore = 0);

// The threads a run over the working set takes: those asked for (0: its own choice), no more than
// its tracks, and no more than the largest tracks' work fits in the allowance (one at least). The
// work a thread holds follows the recipe's steps; without one, that of the steps that hold most.
unsigned TransformThreads(const CWorkingSet& ws, unsigned asked, size_t allowance,
                          const ConversionRecipe* recipe = nullptr);

// One modeling run over the working set with the request's recipe. 1 done or nothing to do, 0 failure.
int RunTransformation(TransformRequest& request);

}  // namespace qv
