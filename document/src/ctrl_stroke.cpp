// Freehand strokes of the controllers pane: recording one value per column, then writing the
// thinned curve (or removing the lane's events) in the stroke's range.
#include "document/ctrl_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>

#include "document/doc.h"
#include "resources/strings.h"
#include "songmodel/wheel_codec.h"

namespace qv {

namespace {

struct Point {
    long tick;
    int value;
};

// Turns one curve point into the lane's event. Expression writes controller exprCtrl, modulation
// controller 1 and panning controller 10, all as control changes on channel. The wheel lane goes
// through WheelMessage, and any other lane gives a tempo record, which ignores channel.
EventRecord LaneRecord(int lane, int channel, const Point& p, uint8_t exprCtrl) {
    const uint32_t t = uint32_t(p.tick);
    const uint8_t status = uint8_t(0xB0 | channel);
    switch (lane) {
        case CCtrlStroke::kExpression: return EventRecord::ChannelMessage(t, status, exprCtrl, uint8_t(p.value));
        case CCtrlStroke::kModulation: return EventRecord::ChannelMessage(t, status, 1, uint8_t(p.value));
        case CCtrlStroke::kPanning: return EventRecord::ChannelMessage(t, status, 10, uint8_t(p.value));
        case CCtrlStroke::kWheel: return WheelMessage(t, channel, p.value);
        default: return EventRecord::Tempo(t, uint8_t(p.value));
    }
}

// A new block for the track with the lane's events in from..to replaced by points, built beside
// the old one so that a failure leaves the track as it was. Null when memory ran out.
QvHandle BuildLane(CMidiTrack& t, int lane, int channel, long from, long to, const std::vector<Point>& points,
                   uint8_t exprCtrl, uint32_t* count) {
    const EventRecord* r = t.Lock();
    // A track whose Lock gives null counts as having no events, and its end record becomes End(0).
    const uint32_t n = r ? t.m_nEventCount : 0;
    auto doomed = [&](const EventRecord& e) {
        return long(e.Time()) >= from && long(e.Time()) <= to && IsLaneEvent(lane, e, exprCtrl);
    };
    size_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) kept += !doomed(r[i]);
    // The extra slot holds the end record, which is written after the merge at out[k].
    QvHandle h = mem::Alloc((kept + points.size() + 1) * sizeof(EventRecord));
    if (!h) {
        t.Unlock();
        return nullptr;
    }
    auto* out = static_cast<EventRecord*>(h->data);
    size_t k = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!doomed(r[i])) out[k++] = r[i];
    for (const Point& p : points) out[k++] = LaneRecord(lane, channel, p, exprCtrl);
    EventRecord end = r ? r[n] : EventRecord::End(0);
    t.Unlock();
    // The end record moves out to the last point's tick when the curve runs past it. This keeps
    // the end after every event.
    if (!points.empty() && uint32_t(points.back().tick) > end.Time()) end.SetTime(uint64_t(points.back().tick));
    // Both runs are sorted: a merge keeps the order of records that compare equal.
    std::inplace_merge(out, out + kept, out + k,
                       [](const EventRecord& a, const EventRecord& b) { return CompareTrackEvents(a, b) < 0; });
    out[k] = end;
    *count = uint32_t(k);
    return h;
}

}  // namespace

// Gives the lane's position in the order tempo, expression, wheel, modulation, panning. Any other
// lane, such as velocity, gives -1.
int CCtrlStroke::ThinThresholdIndex(int lane) {
    switch (lane) {
        case CCtrlStroke::kTempo: return 0;
        case CCtrlStroke::kExpression: return 1;
        case CCtrlStroke::kWheel: return 2;
        case CCtrlStroke::kModulation: return 3;
        case CCtrlStroke::kPanning: return 4;
        default: return -1;
    }
}

