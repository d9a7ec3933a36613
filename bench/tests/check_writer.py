#!/usr/bin/python3
"""Saves songs through `qvsmf roundtrip` and has independent readers check the files written:
mido must parse them strictly and see the notes and tempo changes the model held, and midicsv
must convert them without complaint.

usage: check_writer.py QVSMF FILE_OR_GLOB...   exit 0 all accepted, 1 a failure, 77 no checker installed
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import mido  # noqa: F401
    from compare_wild import mido_view, qvsmf_view
except ImportError:
    print("python3-mido is not installed")
    sys.exit(77)

MIDICSV = shutil.which("midicsv")


def check(qvsmf, path, out):
    run = subprocess.run([qvsmf, "roundtrip", path, out], capture_output=True, encoding="latin-1")
    if run.returncode == 1:
        return None  # refused on reading: nothing was written
    if run.returncode != 0:
        return f"roundtrip failed ({run.returncode}): {run.stderr.strip()}"
    try:
        written = mido_view(out)
    except Exception as e:  # any parse error of mido's is a fault of the writer
        return f"mido refuses the file written: {e!r}"
    held = qvsmf_view(qvsmf, path)
    if held is None:
        return "qvsmf dump refuses the input it just saved"
    for what, w, h in (("notes", written[0], held[0]), ("tempos", written[1], held[1])):
        if w != h:
            return (f"{what}: mido reads {len(w)}, the song held {len(h)}; "
                    f"first missing {sorted(set(h) - set(w))[:3]} extra {sorted(set(w) - set(h))[:3]}")
    if MIDICSV:
        csv = subprocess.run([MIDICSV, out], capture_output=True, encoding="latin-1")
        if csv.returncode != 0 or csv.stderr.strip():
            return f"midicsv: {csv.returncode} {csv.stderr.strip()[:200]}"
    return ""


def main():
    qvsmf = sys.argv[1]
    files = sorted(p for g in sys.argv[2:] for p in glob.glob(g))
    failures = written = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i, path in enumerate(files):
            result = check(qvsmf, path, os.path.join(tmp, f"{i}.mid"))
            if result is None:
                continue
            written += 1
            if result:
                failures += 1
                print(f"{path}: {result}")
    if not written:
        print("no file written; skipped")
        return 77
    print(f"{written} files written, {failures} failed{'' if MIDICSV else ' (midicsv not installed)'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
