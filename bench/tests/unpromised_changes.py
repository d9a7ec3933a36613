#!/usr/bin/python3
"""Every shipped style and preset, and every tool applied asking for nothing, over MIDI files that
others wrote (Debian packages openttd-openmsx and mma, read where installed), compared with an open
and save of the same file: whatever a style does not promise to change, and whatever a tool that
was asked for nothing could change, must come out identical.

Kinds compared, track by track and, for notes and channel messages, apart on channel 10 (the drum
kit) and on the other channels: each field of the notes (key, channel, onset, duration, velocity)
and their number; controller records of each number; pitch wheel; program; channel and key
aftertouch; the tempo map (a record that repeats the tempo in effect is no change); phrase
markers; SysEx; the kept meta events and texts. A style promises the kinds of the table below: a note
field it shapes, Expression* (controller 11) or modulation (controller 1) it draws, notes it adds
(then every note of the open and save must still be there) or deletes. Of a controller or the
wheel it draws, the track's own records stay where the style wrote none of its own: one lost more
than a measure from every record the style added of its kind, track and channel was thinned or
dropped without a cause.

By default a few files of each package (spread over the sorted list); QV_WILD_ALL=1 takes every
file. The report counts, per style, preset or tool and per kind, the files and records that differ,
and shows the first difference of each.

usage: unpromised_changes.py QVSMF   exit 0 nothing changed unasked, 1 a change, 77 no file found
"""
import collections
import glob
import os
import subprocess
import sys
import tempfile

WILD_GLOBS = [
    "/usr/share/games/openttd/baseset/openmsx/*.mid",  # openttd-openmsx
    "/usr/share/doc/mma/examples/*/*.mid",               # mma
]
WILD_PER_PACKAGE = 3
NOTE_FIELDS = ("onset", "key", "velocity", "duration", "channel")
DRUM_CHANNEL = 9  # channel 10

# What each shipped style is there to change: note fields, controllers by number, "wheel",
# "marker", and "adds" or "deletes" notes; a style for drums promises its notes on channel 10
# ("drums") and nothing on the others, one for lines and chords ("other") nothing on channel 10.
# Only the drum styles and those that shape the rhythm or level of any part change channel 10, and
# none of them draws a controller or the wheel there: on the kit either acts on every sound.
STYLE_PROMISES = {
    # A moved onset takes the note's end along; the clean-up then trims a note that runs into the
    # next of its key: the durations of the styles that move onsets are theirs to change.
    0: {"onset", "duration", "velocity", "marker"},        # phrase drift, rolled chords
    1: {"onset", "duration"},                              # behind the beat
    2: {"other": {"velocity", "duration", "wheel"}},       # figure accents
    3: {"onset", "duration", "deletes"},                   # sixteenth grid
    4: {"velocity", "duration"},                           # bar accents
    5: {"other": {"velocity", "duration", "cc 11", "cc 1"}},  # phrase arcs
    # Folding a second kick or snare onto the first merges the two where they were layered.
    6: {"drums": {"key", "velocity", "duration", "deletes"}},  # kit balance, folded sounds
    7: {"other": {"cc 11"}},                               # ramped Expression* jumps
    8: {"other": {"cc 11", "cc 1"}},                       # long-note swells
    9: {"other": {"velocity", "duration", "wheel", "cc 1"}},  # phrase edges
    10: {"other": {"velocity", "duration", "wheel"}},      # leap accents
    11: {"other": {"velocity", "duration"}},               # completed triads
    12: {"other": {"adds"}},                               # grace notes
    13: {"drums": {"adds", "velocity", "duration"}},       # rolls and doubles
}
TOOLS = ("filter", "adjuster", "drums", "quantizer")


def run(qvsmf, args):
    r = subprocess.run([qvsmf] + args, capture_output=True, encoding="latin-1")
    return r.returncode, r.stdout, r.stderr