// Cancel comes first, so a stroke that is still recording is dropped rather than merged into the
// new one. The press point is recorded even when it lies outside the pane, and Begin still returns
// true.
bool CCtrlStroke::Begin(int width, int height, int lane, int mode, int x, int y) {
    Cancel();
    if (width <= 0 || height <= 0 || (mode != kDrawTool && mode != kEraseTool)) return false;
    try {
        m_columns.assign(size_t(width), kEmpty);
    } catch (const std::bad_alloc&) {
        m_columns.clear();
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nLane = lane;
    m_nMode = mode;
    Record(x, y);
    return true;
}

bool CCtrlStroke::Record(int x, int y) {
    if (!Active() || x < 0 || x >= m_nWidth || y < 0 || y >= m_nHeight) return false;
    // Each column keeps only the last y recorded there, so going back over a column overwrites it.
    m_columns[size_t(x)] = y;
    return true;
}

void CCtrlStroke::Cancel() {
    m_columns.clear();
    // shrink_to_fit gives the column buffer's memory back between strokes.
    m_columns.shrink_to_fit();
}

CCtrlStroke::Result CCtrlStroke::Apply(CQV130Doc& doc, int track, const HitTest& hit, int threshold,
                                       uint8_t exprCtrl) {
    Result res;
    // The columns are moved out and cleared first, so the stroke is over however Apply returns.
    std::vector<int> cols = std::move(m_columns);
    Cancel();
    const int width = int(cols.size());
    if (width == 0 || !hit) return res;

    // Columns outside the song or the value range at either end are dropped; their ticks only
    // widen the repaint.
        long repaintFrom = 0, repaintTo = 0;
    bool haveFrom = false, haveTo = false;
    int first = -1, last = -1;
    long tickFirst = 0, tickLast = 0;
    // Scans from the left for the first column the hit test accepts. Refused columns before it are
    // blanked and only set the repaint start.
    for (int c = 0; c < width && first < 0; ++c) {
        if (cols[size_t(c)] == kEmpty) continue;
        long t = 0;
        int v = 0;
        if (hit(c, cols[size_t(c)], &t, &v)) {
            first = c;
            tickFirst = t;
        } else {
            if (!haveFrom) repaintFrom = t;
            haveFrom = haveTo = true;
            repaintTo = t;
            cols[size_t(c)] = kEmpty;
        }
    }
    if (first >= 0) {
        // The backward scan restarts repaintTo, so the rightmost refused column sets the repaint
        // end. For example, with columns 0, 1, 8 and 9 refused, the repaint runs from the tick of
        // column 0 to the tick of column 9, plus one.
        haveTo = false;
        for (int c = width - 1; c >= first && last < 0; --c) {
            if (cols[size_t(c)] == kEmpty) continue;
            long t = 0;
            int v = 0;
            if (hit(c, cols[size_t(c)], &t, &v)) {
                last = c;
                tickLast = t;
            } else {
                if (!haveTo) repaintTo = t;
                haveTo = true;
                cols[size_t(c)] = kEmpty;
            }
        }
        if (!haveFrom) repaintFrom = tickFirst;
        if (!haveTo) repaintTo = tickLast;
        haveFrom = haveTo = true;
    }

    auto finish = [&](bool reread) {
        if (haveFrom && haveTo) {
            res.repaint = true;
            res.from = repaintFrom;
            // The +1 makes the range include the last tick.
            res.to = repaintTo + 1;
            doc.UpdateTrackRange(track, res.from, res.to, reread);
        }
        return res;
    };
    // A reread is asked only when the lane writes controller 10 (pan) or 7 (volume).
    const bool reread = m_nLane == CCtrlStroke::kPanning || (m_nLane == CCtrlStroke::kExpression && exprCtrl == 7);
    if (first < 0) return finish(false);
    const bool tempo = m_nLane == CCtrlStroke::kTempo;
    // Only the tempo lane works on GetTrack(-1). Every other lane needs a track of 0 or more.
    CMidiTrack* target = doc.m_song.GetTrack(tempo ? -1 : track);
    if (!target || (!tempo && track < 0)) return finish(false);

    // The undo level is taken just before the song changes. For tempo it covers the selected
    // tracks and the conductor.
    auto takeLevel = [&] {
        doc.SaveUndo(tempo ? kUndoSelectedAndConductor : track, false);
        doc.MarkForResend();
        res.changed = true;
    };

    if (m_nMode == kEraseTool) {
        takeLevel();
        target->DeleteControllers(m_nLane, uint32_t(tickFirst), uint32_t(tickLast), exprCtrl);
        doc.SendSongToSequencer();
        return finish(reread);
    }

    // Draw: the value of every column from first to last, gaps filled by straight lines.
    std::vector<int> values(size_t(last - first + 1), kEmpty);
    for (int c = first; c <= last; ++c) {
        if (cols[size_t(c)] == kEmpty) continue;
        long t = 0;
        int v = 0;
        if (hit(c, cols[size_t(c)], &t, &v)) values[size_t(c - first)] = v;
    }
    // values[0] always holds a value, because first was hit. Each gap between two filled columns
    // gets a truncated straight line. For example, 10 at index 0 and 30 at index 4 fill indexes 1
    // to 3 with 15, 20 and 25. Columns refused in the middle are filled the same way.
    for (size_t a = 0; a < values.size();) {
        size_t b = a + 1;
        while (b < values.size() && values[b] == kEmpty) ++b;
        if (b >= values.size()) break;
        const double va = values[a], vb = values[b];
        for (size_t k = a + 1; k < b; ++k)
            values[k] = int(std::trunc(double(k - a) * (vb - va) / double(b - a))) + values[a];
        a = b;
    }
    // Spreads the columns evenly over tickFirst..tickLast. For example, first 2, last 6 and ticks
    // 100..300 give column 4 the tick 200.
    auto tickOf = [&](int c) {
        if (last == first) return tickFirst;
        return tickFirst + long(std::trunc(double(c - first) * double(tickLast - tickFirst) / double(last - first)));
    };

    // Velocities are changed in place, so this path needs no new block and has no memory failure.
    // Each note starting in the range takes the value of the column at its share of the range. The
    // index is clamped to the last column, and a range of a single tick uses column 0.
    if (m_nLane == CCtrlStroke::kVelocity) {
        takeLevel();
        EventRecord* r = target->Lock();
        const double ratio = tickLast == tickFirst ? 0.0 : double(last - first) / double(tickLast - tickFirst);
        for (uint32_t i = 0; r && i < target->m_nEventCount && !r[i].IsEnd(); ++i) {
            const long s = r[i].Time();
            if (!r[i].IsNote() || s < tickFirst || s > tickLast) continue;
            size_t col = size_t(std::trunc(double(s - tickFirst) * ratio));
            col = std::min(col, values.size() - 1);
            r[i].SetVelocity(uint8_t(values[col]));
        }
        target->Unlock();
        doc.SendSongToSequencer();
        return finish(reread);
    }

    // A curve needs the track's one channel; with several or none nothing is touched.
    const int channel = tempo ? 0 : target->SingleChannel();
    // Nothing is changed and no undo level is taken. Only the dropped columns are repainted.
    if (channel < 0) return finish(false);
    std::vector<Point> points;
    std::optional<int> lastWritten;
    for (int c = first; c <= last; ++c) {
        const int v = values[size_t(c - first)];
        // A point is written at the first column, then whenever the value has moved by threshold
        // or more from the last one written, or has dropped to 0 from a non-zero value. For
        // example, with threshold 4, the values 10, 12, 14, 15, 0 write 10, 14 and 0.
        if (!lastWritten || std::abs(v - *lastWritten) >= threshold || (*lastWritten != 0 && v == 0)) {
            points.push_back({tickOf(c), v});
            lastWritten = v;
        }
    }
    uint32_t count = 0;
    QvHandle block = BuildLane(*target, m_nLane, channel, tickFirst, tickLast, points, exprCtrl, &count);
    // The block is built before any undo level is taken. A failure therefore leaves both the track
    // and the undo buffer as they were.
    if (!block) {
        doc.Report(IDS_NO_MEMORY);
        return finish(false);
    }
    takeLevel();
    target->ReplaceBlock(block, count);
    doc.SendSongToSequencer();
    return finish(reread);
}

}  // namespace qv
