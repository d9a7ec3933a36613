#!/usr/bin/env python3
"""Writes demo.mid beside this script: the project's own eight-bar demo song.

Format 1 at 120 ticks per quarter: a conductor (title, tempo, 4/4), a melody with phrase marks
(controller 50), a bass line, a pad and a drum track on channel 10.
"""
import os
import struct

DIV = 120
BAR = 4 * DIV


def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def track(events):
    """events: (tick, bytes); written in tick order with deltas and an end of track."""
    body = b""
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += vlq(tick - now) + data
        now = tick
    body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def notes(channel, items, velocity=96):
    ev = []
    for start, key, length in items:
        ev.append((start, bytes([0x90 | channel, key, velocity])))
        ev.append((start + length, bytes([0x80 | channel, key, 0])))
    return ev


CHORDS = [(48, [60, 64, 67]), (45, [57, 60, 64]), (41, [53, 57, 60]), (43, [55, 59, 62])] * 2
MELODY = [67, 69, 72, 69, 67, 64, 62, 64, 65, 64, 62, 60, 62, 64, 67, 67,
          67, 69, 72, 74, 76, 74, 72, 69, 69, 67, 65, 64, 62, 60, 62, 60]


def main():
    conductor = track([(0, meta(0x03, b"QV demo")), (0, meta(0x51, struct.pack(">I", 500000)[1:])),
                       (0, meta(0x58, bytes([4, 2, 24, 8])))])
    melody = [(0, meta(0x03, b"Melody")), (0, bytes([0xC0, 73])), (0, bytes([0xB0, 7, 100]))]
    melody += notes(0, [(i * 2 * DIV, k, 2 * DIV - 10) for i, k in enumerate(MELODY)])
    melody += [(0, bytes([0xB0, 50, 0])), (4 * BAR - 1, bytes([0xB0, 50, 127])),
               (4 * BAR, bytes([0xB0, 50, 0])), (8 * BAR - 1, bytes([0xB0, 50, 127]))]
    bass = [(0, meta(0x03, b"Bass")), (0, bytes([0xC1, 33])), (0, bytes([0xB1, 10, 48]))]
    bass += notes(1, [(b * BAR + half * 2 * DIV, root - 12 + 12 * half, 2 * DIV - 20)
                      for b, (root, _) in enumerate(CHORDS) for half in range(2)], 90)
    pad = [(0, meta(0x03, b"Pad")), (0, bytes([0xC2, 89]))]
    pad += notes(2, [(b * BAR, k, BAR - 10) for b, (_, chord) in enumerate(CHORDS) for k in chord], 60)
    drums = [(0, meta(0x03, b"Drums"))]
    drums += notes(9, [(i * DIV, 36 if i % 2 == 0 else 38, 30) for i in range(32)], 100)
    drums += notes(9, [(i * DIV // 2, 42, 20) for i in range(64)], 70)
    tracks = [track(e) for e in ([], melody, bass, pad, drums)]
    tracks[0] = conductor
    data = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIV) + b"".join(tracks)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mid"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
