#!/usr/bin/env python3
"""Styles end to end through `qvsmf transform`.

usage: transform_styles.py QVSMF STYLEC

1. Every shipped style over a fixture song written here (a melody with phrase markers and
   Expression* steps, a chord track with terraced Expression*, an arpeggiated bass, drums on
   channel 10): the run succeeds, the result keeps the converters' invariants as seen from a file,
   differs from the input in what the style is meant to change, and is the same for the same seed.
2. Styles and presets over a small song each that shows what their description promises (onsets
   on the sixteenth grid, a chord rolled from the bass up, a swell over each long note, ...), and
   every preset over a song with a tempo map and many velocities: it keeps what its style keeps;
   and every shipped style places the notes of the fixture at the same share of a beat at
   divisions 96, 120, 480 and 960.
3. Small recipes of deterministic steps, compiled here, over tiny songs: exact results; and the
   style compiler refuses a "%" in a description that is not the pad-axes suffix.
4. Every shipped style over a few MIDI files from Debian packages, when they are installed.
5. The verb runs in a program of its own beside qvsmf: a bad command line and a qvsmf without that
   program are refused.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import mido  # optional: a second, independent reader of the results
except ImportError:
    mido = None

qvsmf, stylec = os.path.abspath(sys.argv[1]), sys.argv[2]
program_dir = os.path.dirname(qvsmf)
styles_dir = os.path.join(program_dir, "STYLES")

WILD_GLOBS = [
    "/usr/share/games/openttd/baseset/openmsx/*.mid",  # openttd-openmsx
    "/usr/share/doc/mma/examples/*/*.mid",               # mma
]
WILD_PER_PACKAGE = 3


# --- writing songs ------------------------------------------------------------------------------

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


def note(events, tick, ch, key, vel, dur):
    events.append((tick, bytes([0x90 | ch, key, vel])))
    events.append((tick + dur, bytes([0x80 | ch, key, 0])))


def cc(events, tick, ch, number, value):
    events.append((tick, bytes([0xB0 | ch, number, value])))


def tempo(tick, bpm):
    us = 60000000 // bpm
    return (tick, b"\xff\x51\x03" + us.to_bytes(3, "big"))


def write_song(path, tracks, tempos=(), division=120):
    """Format 1 in 4/4 (division 120 unless given), 120 bpm and then the given tempo changes;
    tracks are event lists after the conductor."""
    conductor = [(0, b"\xff\x51\x03\x07\xa1\x20"), (0, b"\xff\x58\x04\x04\x02\x18\x08")] + list(tempos)
    head = b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big") + \
        (len(tracks) + 1).to_bytes(2, "big") + division.to_bytes(2, "big")
    with open(path, "wb") as f:
        f.write(head + b"".join(track(e) for e in [conductor] + tracks))


def fixture(path, division=120):
    """The song of section 1, written at division 120 or at another division with every tick
    taken to it, so that it is the same music."""
    def at(events):
        return [(round(t * division / 120), m) for t, m in events]

    melody, chords, bass, drums = [(0, name("Melody")), (0, b"\xc0\x49")], [(0, name("Chords"))], \
        [(0, name("Bass"))], [(0, name("Drums"))]
    scale = [60, 62, 64, 65, 67, 69, 71, 72]
    t = 0
    for phrase in range(8):
        cc(melody, t, 0, 50, 0)  # phrase begin on the marker controller
        for k, key in enumerate(scale if phrase % 2 == 0 else scale[::-1]):
            note(melody, t, 0, key, 80 + k, 110)
            cc(melody, t + 110, 0, 11, 80 + 5 * k)  # steps the thinning keeps
            t += 120
        cc(melody, t - 1, 0, 50, 127)  # phrase end
    for bar in range(16):
        cc(chords, bar * 480, 1, 11, (100, 70, 110, 85)[bar % 4])  # terraced dynamics
        for key in (48, 52, 55, 60):
            note(chords, bar * 480, 1, key + bar % 3, 70, 470)
        chords.append((bar * 480 + 240, b"\xe1\x00\x48"))
        chords.append((bar * 480 + 400, b"\xe1\x00\x40"))
        root = (36, 41, 43, 36)[bar % 4]
        line = [root, root + 4, root + 7, root + 12]
        for k, key in enumerate(line if bar % 2 == 0 else line[::-1]):  # broken chords, leaps
            note(bass, bar * 480 + k * 120, 2, key, 90, 100)
    for step in range(16 * 8):
        note(drums, step * 60, 9, 36 if step % 4 == 0 else 42, 100 - (step % 2) * 20, 30)
    # Meta events the song keeps as they came, which no style may touch: a port, a key signature, a
    # meter change and sequencer-specific data.
    melody += [(0, b"\xff\x21\x01\x01"), (0, b"\xff\x59\x02\x01\x00"), (1920, b"\xff\x7f\x02\x43\x00")]
    drums += [(0, b"\xff\x21\x01\x00"), (3840, b"\xff\x58\x04\x03\x02\x18\x08")]
    write_song(path, [at(e) for e in (melody, chords, bass, drums)], division=division)


# --- reading results ----------------------------------------------------------------------------

def run(args, what):
    r = subprocess.run([qvsmf] + args, capture_output=True, encoding="latin-1")
    if r.returncode != 0 or "runtime error" in r.stderr or "Sanitizer" in r.stderr:
        raise AssertionError(f"{what}: qvsmf {' '.join(args)} gave {r.returncode}: {r.stderr}")
    return r.stdout


def read_song(path):
    """{track index: [record words]} from `qvsmf dump`, each record (tick, kind, values...)."""
    song = {}
    for line in run(["dump", path], "dump").splitlines():
        w = line.split()
        if w[0] in ("song", "meta"):
            continue
        if w[0] == "track":
            song[int(w[1])] = []
            continue
        song[int(w[0])].append((int(w[1]), w[2]) + tuple(w[3:]))
    return song


def meta_lines(path):
    """The records of the song's text block, from `qvsmf dump`."""
    return [line for line in run(["dump", path], "dump").splitlines() if line.startswith("meta ")]


