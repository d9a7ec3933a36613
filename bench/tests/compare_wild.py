#!/usr/bin/python3
"""Opens and saves MIDI files that others wrote (shipped in Debian packages) through `qvsmf
roundtrip`, as the editor does, and compares what the saved file holds with an independent parse
of the original by mido (and, for SysEx, whose packets mido does not tell apart, a small walker of
the published format). A file refused on opening is a failure; every loss is reported by kind.

What a song must keep, as a listener hears it: every struck note (its onset, velocity and length;
a note struck and ended on one tick keeps the shortest length, and strokes of one key on one tick
may sound as one), every tempo change wherever it stands, the meter, every text with its type and
every byte, every SysEx byte, and every other meta event (key and later time signatures, ports,
SMPTE offsets, sequencer-specific and unknown ones) in its track at its tick, byte for byte.

usage: compare_wild.py QVSMF [FILE_OR_GLOB...]   exit 0 nothing lost, 1 a loss, 77 no file found
"""
import collections
import glob
import os
import struct
import subprocess
import sys
import tempfile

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
TEXT_TYPES = {"text": 1, "copyright": 2, "track_name": 3, "instrument_name": 4, "lyrics": 5, "marker": 6,
              "cue_marker": 7}
KINDS = ("onset", "duration", "velocity", "tempo", "meter", "text type", "text", "sysex", "meta")
# Meta events compared as texts (through mido), or held by the song in its own form.
NOT_RAW_META = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x2F, 0x51}


def is_channel_event(msg):
    if msg.type == "note_on":
        return msg.velocity > 0
    return msg.type in ("control_change", "program_change", "pitchwheel", "aftertouch", "polytouch")


def track_owners(mf):
    """The song track of each file track: format 0 -1 (channels decide), format 1 the file index,
    less one when the first track is the conductor alone."""
    promote = mf.type == 1 and any(is_channel_event(m) for m in mf.tracks[0])
    return [-1 if mf.type == 0 else (ti if promote else ti - 1) for ti in range(len(mf.tracks))]


def raw_notes(mf):
    """(owner, channel, key, onset) -> [(velocity, duration)], pairing each note-on with the next
    note-on or note-off of its key in its track."""
    notes = collections.defaultdict(list)
    for track, owner in zip(mf.tracks, track_owners(mf)):
        pending = {}
        t = 0
        for msg in track:
            t += msg.time
            if msg.type not in ("note_on", "note_off") or (mf.type == 1 and owner < 0):
                continue
            slot = (msg.channel, msg.note)
            if slot in pending:
                start, vel = pending.pop(slot)
                who = msg.channel if mf.type == 0 else owner
                notes[(who, msg.channel, msg.note, start)].append((vel, t - start))
            if msg.type == "note_on" and msg.velocity > 0:
                pending[slot] = (t, msg.velocity)
    return notes


def song_view(path, mf=None):
    mf = mf or mido.MidiFile(path)
    notes = {}
    for k, strokes in raw_notes(mf).items():
        duration = min(max(max(d for _, d in strokes), 1), MAX_DURATION)
        notes[k] = (strokes[0][0] if len(strokes) == 1 else None, duration)
    tempos, texts, meter = [], collections.Counter(), None
    for track, owner in zip(mf.tracks, track_owners(mf)):
        t = 0
        for msg in track:
            t += msg.time
            if msg.type == "set_tempo":
                bpm = 255 if msg.tempo == 0 else 60000000 // msg.tempo
                tempos.append((t, max(1, min(255, bpm))))
            elif msg.type == "time_signature":
                power = msg.denominator.bit_length() - 1
                usable = msg.numerator > 0 and power <= 31 and (mf.ticks_per_beat * 4 * msg.numerator) >> power
                if usable and (meter is None or t < meter[0]):
                    meter = (t, msg.numerator, power)
            elif msg.type in TEXT_TYPES:
                text = (msg.name if hasattr(msg, "name") else msg.text).encode("latin-1", "replace")
                texts[(owner if mf.type == 1 else -1, t, text, TEXT_TYPES[msg.type])] += 1
    sysex, metas = raw_records(path, track_owners(mf))
    return {"notes": notes, "tempos": sorted(tempos), "meter": meter[1:] if meter else (4, 2), "texts": texts,
            "sysex": sysex, "metas": metas}