def read_song(qvsmf, path):
    """{kind: {track: Counter of records}} from `qvsmf dump`."""
    code, out, err = run(qvsmf, ["dump", path])
    if code != 0:
        raise RuntimeError(f"dump {path}: {err.strip()}")
    kinds = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    tempos = []
    division = 120
    for line in out.splitlines():
        w = line.split()
        if w[0] == "song":
            division = int(w[w.index("division") + 1]) if "division" in w else division
            continue
        if w[0] == "track":
            continue
        if w[0] == "meta":  # meta TRACK TICK TYPE LENGTH BYTES: the kept meta events and texts
            kinds["meta"][int(w[1])][tuple(w[2:])] += 1
            continue
        track, tick, what = int(w[0]), int(w[1]), w[2]
        if what == "note":
            key, vel, dur, ch = (int(x) for x in w[3:7])
            note = {"onset": tick, "key": key, "velocity": vel, "duration": dur, "channel": ch}
            group = "drums" if ch == DRUM_CHANNEL else "other"
            kinds["notes"][(track, group)][tuple(note[f] for f in NOTE_FIELDS)] += 1
        elif what == "msg":
            status, d1, d2 = int(w[3], 16), int(w[4]), int(w[5])
            kind = {0xB0: f"cc {d1}", 0xC0: "program", 0xD0: "aftertouch", 0xA0: "key aftertouch",
                    0xE0: "wheel", 0x90: "note message", 0x80: "note message"}[status & 0xF0]
            group = "drums" if status & 0x0F == DRUM_CHANNEL else "other"
            kinds[kind][(track, group)][(tick, status & 0x0F, d1, d2)] += 1
        elif what == "tempo":
            tempos.append((tick, int(w[3])))
        elif what in ("marker", "sysex"):
            kinds[what][track][(tick,) + tuple(w[3:])] += 1
    # Tempo as it is heard: the last record of a tick holds, and a record that repeats the tempo
    # in effect changes nothing.
    last_of_tick = {}
    for tick, bpm in tempos:
        last_of_tick[tick] = bpm
    now = None
    for tick in sorted(last_of_tick):
        if last_of_tick[tick] != now:
            kinds["tempo"][-1][(tick, last_of_tick[tick])] += 1
            now = last_of_tick[tick]
    kinds["division"] = division
    return kinds


def note_field_view(notes, fields):
    out = {}
    for track, counter in notes.items():
        c = collections.Counter()
        for n, k in counter.items():
            c[tuple(n[NOTE_FIELDS.index(f)] for f in fields)] += k
        out[track] = c
    return out


def scoped(promise):
    """A promise as {"drums": kinds, "other": kinds}."""
    if isinstance(promise, dict):
        return {"drums": promise.get("drums", set()), "other": promise.get("other", set())}
    return {"drums": promise, "other": promise}


def differences(base, after, promise):
    """[(kind, records differing, first example)] for the kinds not promised."""
    found = []
    promise = scoped(promise)

    def compare(kind, a, b, contained=None):
        diff, example = 0, None
        for track in sorted(set(a) | set(b), key=str):
            ca, cb = a.get(track, collections.Counter()), b.get(track, collections.Counter())
            lost, gained = ca - cb, cb - ca
            if contained == "adds":
                gained = collections.Counter()
            elif contained == "deletes":
                lost = collections.Counter()
            n = sum(lost.values()) + sum(gained.values())
            if n and example is None:
                example = (f"track {track}: lost {sorted(lost.elements())[:3]} "
                           f"gained {sorted(gained.elements())[:3]}")
            diff += n
        if diff:
            found.append((kind, diff, example))

    for group, promised in promise.items():
        contained = "adds" if "adds" in promised else "deletes" if "deletes" in promised else None
        kept = [f for f in NOTE_FIELDS if f not in promised]
        pick = lambda ns: {t: c for t, c in ns.items() if t[1] == group}
        notes_a, notes_b = pick(base.get("notes", {})), pick(after.get("notes", {}))
        where = " on channel 10" if group == "drums" else ""
        # Each field alone tells which one changed; all of them together catch a change that only
        # swaps values between notes.
        for f in kept:
            compare(f"note {f}{where}", note_field_view(notes_a, [f]), note_field_view(notes_b, [f]), contained)
        if kept:
            compare(f"notes{where}", note_field_view(notes_a, kept), note_field_view(notes_b, kept), contained)
        if contained is None:
            count = lambda ns: {t: collections.Counter({"notes": sum(c.values())}) for t, c in ns.items()}
            compare(f"note count{where}", count(notes_a), count(notes_b))
    measure = 4 * base.get("division", 120)
    for kind in sorted((set(base) | set(after)) - {"notes", "division"}):
        a, b = base.get(kind, {}), after.get(kind, {})
        if not any(isinstance(t, tuple) for t in set(a) | set(b)):
            if kind not in promise["drums"] | promise["other"]:
                compare(kind, a, b)
            continue
        for group in ("drums", "other"):
            where = " on channel 10" if group == "drums" else ""
            pick = lambda ks: {t: c for t, c in ks.items() if t[1] == group}
            ga, gb = pick(a), pick(b)
            if kind not in promise[group]:
                compare(f"{kind}{where}", ga, gb)
                continue
            # Drawn: the own records lost far from anything the style wrote of their kind.
            stray = 0, None
            for track in sorted(set(ga) | set(gb), key=str):
                ca, cb = ga.get(track, collections.Counter()), gb.get(track, collections.Counter())
                gained = {}
                for r in (cb - ca):
                    gained.setdefault(r[1], []).append(r[0])
                lost = [r for r in sorted((ca - cb).elements())
                        if not any(abs(r[0] - t) <= measure for t in gained.get(r[1], []))]
                if lost and stray[1] is None:
                    stray = stray[0], f"track {track[0]}: lost {lost[:3]}"
                stray = stray[0] + len(lost), stray[1]
            if stray[0]:
                found.append((f"own {kind}{where} far from the style's", stray[0], stray[1]))
    return found