def check_invariants(song, what):
    """What the converter harness checks after every call, as far as a written file shows it (the
    order at one tick is the reader's own, so only the ticks are compared)."""
    for index, records in song.items():
        def bad(why, r=None):
            raise AssertionError(f"{what}: track {index}: {why}" + (f": {r}" if r else ""))
        if not records or records[-1][1] != "end":
            bad("the end record is not last")
        end = records[-1][0]
        last = 0
        for r in records:
            tick, kind = r[0], r[1]
            if r is not records[-1] and kind == "end":
                bad("a second end record", r)
            if tick < last:
                bad("records out of order", r)
            last = tick
            if not 0 <= tick <= 0xFFFFFF:
                bad("tick outside 24 bits", r)
            if tick > end:
                bad("a record after the end of the track", r)
            if kind == "note":
                key, vel, dur, ch = (int(x) for x in r[2:6])
                if not (0 <= key <= 127 and 1 <= vel <= 127 and 1 <= dur <= 0xFFFF and 0 <= ch <= 15):
                    bad("bad note", r)
                if tick + dur > end:
                    bad("a note sounding past the end of the track", r)
            elif kind == "msg":
                if not (0x80 <= int(r[2], 16) <= 0xEF and all(0 <= int(x) <= 127 for x in r[3:5])):
                    bad("bad channel message", r)


def notes(song):
    return {i: sorted(tuple(int(x) for x in (r[0],) + r[2:6]) for r in rs if r[1] == "note")
            for i, rs in song.items()}


def messages(song, status_type, number=None):
    return {i: [(r[0], int(r[4])) if number is not None else (r[0], int(r[3]), int(r[4]))
                for r in rs if r[1] == "msg" and int(r[2], 16) & 0xF0 == status_type
                and (number is None or int(r[3]) == number)]
            for i, rs in song.items()}


def aspect(song, what):
    """One projection of a song per thing a style may change."""
    ns = notes(song)
    if what == "onsets":
        return {i: [n[0] for n in v] for i, v in ns.items()}
    if what == "keys":
        return {i: sorted(n[1] for n in v) for i, v in ns.items()}
    if what == "velocity":
        return {i: sorted(n[2] for n in v) for i, v in ns.items()}
    if what == "durations":
        return {i: sorted(n[3] for n in v) for i, v in ns.items()}
    if what == "notes":
        return {i: len(v) for i, v in ns.items()}
    if what == "expression":
        return messages(song, 0xB0, 11)
    if what == "modulation":
        return messages(song, 0xB0, 1)
    if what == "bend":
        return messages(song, 0xE0)
    raise ValueError(what)


# What each shipped style is there to change, each of which must show on the fixture.
STYLE_CHANGES = {
    0: ["onsets", "velocity"],                                 # phrase drift, rolled chords
    1: ["onsets"],                                             # behind the beat
    2: ["velocity", "durations", "bend"],                      # figure accents
    3: ["durations"],                                          # note ends to the grid, a tick short
    4: ["velocity"],                                           # bar accents
    5: ["velocity", "durations", "expression", "modulation"],  # phrase arcs
    6: ["velocity", "durations"],                              # kit balance
    7: ["expression"],                                         # ramped Expression* jumps
    8: ["expression", "modulation"],                           # long-note swells
    9: ["velocity", "durations", "bend", "modulation"],        # phrase edges
    10: ["velocity", "durations", "bend"],                     # leap accents
    11: ["velocity", "durations"],                             # completed triads
    12: ["notes", "keys", "onsets"],                           # grace notes
    13: ["notes", "onsets"],                                   # rolls and doubles
}


def transform(style, src, out, what, seed="11"):
    run(["transform", "--style", str(style), "--seed", seed, src, out], what)
    return read_song(out)


def shipped_styles():
    ids = sorted(int(os.path.basename(p)[:5]) for p in glob.glob(os.path.join(styles_dir, "*.CNV")))
    if not ids:
        raise AssertionError("no styles in " + styles_dir)
    return ids