def raw_records(path, owners):
    """SysEx records as the published format defines them: an 0xF0 packet and the 0xF7 packets that
    continue it while it has not ended in 0xF7, or an 0xF7 "escape" of its own; (tick, bytes).
    And the meta events not compared otherwise, (owner, tick, type, data), but the song's meter:
    the first usable time signature of the earliest tick, the first track's on a tie."""
    data = open(path, "rb").read()
    pos = 8 + struct.unpack(">I", data[4:8])[0]
    division = struct.unpack(">H", data[12:14])[0]
    records = collections.Counter()
    metas = []
    meter = None  # (tick, index in metas)
    ti = -1
    while pos + 8 <= len(data):
        kind, length = data[pos:pos + 4], struct.unpack(">I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + length]
        pos += 8 + length
        if kind != b"MTrk":
            continue
        ti += 1
        track_meter = False
        p, t, running, current = 0, 0, 0, None

        def varlen():
            nonlocal p
            v = 0
            while p < len(body):
                b = body[p]
                p += 1
                v = (v << 7) | (b & 0x7F)
                if not b & 0x80:
                    break
            return v

        while p < len(body):
            delta = varlen()
            t += delta
            if p >= len(body):
                break
            status = body[p]
            if status in (0xF0, 0xF7):
                p += 1
                n = varlen()
                packet = body[p:p + n]
                p += n
                if status == 0xF7 and current is not None:
                    current[1] += packet
                else:
                    if current is not None:
                        records[(current[0], bytes(current[1]))] += 1
                    current = [t, bytearray([status]) + packet]
                escape = current[1][0] == 0xF7
                if escape or (packet and packet[-1] == 0xF7):
                    records[(current[0], bytes(current[1]))] += 1
                    current = None
            elif status == 0xFF:
                if body[p + 1:p + 2] == b"\x2f":
                    break
                meta_type = body[p + 1] if p + 1 < len(body) else None
                p += 2
                n = varlen()  # not "p += varlen()": that adds to p as it was before the call
                payload = body[p:p + n]
                p += n
                if meta_type is None or meta_type in NOT_RAW_META or ti >= len(owners):
                    continue
                if meta_type == 0x58 and not track_meter and len(payload) >= 2:
                    num, power = payload[0], payload[1]
                    if num > 0 and power <= 31 and (division * 4 * num) >> power:
                        track_meter = True
                        if meter is None or t < meter[0]:
                            meter = (t, len(metas))
                metas.append((owners[ti], t, meta_type, bytes(payload)))
            elif status >= 0xF0:
                p += 1 + {0xF2: 2, 0xF3: 1}.get(status, 0)
            elif status & 0x80:
                running = status
                p += 1 + (1 if status & 0xE0 == 0xC0 else 2)
            else:
                p += 1 if running & 0xE0 == 0xC0 else 2
        if current is not None:
            records[(current[0], bytes(current[1]))] += 1
    if meter is not None:
        del metas[meter[1]]
    return records, collections.Counter(metas)


def losses(want, got):
    """Counts of what the saved song lost against the original, by kind, and a few examples."""
    lost = collections.Counter()
    examples = collections.defaultdict(list)

    def note(kind, what):
        lost[kind] += 1
        if len(examples[kind]) < 3:
            examples[kind].append(what)

    for k, (vel, dur) in want["notes"].items():
        if k not in got["notes"]:
            note("onset", k)
            continue
        gvel, gdur = got["notes"][k]
        if gdur != dur:
            note("duration", (k, dur, gdur))
        if vel is not None and gvel != vel:
            note("velocity", (k, vel, gvel))
    for k in set(got["notes"]) - set(want["notes"]):
        note("onset", ("extra", k))
    for t in sorted((collections.Counter(want["tempos"]) - collections.Counter(got["tempos"])).elements()):
        note("tempo", t)
    if want["meter"] != got["meter"]:
        note("meter", (want["meter"], got["meter"]))
    retyped = {k[:3] for k in got["texts"]}
    for k in (want["texts"] - got["texts"]).elements():
        note("text type" if k[:3] in retyped else "text", k)
    for r in (want["sysex"] - got["sysex"]).elements():
        note("sysex", (r[0], r[1][:8].hex()))
    for owner, t, meta_type, payload in sorted((want["metas"] - got["metas"]).elements()):
        note("meta", (owner, t, f"0x{meta_type:02X}", payload[:8].hex()))
    return lost, examples


def main():
    qvsmf = sys.argv[1]
    patterns = sys.argv[2:] or DEFAULT_GLOBS
    files = sorted(p for g in patterns for p in glob.glob(g))
    if not files:
        print("no files from the wild installed; skipped")
        return 77
    failures = checked = 0
    total = collections.Counter()
    with tempfile.TemporaryDirectory() as tmp:
        for i, path in enumerate(files):
            try:
                original = mido.MidiFile(path)
            except (OSError, EOFError, ValueError, KeyError) as e:  # nothing to compare with
                print(f"{path}: not compared, mido refuses it ({e})")
                continue
            want = song_view(path, original)
            out = os.path.join(tmp, f"{i}.mid")
            run = subprocess.run([qvsmf, "roundtrip", path, out], capture_output=True, encoding="latin-1")
            checked += 1
            if run.returncode != 0:
                failures += 1
                print(f"{path}: refused on open or save ({run.returncode}): {run.stderr.strip()}")
                continue
            lost, examples = losses(want, song_view(out))
            if lost:
                failures += 1
                total += lost
                print(f"{path}: lost " + ", ".join(f"{lost[k]} {k}" for k in KINDS if lost[k]) + "; e.g. " +
                      "; ".join(f"{k} {examples[k]}" for k in KINDS if lost[k]))
    print(f"{checked} files opened and saved, {failures} with losses" +
          ("" if not total else " (" + ", ".join(f"{total[k]} {k}" for k in KINDS if total[k]) + ")"))
    return 1 if failures else 0


def mido_view(path):
    """Notes (owner, tick, key, velocity, duration, channel) and tempos (tick, bpm) as the song
    holds them, for check_writer.py."""
    view = song_view(path)
    notes = sorted((who, t, key, vel, dur, ch) for (who, ch, key, t), (vel, dur) in view["notes"].items())
    return notes, view["tempos"]


def qvsmf_view(qvsmf, path):
    run = subprocess.run([qvsmf, "dump", path], capture_output=True, encoding="latin-1")
    if run.returncode != 0:
        return None
    notes, tempos = [], []
    for line in run.stdout.splitlines():
        f = line.split()
        if len(f) >= 3 and f[2] == "note":
            notes.append(tuple(int(x) for x in (f[0], f[1], f[3], f[4], f[5], f[6])))
        elif len(f) >= 3 and f[2] == "tempo":
            tempos.append((int(f[1]), int(f[3])))
    return sorted(notes), sorted(tempos)


if __name__ == "__main__":
    sys.exit(main())
