#!/usr/bin/python3
"""Compares the notes and tempo changes `qvsmf dump` reports for MIDI files that others wrote
(shipped in Debian packages) with an independent parse by mido.

usage: compare_wild.py QVSMF [FILE_OR_GLOB...]   exit 0 all equal, 1 a difference, 77 no file found
"""
import glob
import subprocess
import sys

try:
    import mido
except ImportError:
    print("python3-mido is not installed")
    sys.exit(77)

DEFAULT_GLOBS = [
    "/usr/share/games/openttd/baseset/openmsx/*.mid",    # openttd-openmsx: format 1
    "/usr/share/doc/mma/examples/*/*.mid",                 # mma: format 0 and 1
]
MAX_DURATION = 0xFFFF


def is_channel_event(msg):
    if msg.type == "note_on":
        return msg.velocity > 0
    return msg.type in ("control_change", "program_change", "pitchwheel", "aftertouch", "polytouch")


def mido_view(path):
    """Notes (track, tick, key, velocity, duration, channel) and tempos (tick, bpm)."""
    mf = mido.MidiFile(path)
    promote = mf.type == 1 and any(is_channel_event(m) for m in mf.tracks[0])
    notes, tempos = [], []
    for ti, track in enumerate(mf.tracks):
        if mf.type == 1 and ti == 0 and not promote:
            ordinary = False
        else:
            ordinary = True
        index = ti if promote else ti - 1
        pending = {}
        t = 0
        for msg in track:
            t += msg.time
            if msg.type == "set_tempo" and (mf.type == 0 or ti == 0):
                bpm = 255 if msg.tempo == 0 else 60000000 // msg.tempo
                tempos.append((t, max(1, min(255, bpm))))
            if not ordinary or msg.type not in ("note_on", "note_off"):
                continue
            slot = (msg.channel, msg.note)
            if slot in pending:
                start, vel = pending.pop(slot)
                if t > start:
                    owner = msg.channel if mf.type == 0 else index
                    notes.append((owner, start, msg.note, vel, min(t - start, MAX_DURATION), msg.channel))
            if msg.type == "note_on" and msg.velocity > 0:
                pending[slot] = (t, msg.velocity)
    return sorted(notes), sorted(tempos)


def qvsmf_view(qvsmf, path):
    run = subprocess.run([qvsmf, "dump", path], capture_output=True, encoding="latin-1")
    if run.returncode != 0:
        return None
    out = run.stdout
    notes, tempos = [], []
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 3 and f[2] == "note":
            notes.append(tuple(int(x) for x in (f[0], f[1], f[3], f[4], f[5], f[6])))
        elif len(f) >= 3 and f[2] == "tempo":
            tempos.append((int(f[1]), int(f[3])))
    return sorted(notes), sorted(tempos)


def main():
    qvsmf = sys.argv[1]
    patterns = sys.argv[2:] or DEFAULT_GLOBS
    files = sorted(p for g in patterns for p in glob.glob(g))
    if not files:
        print("no files from the wild installed; skipped")
        return 77
    failures = 0
    formats = set()
    for path in files:
        formats.add(mido.MidiFile(path).type)
        want = mido_view(path)
        got = qvsmf_view(qvsmf, path)
        if got is None:
            failures += 1
            print(f"{path}: refused by qvsmf")
            continue
        for what, w, g in (("notes", want[0], got[0]), ("tempos", want[1], got[1])):
            if w != g:
                failures += 1
                missing = sorted(set(w) - set(g))[:5]
                extra = sorted(set(g) - set(w))[:5]
                print(f"{path}: {what} differ ({len(w)} expected, {len(g)} read); "
                      f"missing {missing} extra {extra}")
    print(f"{len(files)} files (formats {sorted(formats)}), {failures} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