def check_shipped_styles(tmp, styles):
    missing = sorted(set(styles) ^ set(STYLE_CHANGES))
    if missing:
        raise AssertionError(f"styles without an entry in the table, or entries without a style: {missing}")
    src = os.path.join(tmp, "fixture.mid")
    fixture(src)
    before = read_song(src)
    metas = meta_lines(src)
    if len(metas) < 9:
        raise AssertionError(f"the fixture's meta events are not all kept on opening: {metas}")
    for style in styles:
        what = f"style {style}"
        out = [os.path.join(tmp, f"out{style}_{k}.mid") for k in range(2)]
        after = transform(style, src, out[0], what)
        transform(style, src, out[1], what)
        if open(out[0], "rb").read() != open(out[1], "rb").read():
            raise AssertionError(f"{what}: same seed, different result")
        check_invariants(after, what)
        if meta_lines(out[0]) != metas:
            raise AssertionError(f"{what}: meta events changed: {meta_lines(out[0])} vs {metas}")
        for change in STYLE_CHANGES[style]:
            if aspect(after, change) == aspect(before, change):
                raise AssertionError(f"{what}: {change} unchanged")
        if mido:
            mido.MidiFile(out[0])
        print(f"{what}: ok")
    # A missing style is refused with its message, and nothing is written.
    out = os.path.join(tmp, "none.mid")
    r = subprocess.run([qvsmf, "transform", "--style", "99999", src, out], capture_output=True, text=True)
    if r.returncode == 0 or os.path.exists(out) or "Can't load style" not in r.stderr:
        raise AssertionError("a missing style must fail with its message")
    # The verb runs in qvsmf-transform beside qvsmf: a bad command line is still refused with the
    # usage, and a qvsmf without that program beside it says so and writes nothing.
    r = subprocess.run([qvsmf, "transform", "--style", "0", src], capture_output=True, text=True)
    if r.returncode != 2 or "usage: qvsmf transform" not in r.stderr:
        raise AssertionError(f"a bad command line must give the usage and 2: {r.returncode} {r.stderr}")
    alone = os.path.join(tmp, "alone")
    os.makedirs(alone)
    shutil.copy2(qvsmf, os.path.join(alone, "qvsmf"))
    r = subprocess.run([os.path.join(alone, "qvsmf"), "transform", "--style", "0", src, out],
                       capture_output=True, text=True)
    if r.returncode != 2 or os.path.exists(out) or "qvsmf-transform" not in r.stderr:
        raise AssertionError(f"qvsmf without qvsmf-transform must fail and say so: {r.returncode} {r.stderr}")


def check_divisions(tmp, styles):
    """Every shipped style over the fixture written at divisions 96, 120, 480 and 960: each note
    comes out at the same place in beats, so that a groove or a roll is the same share of a beat
    at every division. What may differ is what rounding the song to the division and truncating
    the shifts cost: half a tick, and a tick at each division for each of two steps that move a
    note."""
    divisions = (96, 120, 480, 960)
    for style in styles:
        placed = {}
        for division in divisions:
            src, out = os.path.join(tmp, f"div{division}.mid"), os.path.join(tmp, f"div{division}_out.mid")
            fixture(src, division)
            song = transform(style, src, out, f"style {style} at division {division}")
            by_voice = {}
            for index, ns in notes(song).items():
                for tick, key, vel, dur, ch in ns:
                    by_voice.setdefault((index, key, ch), []).append(tick / division)
            placed[division] = {v: sorted(b) for v, b in by_voice.items()}
        for division in divisions:
            tolerance = 2 * (1 / division + 1 / 120) + 0.5 / division
            want, got = placed[120], placed[division]
            if set(want) != set(got) or any(len(want[v]) != len(got[v]) for v in want):
                raise AssertionError(f"style {style}: other notes at division {division} than at 120")
            for voice in want:
                worst = max(abs(a - b) for a, b in zip(want[voice], got[voice]))
                if worst > tolerance:
                    raise AssertionError(f"style {style}: at division {division} track {voice[0]} key {voice[1]} is "
                                         f"{worst:.4f} of a beat away from where it lies at 120")
        print(f"style {style}: the same in beats at divisions {', '.join(map(str, divisions))}")


# --- what each style promises, on a small song that shows it ------------------------------------

def ticks_of(song, key=None):
    return [n[0] for n in notes(song)[0] if key is None or n[1] == key]


def promise_rolled_chords(src):
    """Natural Feel: block chords of four voices, one a bar, each written top voice first."""
    t = [(0, name("Chords"))]
    for bar in range(16):
        for key in (67, 60, 55, 48):
            note(t, bar * 480, 0, key + bar % 3, 90, 400)
    write_song(src, [t])

    def check(song):
        by_bar = {}
        for tick, key, vel, dur, ch in notes(song)[0]:
            by_bar.setdefault(round(tick / 480), []).append((key, tick, vel))
        for bar, voices in by_bar.items():
            voices.sort()
            onsets = [v[1] for v in voices]
            if any(b <= a for a, b in zip(onsets, onsets[1:])):
                return f"bar {bar}: the chord is not rolled from the bass up: {voices}"
            if voices[-1][2] >= voices[0][2]:
                return f"bar {bar}: the top voice is not softer than the bass: {voices}"
    return check


