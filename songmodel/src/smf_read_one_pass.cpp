// The read in one pass: only the first track is scanned first, for the song's meter and whether
// it holds ordinary events as well; the blocks grow as the tracks are read, and the statistics a
// scan would have given are gathered on the way.
#include <algorithm>

#include "smf_song_build.h"

namespace qv {

namespace {

// Below this the blocks' room, twice or more what their records take, would not fill a few 2 MiB
// pages: a small read faults in fewer pages than it would zero in one large one.
constexpr size_t kTrackRegionMinBytes = size_t(8) << 20;

// A block of a read in one pass, shrunk to the bytes used, or freed when none were.
bool FitOrFree(QvHandle& block, size_t used) {
    if (!used) {
        qv::mem::Free(block);
        block = nullptr;
        return true;
    }
    return used == qv::mem::Size(block) || qv::mem::Realloc(block, used);
}

}  // namespace

std::optional<SmfLoadResult> ReadSmfInOnePass(CSong& song, CSmfScanner& scanner, const uint8_t* image, size_t size,
                                              size_t minTrackBytes, const CSmfLoadSteps& steps) {
    // What a song keeps of its last file when a scan refuses the next one: a read in one pass
    // that refuses what a scan would have puts it back.
    const int kept[4] = {song.m_nFormat, song.m_nDivision, song.m_nNumerator, song.m_nDenomPower};
    auto refuse = [&](SmfLoadResult result) {
        song.m_nFormat = kept[0];
        song.m_nDivision = kept[1];
        song.m_nNumerator = kept[2];
        song.m_nDenomPower = kept[3];
        return result;
    };
    SmfScanInfo* info = nullptr;
    const int laidOut = scanner.ScanLayout(&info, minTrackBytes);
    if (laidOut == -1) return std::nullopt;
    if (laidOut != kSmfOk) return SmfRefusedByScan(song, scanner, laidOut, size);
    steps.Step();

    CSmfSongBuild build(song, steps);
    if (SmfLoadResult made = build.Make(*info, image, true, false); !made) return made;
    SmfOnePassState one;
    one.sysexBlock = song.m_hSysex;
    one.textBlock = song.m_hText;
    one.textTypeList = &song.m_TextTypes;
    one.division = info->division;
    SmfLoadContext& ctx = build.Context();
    ctx.onePass = &one;
    // The tracks' blocks one after another in 2 MiB pages, where enough of them to fill some may
    // be written: on their own, blocks of a few hundred KiB would fault in 4 KiB pages.
    qv::mem::CBlockRegion trackRegion;
    size_t blockBytes = 0;
    for (uint32_t t = 0; ctx.fileRecords && t < info->statsCount; ++t)
        blockBytes += (size_t(ctx.fileRecords[t]) + 1) * sizeof(EventRecord) + 16;
    if (blockBytes >= kTrackRegionMinBytes && trackRegion.Open(blockBytes)) one.trackRegion = &trackRegion;
    uint32_t failedTrack = 0;
    const int result = ParseIntoSongInOnePass(scanner, ctx, &failedTrack);
    one.trackRegion = nullptr;
    trackRegion.Close();
    build.EndParse();
    // Unscanned, a damaged track is scanned now, for the refusal a scan of the file would give.
    if (result != kSmfOk && result != kSmfNoMemory) {
        const int refusal = scanner.ScanFailedTrack(failedTrack);
        if (refusal != kSmfOk) return refuse(SmfRefusedByScan(song, scanner, refusal, size));
    }
    if (result != kSmfOk) return SmfParseRefused(song, result);
    if (ctx.sysexOffset > kSmfMaxSysexBlock)
        return refuse(SmfRefused(song, SmfLoadError::BadData, "its SysEx messages take more than 16 MiB"));
    // The blocks as a scan would have sized them.
    song.m_nSysexCount = int(one.sysexCount);
    if (!FitOrFree(song.m_hSysex, ctx.sysexOffset) || !FitOrFree(song.m_hText, ctx.textOffset))
        return SmfRefused(song, SmfLoadError::NoMemory);
    song.m_TextTypes.resize(ctx.textCount);
    song.m_TextTypes.shrink_to_fit();
    if (one.meterFound) {
        song.m_nNumerator = one.meterNumerator;
        song.m_nDenomPower = one.meterPower;
    }
    info->lastTime = std::max(info->lastTime, one.lastTime);
    const uint64_t length = RoundUpToMeasures(info->lastTime, SmfMeasureTicks(song));
    if (length > kMaxTick) return SmfRefused(song, SmfLoadError::TooLong);
    song.m_nLength = int(length);
    return build.Finish(info->lastTime);
}

}  // namespace qv
