// The read that scans first: the scan validates the file and sizes every block, then the parse
// fills them in the track order, on several threads where the plan gives them.
#include <algorithm>

#include "smf_song_build.h"

namespace qv {

SmfLoadResult ReadSmfScanned(CSong& song, CSmfScanner& scanner, const uint8_t* image, size_t size, unsigned threads,
                             const CSmfLoadSteps& steps) {
    SmfScanInfo* info = nullptr;
    const int scanned = scanner.Scan(&info, int(threads));
    if (scanned != kSmfOk) return SmfRefusedByScan(song, scanner, scanned, size);
    steps.Step();

    CSmfSongBuild build(song, steps);
    const bool threaded = info->format == 1 && info->statsCount > 1 && threads > 1;
    if (SmfLoadResult made = build.Make(*info, image, false, !threaded); !made) return made;
    int result;
    if (threaded) {
        result = ParseTracksInThreads(scanner, build.Context(), int(std::min(threads, info->statsCount)));
    } else {
        // Gone before the blocks are made: for a song of many small tracks they weigh about as
        // much as the records.
        if (info->format == 1) scanner.FreeStats();
        result = ParseIntoSong(scanner, build.Context());
    }
    build.EndParse();
    if (result != kSmfOk) return SmfParseRefused(song, result);
    return build.Finish(info->lastTime);
}

}  // namespace qv