def promise_kit_not_rolled(src):
    """Natural Feel: kick, snare, hi-hat and crash struck together on channel 10 on every beat,
    each written crash first; the kit is not a chord, so each stroke stays on one tick."""
    t = [(0, name("Drums"))]
    for beat in range(64):
        for key in (49, 42, 38, 36):
            note(t, beat * 120, 9, key, 100, 30)
    write_song(src, [t])

    def check(song):
        by_beat = {}
        for tick, key, vel, dur, ch in notes(song)[0]:
            by_beat.setdefault(round(tick / 120), set()).add(tick)
        split = {beat: sorted(ticks) for beat, ticks in by_beat.items() if len(ticks) > 1}
        if split:
            return f"{len(split)} of {len(by_beat)} strokes split into flams, the first at {next(iter(split.values()))}"
    return check


def promise_groove(src, late=6, later=3):
    """Laid-back Groove: straight sixteenths; the second eighth of each beat comes late, the last
    sixteenth a little less, the rest stays."""
    t = [(0, name("Hats"))]
    for step in range(64):
        note(t, step * 30, 0, 42, 90, 20)
    write_song(src, [t])

    def check(song):
        got = ticks_of(song)
        want = sorted(k * 30 + {2: late, 3: later}.get(k % 4, 0) for k in range(64))
        if got != want:
            return f"onsets {got[:8]}... want {want[:8]}..."
    return check


def promise_sixteenth_grid(src):
    """Clean Grid: a loosely played line; every onset on the sixteenth grid, every note a tick
    short of it."""
    t = [(0, name("Loose"))]
    for k in range(32):
        note(t, k * 60 + (-9, 7, 12, -4, 3)[k % 5] + 20, 0, 60 + k % 7, 90, 25 + (k * 7) % 40)
    write_song(src, [t])

    def check(song):
        for tick, key, vel, dur, ch in notes(song)[0]:
            if tick % 30 or (dur + 1) % 30:
                return f"note at {tick} of {dur} ticks is off the sixteenth grid"
    return check


def promise_bar_accents(src):
    """Bar Accents: sixteenths of one velocity; the downbeat leans in, beat three answers it,
    beats two and four fall back, the off-beat sixteenths are clipped."""
    t = [(0, name("Flat"))]
    for step in range(64):
        note(t, step * 30, 0, 60, 90, 28)
    write_song(src, [t])

    def check(song):
        by_pos = {}
        for tick, key, vel, dur, ch in notes(song)[0]:
            by_pos.setdefault(tick % 480, []).append((vel, dur))
        vel = {p: max(v for v, d in x) for p, x in by_pos.items()}
        if not vel[0] > vel[240] > vel[120] or not vel[240] > vel[360]:
            return f"beat velocities {vel[0]}, {vel[120]}, {vel[240]}, {vel[360]}"
        if not max(d for v, d in by_pos[30] + by_pos[90]) < min(d for v, d in by_pos[0] + by_pos[60]):
            return "off-beat sixteenths are not shorter"
    return check


def promise_kit_balance(src):
    """Kit Balance: a drum part on one velocity; kick ahead of the snare ahead of the hi-hats,
    bass drum 2 and electric snare folded onto bass drum 1 and the acoustic snare. A bass line on
    the kit's keys in the same track, on channel 2, stays as it is."""
    t = [(0, name("Drums"))]
    for step in range(32):
        note(t, step * 60, 9, (35, 42, 40, 42, 36, 42, 38, 42)[step % 8], 100, 30)
    bass = [(step * 120, (40, 38, 35, 36, 42, 44, 40, 51)[step % 8], 90, 120, 1) for step in range(16)]
    for tick, key, vel, dur, ch in bass:
        note(t, tick, ch, key, vel, dur)
    write_song(src, [t])

    def check(song):
        vel = {}
        for tick, key, v, dur, ch in notes(song)[0]:
            if ch == 9:
                vel.setdefault(key, set()).add(v)
        if 35 in vel or 40 in vel:
            return f"keys not folded: {sorted(vel)}"
        if not min(vel[36]) > max(vel[38]) > min(vel[38]) - 20 and min(vel[38]) > max(vel[42]):
            return f"balance {vel}"
        if [n for n in notes(song)[0] if n[4] == 1] != bass:
            return f"bass changed: {[n for n in notes(song)[0] if n[4] == 1][:4]}"
    return check


def promise_smooth_expression(src):
    """Smooth Expression: Expression* jumps of 30 under sustained notes become steps of at most 6."""
    t = [(0, name("Pad"))]
    for bar in range(8):
        cc(t, bar * 480, 0, 11, (100, 70)[bar % 2])
        note(t, bar * 480 + 40, 0, 60, 90, 400)
    write_song(src, [t])

    def check(song):
        values = [v for _, v in messages(song, 0xB0, 11)[0]]
        steps = [abs(b - a) for a, b in zip(values, values[1:])]
        if not steps or max(steps) > 6:
            return f"Expression* steps {steps}"
    return check


