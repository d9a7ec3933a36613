#pragma once
// A song as comparable lines: what a round trip through a file must keep. SysEx references are
// resolved to their tick and bytes and the text block's records (texts and the other meta events it
// keeps) are listed as a set, since offsets and record order in the blocks are the writer's to
// choose (a record keeps its meta type and every byte); records of equal order in a track are
// sorted by bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "songmodel/song.h"

namespace qv::testing {

inline std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

inline std::vector<std::string> CanonSong(const CSong& s) {
    std::vector<std::string> lines;
    char buf[160];
    std::snprintf(buf, sizeof buf, "format %d division %d meter %d/%d length %d rows %ld", s.m_nFormat, s.m_nDivision,
                  s.m_nNumerator, s.m_nDenomPower, s.m_nLength, s.GetInfo(kInfoRows));
    lines.push_back(buf);
    const uint8_t* sysex = s.m_hSysex ? static_cast<const uint8_t*>(s.m_hSysex->data) : nullptr;
    size_t sysexSize = qv::mem::Size(s.m_hSysex);
    auto track = [&](const CMidiTrack* t) {
        if (!t) return;
        std::snprintf(buf, sizeof buf, "track %d events %u name \"%s\"", t->m_nIndex, t->m_nEventCount,
                      s.TextAt(t->m_nNameOffset).c_str());
        lines.push_back(buf);
        if (!t->HasBlock()) return;
        auto* r = static_cast<const EventRecord*>(t->Handle()->data);
        std::vector<EventRecord> v(r, r + t->m_nEventCount + 1);
        std::stable_sort(v.begin(), v.end(), [](const EventRecord& a, const EventRecord& b) {
            int c = CompareTrackEvents(a, b);
            return c ? c < 0 : std::memcmp(a.b, b.b, 8) < 0;
        });
        for (const auto& e : v) {
            std::string line = std::to_string(t->m_nIndex) + " " + std::to_string(e.Time()) + " ";
            if (e.IsSysexRef()) {
                uint32_t off = e.SysexOffset(), len = 0;
                if (sysex && off + 8 <= sysexSize) std::memcpy(&len, sysex + off + 4, 4);
                line += "sysex " + (sysex && off + 8 + size_t(len) <= sysexSize ? Hex(sysex + off + 8, len) : "?");
            } else if (e.IsNote()) {
                line += "note " + Hex(e.b + 3, 4) + " " + std::to_string(e.NoteChannel());
            } else if (e.IsMarker()) {
                line += "marker " + std::to_string(e.MarkerIsEnd()) + " " + std::to_string(e.b[7] & 15);
            } else if (e.IsTempo() || e.IsEnd()) {
                line += Hex(e.b + 3, 3);
            } else {
                line += Hex(e.b + 3, 3);  // channel messages: status and data
            }
            lines.push_back(line);
        }
    };
    track(s.m_pConductor.get());
    for (const auto& t : s.m_Tracks) track(t.get());
    std::vector<std::string> texts;
    const uint8_t* block = s.m_hText ? static_cast<const uint8_t*>(s.m_hText->data) : nullptr;
    for (const TextRecord& r : s.TextRecords())
        texts.push_back("meta " + std::to_string(r.tick) + " " + std::to_string(r.track) + " type " +
                        std::to_string(r.type) + " " + Hex(block + r.offset, r.length));
    std::sort(texts.begin(), texts.end());
    lines.insert(lines.end(), texts.begin(), texts.end());
    return lines;
}

// The first line where two canonical songs part, or "" when they are equal.
// Everything the load builds, records and blocks byte for byte.
inline std::vector<std::string> ExactSong(const CSong& s) {
    auto block = [](QvHandle h) { return h ? Hex(static_cast<const uint8_t*>(h->data), h->size) : "-"; };
    std::vector<std::string> lines = {
        std::to_string(s.m_nFormat) + " " + std::to_string(s.m_nDivision) + " " + std::to_string(s.m_nLength) + " " +
            std::to_string(s.m_nNumerator) + "/" + std::to_string(s.m_nDenomPower) + " " +
            std::to_string(s.m_nSysexCount) + " " + std::to_string(s.m_nTextCount),
        "sysex " + block(s.m_hSysex), "text " + block(s.m_hText) + " " + Hex(s.m_TextTypes.data(), s.m_TextTypes.size())};
    auto track = [&](const CMidiTrack* t) {
        if (!t) return;
        lines.push_back("track " + std::to_string(t->m_nIndex) + " " + std::to_string(t->m_nEventCount) + " " +
                        std::to_string(t->m_nChannelMask) + " " + std::to_string(t->m_nNameOffset) + " " +
                        std::to_string(t->m_nProgram) + " " + std::to_string(t->m_nVolume) + " " +
                        std::to_string(t->m_nPan) + " " + block(t->Handle()));
    };
    track(s.m_pConductor.get());
    for (const auto& t : s.m_Tracks) track(t.get());
    return lines;
}

inline std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return "line " + std::to_string(i) + ": \"" + a[i] + "\" vs \"" + b[i] + "\"";
    if (a.size() != b.size())
        return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " at \"" +
               (a.size() > n ? a[n] : b[n]) + "\"";
    return "";
}

}  // namespace qv::testing
