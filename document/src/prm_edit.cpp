/*
 * Supports editing program, volume and pan in the parameters pane: it chooses a cell's starting
 * value and parses typed text, with -1 meaning no value throughout. An empty cell gets a default
 * (program 0, volume 100, pan 64) only if no track on the same channel holds that parameter.
 */
#include "document/prm_edit.h"

#include <cerrno>
#include <cstdlib>

#include "document/doc.h"

namespace qv {

namespace {

int ValueOf(const TrackRecord& rec, int kind) {
    switch (kind) {
        case kParamProgram: return rec.program;
        case kParamVolume: return rec.volume;
        case kParamPan: return rec.pan;
        default: return -1;
    }
}

}  // namespace

bool CanAddChannelValue(const CQV130Doc& doc, int kind, int row) {
    const TrackRecord* rec = doc.GetTrackRecord(row);
    if (!rec || rec->channel < 0) return false;
    // The row itself is in the table, so a row that already holds the value also returns false.
    for (const TrackRecord& other : doc.m_TrackTable)
        if (other.channel == rec->channel && ValueOf(other, kind) != -1) return false;
    return true;
}

int PrmEditStartValue(const CQV130Doc& doc, int kind, int row) {
    const TrackRecord* rec = doc.GetTrackRecord(row);
    if (!rec || (kind != kParamProgram && kind != kParamVolume && kind != kParamPan)) return -1;
    const int value = ValueOf(*rec, kind);
    if (value != -1) return value;
    if (!CanAddChannelValue(doc, kind, row)) return -1;
    return kind == kParamProgram ? 0 : kind == kParamVolume ? 100 : 64;
}

int PrmEditValue(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // Only whole decimal text from 0 to 127 passes; "", "12a" and "200" give -1, while strtol's
    // skipping of leading spaces lets " 5" give 5.
    if (end == s || *end || errno == ERANGE || v < 0 || v > 127) return -1;
    return int(v);
}

}  // namespace qv