def promise_swells(src):
    """Long-note Swells: each note of a dotted quarter or longer swells and settles in
    Expression*; the short notes between them get nothing."""
    t = [(0, name("Winds")), (0, b"\xb0\x0b\x64")]
    at = 0
    for k in range(8):
        note(t, at, 0, 64 + k, 90, 360)
        note(t, at + 360, 0, 62, 90, 60)
        at += 480
    write_song(src, [t])

    def check(song):
        expr = messages(song, 0xB0, 11)[0]
        for k in range(8):
            start = k * 480
            inside = [v for tick, v in expr if start <= tick < start + 360]
            if len(inside) < 3 or not (max(inside) > inside[0] and max(inside) > inside[-1]):
                return f"no swell over the long note at {start}: {inside}"
            if [v for tick, v in expr if start + 360 < tick < start + 420]:
                return f"Expression* under the short note at {start + 360}"
    return check


def promise_grace_notes(src):
    """Grace Notes: a note a semitone below, a 32nd before and a 32nd long at 70 per cent, before
    each note of an eighth or longer reached by rising a whole step or more."""
    t = [(0, name("Line"))]
    line = (60, 62, 61, 65, 64, 64, 69, 67)
    for k, key in enumerate(line):
        note(t, 60 + k * 120, 0, key, 100, 100)
    write_song(src, [t])

    def check(song):
        want = sorted([(60 + k * 120, key, 100, 100, 0) for k, key in enumerate(line)] +
                      [(45 + k * 120, key - 1, 70, 15, 0) for k, key in enumerate(line)
                       if k and key - line[k - 1] >= 2])
        if notes(song)[0] != want:
            return f"notes {notes(song)[0]}"
    return check


def promise_drum_rolls(src):
    """Drum Rolls: a snare on beat four becomes a roll up to the bar line; a bass on the snare and
    hi-hat keys in the same track, on channel 2, neither rolls nor ends a roll."""
    t = [(0, name("Drums"))]
    for bar in range(4):
        note(t, bar * 480, 9, 36, 100, 30)
        note(t, bar * 480 + 360, 9, 38, 90, 30)
    bass = sorted((bar * 480 + at, key, 80, 60, 1) for bar in range(4) for at, key in ((120, 42), (420, 38)))
    for tick, key, vel, dur, ch in bass:
        note(t, tick, ch, key, vel, dur)
    write_song(src, [t])

    def check(song):
        for bar in range(4):
            strokes = [tick for tick, key, v, d, ch in notes(song)[0]
                       if key == 38 and ch == 9 and bar * 480 + 360 <= tick < bar * 480 + 480]
            if len(strokes) < 4 or any(b - a != 15 for a, b in zip(strokes, strokes[1:])):
                return f"bar {bar}: snare strokes {strokes}"
        if [n for n in notes(song)[0] if n[4] == 1] != bass:
            return f"bass changed: {[n for n in notes(song)[0] if n[4] == 1][:4]}"
    return check


def own_records(song, index=0):
    """The track's records as a multiset, order at a tick aside."""
    return sorted(song[index])


# The styles whose promise is about pitch, melody, phrasing, swells or vibrato, and the one that
# ramps Expression*: on channel 10 they change nothing.
KIT_LEFT_ALONE = (2, 5, 7, 8, 9, 10, 11, 12)


def promise_kit_left_alone(src):
    """A drum track with long snare notes in marked phrases, drum keys that rise like a figure or a
    triad, and its own Expression* jumps: every style of KIT_LEFT_ALONE leaves it as it is; the
    check runs them all."""
    t = [(0, name("Drums"))]
    for bar in range(8):
        at = bar * 480
        cc(t, at, 9, 50, 0)
        cc(t, at, 9, 11, (100, 40)[bar % 2])
        note(t, at, 9, 36, 100, 60)
        note(t, at + 240, 9, 38, 90, 240)      # a two-beat snare
        for k, key in enumerate((41, 43, 45, 48)):  # toms rising in whole steps, then a third
            note(t, at + 60 + 40 * k, 9, key, 80, 30)
        cc(t, at + 479, 9, 50, 127)
    write_song(src, [t])
    before = read_song(src)

    def check(song):
        for style in KIT_LEFT_ALONE:
            out = src + f".{style}.mid"
            after = transform(style, src, out, f"style {style} over a kit")
            if own_records(after) != own_records(before):
                changed = sorted(set(after[0]) ^ set(before[0]))[:4]
                return f"style {style} changed the kit: {changed}"
    return check