def wild_files():
    files = []
    take_all = os.environ.get("QV_WILD_ALL") == "1"
    for g in WILD_GLOBS:
        found = sorted(glob.glob(g))
        if take_all:
            files += found
        else:
            step = max(1, len(found) // WILD_PER_PACKAGE)
            files += found[::step][:WILD_PER_PACKAGE]
    return files


def main():
    qvsmf = os.path.abspath(sys.argv[1])
    styles_dir = os.path.join(os.path.dirname(qvsmf), "STYLES")
    styles = sorted(int(os.path.basename(p)[:5]) for p in glob.glob(os.path.join(styles_dir, "*.CNV")))
    presets = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(styles_dir, "*.prs")))
    unknown = sorted(set(styles) ^ set(STYLE_PROMISES))
    if not styles or unknown:
        print(f"styles without a promise, or promises without a style: {unknown or 'no styles'}")
        return 1
    files = wild_files()
    if not files:
        print("no MIDI files from the wild installed: skipped")
        return 77

    runs = [(f"style {s}", ["transform", "--seed", "5", "--style", str(s)], STYLE_PROMISES[s]) for s in styles]
    for p in presets:
        with open(os.path.join(styles_dir, p + ".prs"), "rb") as f:
            style = int.from_bytes(f.read(8)[4:8], "little", signed=True)
        runs.append((f"preset {p}", ["transform", "--seed", "5", "--preset", p], STYLE_PROMISES.get(style, set())))
    runs += [(f"tool {t}", ["tool", "--kind", t], set()) for t in TOOLS]

    # (run, kind) -> [files, records, first example]
    report = collections.defaultdict(lambda: [0, 0, None])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        base_path, out_path = os.path.join(tmp, "base.mid"), os.path.join(tmp, "out.mid")
        checked = 0
        for path in files:
            code, _, err = run(qvsmf, ["roundtrip", path, base_path])
            if code != 0:
                print(f"{path}: not opened ({err.strip()}): skipped")
                continue
            checked += 1
            base = read_song(qvsmf, base_path)
            for name, args, promised in runs:
                code, _, err = run(qvsmf, args + [path, out_path])
                if code != 0 or "runtime error" in err or "Sanitizer" in err:
                    failures.append(f"{name} over {path}: exit {code}: {err.strip()}")
                    continue
                for kind, n, example in differences(base, read_song(qvsmf, out_path), promised):
                    entry = report[(name, kind)]
                    entry[0] += 1
                    entry[1] += n
                    if entry[2] is None:
                        entry[2] = f"{os.path.basename(path)}: {example}"
        print(f"{checked} files, {len(runs)} styles, presets and tools")
    for f in failures:
        print("FAILED RUN", f)
    if report:
        print("changed without a promise (files, records, first difference):")
        for (name, kind), (nfiles, nrecords, example) in sorted(report.items()):
            print(f"  {name:<22} {kind:<28} {nfiles:>3} {nrecords:>7}  {example}")
    return 1 if report or failures else 0


sys.exit(main())
