#pragma once
// Geometry of the time panes, headless: the tick/pixel mapping, the key bands of the notes pane,
// the controller lanes, the zoom limits, the scroll clamps and the hit tests. Pane coordinates:
// x = 0 is the song start, y = 0 the first pixel below the header strip (if any).
#include <cstdint>

#include "songmodel/event_record.h"
#include "ui/window_layout.h"

namespace qv {

// kGridUnit (20): the header strip height, the row height and the measure width per zoom step.
inline constexpr int kHeaderHeight = 20;
inline constexpr int kMaxHZoomLevel = 24;
inline constexpr int kMaxVZoomLevel = 8;
inline constexpr int kKeys = 128;
inline constexpr int kCtrlLaneUnit = 64;  // controllers pane height per vertical zoom step

// Horizontal scale: measureWidth pixels per ticksPerMeasure ticks. Products are exact integers
// (truncated toward zero), so a measure start always lands on its measure line.
struct TimeAxis {
    int measureWidth = kGridUnit;
    long ticksPerMeasure = 480;
    int measures = 0;

    double PixelsPerTick() const { return double(measureWidth) / double(Tpm()); }
    long X(long tick) const { return long(int64_t(tick) * measureWidth / Tpm()); }
    long Tick(long x) const { return long(int64_t(x) * Tpm() / (measureWidth > 0 ? measureWidth : 1)); }
    long Width() const { return long(measureWidth) * measures; }
    long SongEnd() const { return Tpm() * measures; }
    long Tpm() const { return ticksPerMeasure > 0 ? ticksPerMeasure : 1; }
};

// The largest horizontal zoom for a song: as many steps as fit the largest scroll width, at most
// 24 and at least 1 (a song too wide even at zoom 1 is still shown at 1).
int MaxHZoom(int measures, long maxExtent);

// The notes-pane ruler numbers every measure while its widest number fits in the measure (less
// the 6 pixels around the text); on narrower measures every second or every fourth, which the
// paint's rounding of its first measure to a multiple of 4 keeps whole.
int RulerNumberStep(int measureWidth, int widestNumberWidth);

// The measures a clip range [left, right] meets: first = left / W, last = right / W + 1, at
// most the measure count; empty when first > last.
struct MeasureRange {
    int first;
    int last;
    bool Empty() const { return first > last; }
};
MeasureRange VisibleMeasures(long left, long right, int measureWidth, int measures);

// Notes pane: key k is the band from (128 - k) x V to (129 - k) x V - 1; the band above key 127
// holds none.
struct KeyAxis {
    int v = 1;
    int Top(int key) const { return (kKeys - key) * v; }
    int Height() const { return kKeys * v; }
    // Key under pane y (truncating toward zero); may lie outside 0..127.
    int KeyAt(long y) const { return kKeys - int(y / (v > 0 ? v : 1)); }
};

struct NoteHit {
    long tick;
    int key;
    bool ok;  // inside the song and on a key
};
NoteHit NotesHitTest(const TimeAxis& axis, const KeyAxis& keys, long paneX, long paneY);

// Controllers pane lanes (bits of the lane mask).
enum LaneBit : int {
    kLaneVelocity = 4,
    kLaneExpression = 8,
    kLaneModulation = 16,
    kLanePanning = 32,
    kLaneWheel = 64,
    kLaneTempo = 128,
};
inline constexpr int kAllCtrlLanes = 252;
// True when the mask is exactly one lane.
bool IsSingleLane(int mask);

struct LaneScale {
    int min = 0, max = 127, base = 0;
    double scale = 1.0;  // pixels per value unit
};
// The edit range of a lane over a pane of height h.
LaneScale LaneScaleOf(int lane, int h);
// y of a value of the lane: the tip of its bar (the wheel's bars start at h / 2, the others at h).
int LaneValueY(int lane, int value, int h);

struct CtrlHit {
    long tick;
    int value;
    bool ok;  // inside the song and the lane's range
};
CtrlHit CtrlHitTest(const TimeAxis& axis, const LaneScale& lane, int laneHeight, long paneX, long paneY);

// A scroll position kept within 0 .. extent - client, never below 0 (a pane larger than its
// content stays at 0).
long ClampScroll(long pos, long client, long extent);
// The scroll position that puts pos at the middle of the client size.
long CenterScroll(long pos, long client, long extent);
// The new scroll x that brings x into view, or -1 when it is visible already. byMeasure: the
// start of x's measure at the left edge when x then fits, else x; otherwise the nearest edge.
long EnsureVisibleScroll(long x, long scroll, long client, int measureWidth, bool byMeasure);

// Index of the first record a window starting at tick s draws: the first at or after s, or an
// earlier note still sounding at s. records holds count events and the end record.
uint32_t FirstVisibleEvent(const EventRecord* records, uint32_t count, long s);

}  // namespace qv