def promise_own_curves_kept(src):
    """An own Expression* fade and an own bend of single steps in a bar where the style shapes
    nothing stay as they are, beside what the style writes elsewhere in the track: a rising
    figure and an Expression* jump in the first bars, the own curves in bar 6."""
    t = [(0, name("Line"))]
    for k in range(12):
        note(t, k * 60, 0, 60 + 2 * (k % 3), 90, 50)  # figures of three rising whole steps
    cc(t, 0, 0, 11, 100)
    cc(t, 400, 0, 11, 40)                              # jumps to ramp
    cc(t, 600, 0, 11, 100)
    for k in range(21):
        cc(t, 2400 + 10 * k, 0, 11, 100 - k)           # own fade, steps of 1
    for k in range(22):
        t.append((2400 + 10 * k, bytes([0xE0, 0, 64 + k // 4])))  # own bend
    note(t, 2400, 0, 48, 90, 400)
    write_song(src, [t])
    before = read_song(src)

    def check(song):
        for kind in ("expression", "bend"):
            def bar6(x):
                return [r for r in aspect(x, kind)[0] if 2400 <= r[0] < 2880]
            if bar6(song) != bar6(before):
                return f"own {kind} in bar 6 {bar6(before)[:6]}... became {bar6(song)[:6]}..."
    return check


def promise_flam_before_the_beat(src):
    """Laid-back Groove at division 480: a snare flam one tick before beats 2 and 4 stays before its
    stroke, and the stroke keeps its length."""
    t = [(0, name("Snare"))]
    for bar in range(4):
        for beat in (1, 3):
            at = bar * 1920 + beat * 480
            note(t, at - 1, 9, 38, 50, 1)
            note(t, at, 9, 38, 100, 200)
    write_song(src, [t], division=480)

    def check(song):
        got = [(tick, dur) for tick, key, vel, dur, ch in notes(song)[0]]
        want = sorted((bar * 1920 + beat * 480 + d, dur) for bar in range(4) for beat in (1, 3)
                      for d, dur in ((-1, 1), (0, 200)))
        if got != want:
            return f"flams {got[:4]} want {want[:4]}"
    return check


def promise_ramp_steps(src):
    """Smooth Expression: jumps that leave a remainder (40 -> 110 -> 30) in steps of at most 6."""
    t = [(0, name("Pad"))]
    for bar, value in enumerate((40, 110, 30, 127, 0)):
        cc(t, bar * 480, 0, 11, value)
        note(t, bar * 480 + 40, 0, 60, 90, 400)
    write_song(src, [t])

    def check(song):
        values = [v for _, v in messages(song, 0xB0, 11)[0]]
        steps = [abs(b - a) for a, b in zip(values, values[1:])]
        if not steps or max(steps) > 6 or values[-1] != 0:
            return f"Expression* {values}"
    return check


def promise_unmarked_left_alone(src):
    """Phrase Edges: a melody without a phrase marker is not a marked phrase."""
    t = [(0, name("Melody"))]
    for k, key in enumerate((60, 62, 64, 65, 67, 65, 64, 62)):
        note(t, k * 240, 0, key, 90, 200)
    write_song(src, [t])
    before = read_song(src)

    def check(song):
        if own_records(song) != own_records(before):
            return f"changed: {sorted(set(song[0]) ^ set(before[0]))[:4]}"
    return check


def promise_short_track_end(src):
    """Natural Feel: a one-note track beside an eight-bar one keeps its end; no marker lies past it."""
    short = [(0, name("Short"))]
    note(short, 0, 0, 60, 90, 100)
    long = [(0, name("Long"))]
    for k in range(32):
        note(long, k * 120, 1, (60, 64, 67, 72)[k % 4], 90, 100)
    write_song(src, [short, long])

    def check(song):
        end = song[0][-1][0]
        past = [r for r in song[0] if r[1] == "marker" and r[0] > 100]
        if end != 100 or past:
            return f"short track ends at {end}, markers past 100: {past}"
    return check


def promise_subtle_lighter(src):
    """Subtle: the notes move less than under the full style, the phrase drift included (a line
    without chords: all it does is drift). Shifts of a tick or two may truncate alike."""
    preset_song(src)
    before = ticks_of(read_song(src))

    def check(song):
        full = ticks_of(transform(0, src, src + ".full.mid", "style 0", seed="7"))
        light = ticks_of(song)
        farther = [(b, f, s) for b, f, s in zip(before, full, light) if abs(s - b) > abs(f - b)]
        full_sum = sum(abs(f - b) for b, f in zip(before, full))
        light_sum = sum(abs(s - b) for b, s in zip(before, light))
        if not full_sum or light_sum > 0.75 * full_sum or farther:
            return f"moved {light_sum} ticks in all against {full_sum} under the style; farther: {farther[:3]}"
    return check


# style or preset, fixture; a preset is checked on its style's promise with its own depths.
PROMISES = [
    (0, promise_rolled_chords),
    (0, promise_kit_not_rolled),
    (1, promise_groove),
    ("Heavy Swing", lambda src: promise_groove(src, late=10, later=5)),
    (3, promise_sixteenth_grid),
    (4, promise_bar_accents),
    ("Soft Accents", promise_bar_accents),
    (6, promise_kit_balance),
    ("Tight Kit", promise_kit_balance),
    (7, promise_smooth_expression),
    (8, promise_swells),
    (12, promise_grace_notes),
    (13, promise_drum_rolls),
    (2, promise_kit_left_alone),
    (7, promise_own_curves_kept),
    (2, promise_own_curves_kept),
    (1, promise_flam_before_the_beat),
    ("Heavy Swing", promise_flam_before_the_beat),
    (7, promise_ramp_steps),
    (9, promise_unmarked_left_alone),
    (0, promise_short_track_end),
    ("Subtle", promise_subtle_lighter),
]


def check_promises(tmp):
    for what, make in PROMISES:
        src, out = os.path.join(tmp, "promise.mid"), os.path.join(tmp, "promise_out.mid")
        check = make(src)
        args = ["--preset", what] if isinstance(what, str) else ["--style", str(what)]
        run(["transform", "--seed", "7"] + args + [src, out], f"{what}")
        song = read_song(out)
        check_invariants(song, f"{what}")
        failure = check(song)
        if failure:
            raise AssertionError(f"{what}: {failure}")
        print(f"{what}: does what it says")


def preset_song(path):
    """A tempo map of three tempos and a line of many velocities, with phrase markers."""
    t = [(0, name("Line"))]
    for k in range(96):
        if k % 8 == 0:
            cc(t, k * 120, 0, 50, 0)
        note(t, k * 120, 0, (60, 62, 64, 65, 67, 64, 62, 59)[k % 8] + 12 * (k % 3 == 0), 30 + (k * 37) % 90, 100)
    write_song(path, [t], tempos=[tempo(3840, 96), tempo(7680, 132)])


def check_presets(tmp):
    """Every shipped preset keeps what its style keeps: the tempo map and the velocities of the
    notes it does not touch, on a song that has both."""
    src = os.path.join(tmp, "preset.mid")
    preset_song(src)
    before = read_song(src)
    tempos = [r for r in before[-1] if r[1] == "tempo"]
    distinct = len(set(n[2] for n in notes(before)[0]))
    names = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(styles_dir, "*.prs")))
    if not names:
        raise AssertionError("no presets in " + styles_dir)
    for preset in names:
        out = os.path.join(tmp, "preset_out.mid")
        run(["transform", "--seed", "3", "--preset", preset, src, out], preset)
        after = read_song(out)
        if [r for r in after[-1] if r[1] == "tempo"] != tempos:
            raise AssertionError(f"preset {preset}: tempo map {after[-1]} not kept")
        kept = len(set(n[2] for n in notes(after)[0]))
        if kept < distinct // 2:
            raise AssertionError(f"preset {preset}: {distinct} velocities became {kept}")
        print(f"preset {preset}: keeps the tempo map and {kept} of {distinct} velocities")


def check_stray_percent(tmp):
    """A "%" in a description that is not the pad-axes suffix is refused."""
    cases = [("Louder by 10 % on the downbeat.", False), ("Accents.%23  $Accent depth", True),
             ("Accents.%2", False), ("Accents.$Depth in %", True)]
    for text, ok in cases:
        path = os.path.join(tmp, "pct.style")
        with open(path, "w") as f:
            f.write("id 97\n" + HEADER.replace("description Test recipe.", "description " + text))
        with open(os.path.join(tmp, "pct.txt"), "w") as f:
            f.write("style 97 Percent\n")
        r = subprocess.run([stylec, os.path.join(tmp, "pct_out"), os.path.join(tmp, "pct.txt"), path],
                           capture_output=True, text=True)
        if (r.returncode == 0) != ok:
            raise AssertionError(f"stylec on {text!r}: {r.returncode} {r.stderr}")


# --- exact results of deterministic steps -------------------------------------------------------

HEADER = """tempo 20 300
durations 1 1024
velocity 1 127
expression 0 127
score Test
markers Not needed
keys 0 127
timebase 0
meter Any
available 1 1 1 1 1 1 1 1
keep 1 1 1 1 1 1
initial 120 100 100 64
description Test recipe.
"""


def ramp_song(path):
    t = []
    cc(t, 0, 0, 11, 100)
    note(t, 0, 0, 60, 80, 400)
    cc(t, 480, 0, 11, 70)    # a jump onto a note: the ramp ends before it
    note(t, 480, 0, 62, 80, 400)
    cc(t, 960, 0, 11, 100)   # a jump with room after it: the ramp starts at the jump
    note(t, 1200, 0, 64, 80, 200)
    write_song(path, [t])


def drum_song(path):
    t = []
    for tick, key, vel in ((0, 40, 90), (120, 40, 90), (240, 40, 90), (360, 36, 100), (420, 35, 100)):
        note(t, tick, 9, key, vel, 60)
    write_song(path, [t])


def grace_song(path):
    t = []
    for k, key in enumerate((60, 62, 65, 64)):  # C D F E: D and F rise by two or more
        note(t, k * 120, 0, key, 80, 100)
    write_song(path, [t])


# Each: recipe steps, song, expected notes (tick, key, velocity, duration, channel) and, where
# given, Expression* records (tick, value) of track 0.
GOLDEN = [
    ("expression ramps", """
step 59 Ramp
set largestJump 6
set spacing 8
""", ramp_song,
     # 100 -> 70: five steps of -6, eight ticks apart, ending a step before the note at 480;
     # 70 -> 100 with 240 ticks of room: five steps of +6 from the jump on. Steps of 6 pass the
     # Expression* thinning (threshold 4).
     [(0, 60, 80, 400, 0), (480, 62, 80, 400, 0), (1200, 64, 80, 200, 0)],
     [(0, 100), (440, 94), (448, 88), (456, 82), (464, 76), (472, 70),
      (960, 76), (968, 82), (976, 88), (984, 94), (992, 100)]),
    ("key map, then rolls on the mapped key", """
step 40 Fold the snares and kicks
at keyMap 40 38
at keyMap 35 36
step 55 Snare strokes
values keys 38
values step 2
values offset 2
values maxRepeats 4
real velocityFactor 1 1 1 1
""", drum_song,
     # Every 40 is a 38 when the rolls run. Each snare is cut to one 32nd (15 ticks) with copies
     # every 30 ticks from 30 ticks on while a copy's 29-tick stroke fits before the next snare
     # (120, 240) or the bar line (480), at most four; the 35 at 420 plays as 36, right where
     # the kick at 360 ends, which keeps its length.
     [(0, 38, 90, 15, 9), (30, 38, 90, 15, 9), (60, 38, 90, 15, 9), (90, 38, 90, 15, 9),
      (120, 38, 90, 15, 9), (150, 38, 90, 15, 9), (180, 38, 90, 15, 9), (210, 38, 90, 15, 9),
      (240, 38, 90, 15, 9), (270, 38, 90, 15, 9), (300, 38, 90, 15, 9), (330, 38, 90, 15, 9),
      (360, 36, 100, 60, 9), (360, 38, 90, 15, 9), (420, 36, 100, 60, 9)],
     None),
    ("grace notes below rising notes", """
step 56 Grace
set pitchMode 1
set pitchMin 2
set pitchMax 12
set durationTest 1
set durationMin 8
set durationMax 2048
set transposition -1
set timeShift -2
set keepDuration 0
set setDuration 2
set clip 1
real velocityFactor 0.5
""", grace_song,
     # D and F get a half step below, 15 ticks (two 64ths) early and long, at half velocity.
     [(0, 60, 80, 100, 0), (105, 61, 40, 15, 0), (120, 62, 80, 100, 0), (225, 64, 40, 15, 0),
      (240, 65, 80, 100, 0), (360, 64, 80, 100, 0)],
     None),
]


def check_golden(tmp):
    """The recipes go into a program folder of their own, beside links to qvsmf, the program its
    transform runs and the plug-ins."""
    global qvsmf
    prog = os.path.join(tmp, "prog")
    os.makedirs(prog)
    for name in ("qvsmf", "qvsmf-transform"):
        try:
            os.link(os.path.join(program_dir, name), os.path.join(prog, name))
        except OSError:
            shutil.copy2(os.path.join(program_dir, name), os.path.join(prog, name))
    for so in glob.glob(os.path.join(program_dir, "Conv*.so")):
        os.symlink(so, os.path.join(prog, os.path.basename(so)))
    sources, catalog = [], ""
    for k, (title, steps, _, _, _) in enumerate(GOLDEN):
        path = os.path.join(tmp, f"{k}.style")
        with open(path, "w") as f:
            f.write(f"id {90 + k}\n" + HEADER + steps)
        sources.append(path)
        catalog += f"style {90 + k} {title}\n"
    with open(os.path.join(tmp, "catalog.txt"), "w") as f:
        f.write(catalog)
    r = subprocess.run([stylec, os.path.join(prog, "STYLES"), os.path.join(tmp, "catalog.txt")] + sources,
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError("stylec: " + r.stderr)
    shipped, qvsmf = qvsmf, os.path.join(prog, "qvsmf")
    try:
        for k, (title, _, song, want_notes, want_expression) in enumerate(GOLDEN):
            src, out = os.path.join(tmp, f"g{k}.mid"), os.path.join(tmp, f"g{k}_out.mid")
            song(src)
            after = transform(90 + k, src, out, title)
            check_invariants(after, title)
            got = notes(after)[0]
            if got != sorted(want_notes):
                raise AssertionError(f"{title}: notes\n got  {got}\n want {sorted(want_notes)}")
            if want_expression is not None and messages(after, 0xB0, 11)[0] != want_expression:
                raise AssertionError(f"{title}: Expression*\n got  {messages(after, 0xB0, 11)[0]}\n"
                                     f" want {want_expression}")
            print(f"{title}: ok")
    finally:
        qvsmf = shipped


# --- files from the wild ------------------------------------------------------------------------

def check_wild(tmp, styles):
    files = []
    for g in WILD_GLOBS:
        found = sorted(glob.glob(g))
        step = max(1, len(found) // WILD_PER_PACKAGE)
        files += found[::step][:WILD_PER_PACKAGE]
    if not files:
        print("no MIDI files from the wild installed: skipped")
        return
    out = os.path.join(tmp, "wild.mid")
    for path in files:
        if subprocess.run([qvsmf, "dump", path], capture_output=True).returncode != 0:
            continue  # refused by the reader: nothing to transform
        for style in styles:
            what = f"style {style} over {path}"
            check_invariants(transform(style, path, out, what), what)
        print(f"{path}: ok")


def main():
    styles = shipped_styles()
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(program_dir))) as tmp:
        check_shipped_styles(tmp, styles)
        check_divisions(tmp, styles)
        check_promises(tmp)
        check_presets(tmp)
        check_golden(tmp)
        check_stray_percent(tmp)
        check_wild(tmp, styles)


main()
