#pragma once
// A small Standard MIDI File written to disk for the start-up tests.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace qv::testing {

// Format 0, division 120, one note C5 of 120 ticks, then end of track.
inline QByteArray TinySong() {
    static const unsigned char kBytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x78,                     //
        'M', 'T', 'r', 'k', 0, 0, 0, 12,                                          //
        0x00, 0x90, 0x3C, 0x64, 0x78, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00,  //
    };
    return QByteArray(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace qv::testing
