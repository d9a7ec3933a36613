#!/usr/bin/env python3
"""`qvsmf dump` on files it must refuse: exit codes and messages as bench/README.md gives them.

Each run has a deadline, so that a wait on a named pipe fails instead of hanging.
"""
import os
import struct
import subprocess
import sys
import tempfile

qvsmf = sys.argv[1]


def track(body):
    return b"MTrk" + struct.pack(">I", len(body)) + body


def dump(path):
    try:
        r = subprocess.run([qvsmf, "dump", path], capture_output=True, text=True, timeout=20)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"qvsmf dump {path} did not return")
    return r.returncode, r.stderr


def main():
    good = b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96) + track(b"\x00\xff\x2f\x00") + track(
        b"\x00\x90\x3c\x64\x60\x80\x3c\x40\x00\xff\x2f\x00")
    with tempfile.TemporaryDirectory() as d:
        def put(name, data):
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        fifo = os.path.join(d, "pipe.mid")
        os.mkfifo(fifo)
        huge = put("huge.mid", good)
        os.truncate(huge, 3_000_000_000)  # sparse
        zeros = put("zeros.mid", b"")
        os.truncate(zeros, 2**31 - 1)  # sparse; refused on its first bytes, not read whole
        cut = put("cut.mid", good[:-6])
        cases = [
            (put("good.mid", good), 0, ""),
            (fifo, 2, f"{fifo}: not a regular file\n"),
            (d, 2, f"{d}: not a regular file\n"),
            (os.path.join(d, "missing.mid"), 2, f"{d}/missing.mid: No such file or directory\n"),
            (cut, 1, f"Import Error\n{cut}: the file ends inside track 2\n"),
            (huge, 1, f"Import Error\n{huge}: the file is larger than any song (3000000000 bytes)\n"),
            (zeros, 1, f"Import Error\n{zeros}: it is not a Standard MIDI File\n"),
        ]
        failed = 0
        for path, code, message in cases:
            rc, err = dump(path)
            if rc != code or err != message:
                print(f"{path}: exit {rc}, stderr {err!r}; want exit {code}, stderr {message!r}")
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
