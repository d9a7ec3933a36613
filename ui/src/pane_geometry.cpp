/*
 * Geometry for the notes, ruler and controller panes. It covers the horizontal zoom limit, the
 * spacing of ruler numbers, the range of visible measures, hit tests from pane pixels to tick, key
 * or lane value, lane scales, scroll clamping and the first event a paint pass must draw.
 */
#include "ui/pane_geometry.h"

#include <algorithm>

namespace qv {

int MaxHZoom(int measures, long maxExtent) {
    if (measures <= 0) return kMaxHZoomLevel;
    // fit is the largest level at which every measure still fits in maxExtent; a song too long for
    // level 1 still gets 1.
    const long fit = maxExtent / (long(measures) * kGridUnit);
    return int(std::clamp(fit, 1L, long(kMaxHZoomLevel)));
}

int RulerNumberStep(int measureWidth, int widestNumberWidth) {
    int step = 1;
    while (step < 4 && step * measureWidth - 6 < widestNumberWidth) step *= 2;
    return step;
}

MeasureRange VisibleMeasures(long left, long right, int measureWidth, int measures) {
    // Guards against division by zero for a width of zero or less.
    const int w = measureWidth > 0 ? measureWidth : 1;
    const int first = int(std::max(0L, left) / w);
    const int last = int(std::min(std::max(0L, right) / w + 1, long(measures)));
    return {first, last};
}

NoteHit NotesHitTest(const TimeAxis& axis, const KeyAxis& keys, long paneX, long paneY) {
    NoteHit h{axis.Tick(paneX), keys.KeyAt(paneY), false};
    // A hit counts only left of the song end and on a real key, and at a non-negative x.
    h.ok = paneX >= 0 && h.tick < axis.SongEnd() && h.key >= 0 && h.key < kKeys;
    return h;
}

// True only when exactly one of the bits 4..128 is set; 0 or any combination gives false.
bool IsSingleLane(int mask) {
    for (int lane : {4, 8, 16, 32, 64, 128})
        if (mask == lane) return true;
    return false;
}

LaneScale LaneScaleOf(int lane, int h) {
    switch (lane) {
        // Pixels per unit are h/128 for velocity and controllers, h/512 for the wheel and h/250
        // for tempo.
        case kLaneVelocity: return {1, 127, 0, h * 0.0078125};
        case kLaneWheel: return {-256, 256, -256, h * 0.001953125};
        case kLaneTempo: return {10, 250, 0, h * 0.004};
        default: return {0, 127, 0, h * 0.0078125};
    }
}

int LaneValueY(int lane, int value, int h) {
    switch (lane) {
        // The wheel is centred: with h 256, value 256 maps to y 0 and value -256 to y 256.
        case kLaneWheel: return h / 2 - int(int64_t(value) * h / 512);
        case kLaneTempo: return h - int(value * h * 0.004);
        default: return h - int(int64_t(value) * h / 128);
    }
}

CtrlHit CtrlHitTest(const TimeAxis& axis, const LaneScale& lane, int laneHeight, long paneX, long paneY) {
    CtrlHit h{axis.Tick(paneX), 0, false};
    const double scale = lane.scale > 0 ? lane.scale : 1.0;
    // Inverts the lane scale and adds the base: wheel lane, h 256, scale 0.5, y 0 gives 256/0.5 -
    // 256 = 256.
    h.value = int((laneHeight - paneY) / scale) + lane.base;
    h.ok = paneX >= 0 && h.tick < axis.SongEnd() && h.value >= lane.min && h.value <= lane.max;
    return h;
}

// max is applied after min, so a client wider than the extent scrolls to 0.
long ClampScroll(long pos, long client, long extent) { return std::max(0L, std::min(pos, extent - client)); }

long CenterScroll(long pos, long client, long extent) { return ClampScroll(pos - client / 2, client, extent); }

long EnsureVisibleScroll(long x, long scroll, long client, int measureWidth, bool byMeasure) {
    // -1 means x is already visible and no scroll is needed.
    if (x >= scroll && x <= scroll + client) return -1;
    if (byMeasure) {
        const int w = measureWidth > 0 ? measureWidth : 1;
        // Rounds down to the start of the measure, e.g. width 100 and x 250 give 200, used while x
        // still fits in the client from there.
        const long start = x / w * w;
        return x - start <= client ? start : x;
    }
    // Scrolling right puts x at the right edge; scrolling left puts it at the left edge.
    return x > scroll ? x - client + 1 : x;
}

uint32_t FirstVisibleEvent(const EventRecord* records, uint32_t count, long s) {
    // A note sounds at most 65535 ticks, so nothing before s - 65535 can reach the window.
    const long from = std::max(0L, s - 0xFFFF);
    const EventRecord* end = records + count;
    // The records must be sorted by time for lower_bound.
    const EventRecord* r = std::lower_bound(records, end, from,
                                            [](const EventRecord& e, long t) { return long(e.Time()) < t; });
    for (; r < end; ++r)
        if (long(r->Time()) >= s || (r->IsNote() && long(r->EndTime()) > s)) break;
    return uint32_t(r - records);
}

}  // namespace qv
