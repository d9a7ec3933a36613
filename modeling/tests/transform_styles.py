#!/usr/bin/env python3
"""Every shipped style over a fixture song written here: a melody with phrase markers, a chord
track and drums on channel 10. Each run must succeed, give a song the reader takes back, sorted,
with valid notes, different from the input, and the same bytes again for the same seed."""
import glob
import os
import subprocess
import sys
import tempfile

try:
    import mido  # optional: a second, independent reader of the results
except ImportError:
    mido = None

qvsmf = sys.argv[1]
styles_dir = os.path.join(os.path.dirname(qvsmf), "STYLES")


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order; written sorted with delta times and an end of track."""
    data, now = b"", 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        data += vlq(tick - now) + msg
        now = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + len(data).to_bytes(4, "big") + data


def name(text):
    return b"\xff\x03" + bytes([len(text)]) + text.encode()


def fixture(path):
    conductor = [(0, b"\xff\x51\x03\x07\xa1\x20"), (0, b"\xff\x58\x04\x04\x02\x18\x08")]
    melody, chords, drums = [(0, name("Melody")), (0, b"\xc0\x49")], [(0, name("Chords"))], [(0, name("Drums"))]
    scale = [60, 62, 64, 65, 67, 69, 71, 72]
    t = 0
    for phrase in range(8):
        melody.append((t, b"\xb0\x32\x00"))  # phrase begin on the marker controller
        for k, key in enumerate(scale if phrase % 2 == 0 else scale[::-1]):
            melody.append((t, bytes([0x90, key, 80 + k])))
            melody.append((t + 110, bytes([0x80, key, 0])))
            melody.append((t + 110, bytes([0xB0, 11, 90 + k])))
            t += 120
        melody.append((t - 1, b"\xb0\x32\x7f"))  # phrase end
    for bar in range(16):
        for key in (48, 52, 55, 60):
            chords.append((bar * 480, bytes([0x91, key + bar % 3, 70])))
            chords.append((bar * 480 + 470, bytes([0x81, key + bar % 3, 0])))
        chords.append((bar * 480 + 240, b"\xe1\x00\x48"))
        chords.append((bar * 480 + 400, b"\xe1\x00\x40"))
    for step in range(16 * 8):
        key = 36 if step % 4 == 0 else 42
        drums.append((step * 60, bytes([0x99, key, 100 - (step % 2) * 20])))
        drums.append((step * 60 + 30, bytes([0x89, key, 0])))
    head = b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big") + (4).to_bytes(2, "big") + (120).to_bytes(2, "big")
    with open(path, "wb") as f:
        f.write(head + b"".join(track(e) for e in (conductor, melody, chords, drums)))


def dump(path):
    out = subprocess.run([qvsmf, "dump", path], capture_output=True, text=True)
    if out.returncode != 0:
        raise AssertionError(f"dump of {path} failed: {out.stderr}")
    return out.stdout


def check_sorted_and_valid(text, what):
    last = {}
    for line in text.splitlines():
        w = line.split()
        if w[0] in ("song", "track"):
            continue
        track, tick = w[0], int(w[1])
        if tick < last.get(track, 0):
            raise AssertionError(f"{what}: track {track} not sorted at tick {tick}")
        last[track] = tick
        if w[2] == "note":
            key, vel, dur = int(w[3]), int(w[4]), int(w[5])
            if not (0 <= key <= 127 and 1 <= vel <= 127 and dur >= 1):
                raise AssertionError(f"{what}: bad note {line}")


def main():
    cnvs = sorted(glob.glob(os.path.join(styles_dir, "*.CNV")))
    if not cnvs:
        raise AssertionError("no styles in " + styles_dir)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "fixture.mid")
        fixture(src)
        before = dump(src)
        for cnv in cnvs:
            style = str(int(os.path.basename(cnv)[:5]))
            outs = []
            for run in range(2):
                out = os.path.join(tmp, f"out{style}_{run}.mid")
                r = subprocess.run([qvsmf, "transform", "--style", style, "--seed", "11", src, out],
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    raise AssertionError(f"style {style}: {r.stderr}")
                outs.append(open(out, "rb").read())
            if outs[0] != outs[1]:
                raise AssertionError(f"style {style}: same seed, different result")
            after = dump(out)
            check_sorted_and_valid(after, f"style {style}")
            if after == before:
                raise AssertionError(f"style {style} changed nothing")
            if mido:
                mido.MidiFile(out)
            print(f"style {style}: ok")
        # A missing style is refused with its message, and nothing is written.
        out = os.path.join(tmp, "none.mid")
        r = subprocess.run([qvsmf, "transform", "--style", "99999", src, out], capture_output=True, text=True)
        if r.returncode == 0 or os.path.exists(out) or "Can't load style" not in r.stderr:
            raise AssertionError("a missing style must fail with its message")


main()
