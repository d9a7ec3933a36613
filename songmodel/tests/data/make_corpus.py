#!/usr/bin/env python3
"""Writes the reader's fixture corpus: one folder per outcome, one small file per fault.

Run from anywhere; the files land beside this script. The reader tests walk the folders.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def header(fmt=1, tracks=2, division=96, length=6):
    return b"MThd" + struct.pack(">IHHH", length, fmt, tracks, division)


def chunk(body, length=None):
    return b"MTrk" + struct.pack(">I", len(body) if length is None else length) + body


EOT = b"\x00\xff\x2f\x00"
TEMPO = b"\x00\xff\x51\x03\x07\xa1\x20"
NOTES = b"\x00\x90\x3c\x64\x60\x80\x3c\x40"  # one note of 96 ticks
CONDUCTOR = chunk(TEMPO + EOT)
GOOD_TRACK = chunk(NOTES + EOT)

def unknown_chunk(kind=b"XFIH", body=b"\x01\x02\x03"):
    return kind + struct.pack(">I", len(body)) + body


DRUMS = b"\x00\x99\x24\x64\x00\x89\x24\x00"  # a hit struck and ended on one tick
FLAM = b"\x00\x99\x26\x50\x01\x26\x70\x00\x26\x00\x00\x26\x00"  # the second stroke ends at once

CASES = {
    "good": {
        "format0.mid": header(0, 1) + chunk(TEMPO + NOTES + b"\x00\x99\x24\x64\x30\x24\x00" + EOT),
        "format1.mid": header(1, 2) + CONDUCTOR + GOOD_TRACK,
        "format1_notes_in_first_track.mid": header(1, 1) + chunk(TEMPO + NOTES + EOT),
        "trailing_garbage.mid": header(1, 2) + CONDUCTOR + GOOD_TRACK + b"JUNKJUNK",
        "sysex_split.mid": header(1, 2) + chunk(
            b"\x00\xf0" + vlq(255) + b"\x41" * 255 + b"\x00\xf7\x02\x10\xf7" + EOT) + GOOD_TRACK,
        "tempo_zero.mid": header(1, 2) + chunk(b"\x00\xff\x51\x03\x00\x00\x00" + EOT) + GOOD_TRACK,
        "timesig_zero_numerator.mid": header(1, 2) + chunk(b"\x00\xff\x58\x04\x00\x02\x18\x08" + EOT) + GOOD_TRACK,
        "timesig_huge_power.mid": header(1, 2) + chunk(b"\x00\xff\x58\x04\x04\xff\x18\x08" + EOT) + GOOD_TRACK,
        # Valid files that were refused once: each keeps what it carries through open and save.
        "f7_before_f0.mid": header(1, 2) + chunk(b"\x00\xf7\x02\x10\xf7" + EOT) + GOOD_TRACK,
        "sysex_unterminated.mid": header(1, 2) + chunk(b"\x00\xf0\x03\x41\x42\x43" + EOT) + GOOD_TRACK,
        "sysex_zero_length.mid": header(1, 2) + chunk(b"\x00\xf0\x00" + EOT) + GOOD_TRACK,
        "sysex_packets.mid": header(1, 2) + chunk(
            b"\x00\xf0\x03\x43\x10\x4c\x05\xf7\x02\x00\x00\x05\xf7\x02\x7e\xf7" + EOT) + GOOD_TRACK,
        "header_length_8.mid": header(length=8) + b"\0\0" + CONDUCTOR + GOOD_TRACK,
        "missing_end_of_track.mid": header(1, 2) + CONDUCTOR + chunk(NOTES),
        "chunk_past_end.mid": header(1, 2) + CONDUCTOR + chunk(NOTES + EOT, length=4000),
        "chunk_length_small.mid": header(1, 3) + CONDUCTOR + chunk(NOTES + EOT, length=2) + GOOD_TRACK,
        "chunk_length_large.mid": header(1, 3) + CONDUCTOR + chunk(NOTES + EOT, length=30) + GOOD_TRACK,
        "unknown_chunks.mid": header(1, 2) + unknown_chunk() + CONDUCTOR + unknown_chunk(b"Xmet", b"")
        + GOOD_TRACK + unknown_chunk(),
        "format0_lone_note_off.mid": header(0, 1) + chunk(NOTES + b"\x00\x85\x3c\x00" + EOT),
        "tempo_meter_in_track2.mid": header(1, 3) + chunk(EOT) + GOOD_TRACK + chunk(
            b"\x00\xff\x58\x04\x03\x03\x18\x08\x00\xff\x51\x03\x09\x27\xc0" + EOT),
        "drum_hits.mid": header(0, 1) + chunk(NOTES + DRUMS + FLAM + EOT),
        "text_types.mid": header(1, 2) + chunk(
            b"\x00\xff\x06\x05Verse\x00\xff\x07\x03cue" + EOT) + chunk(
            b"\x00\xff\x05\x02la" + b"\x00\xff\x03\x05Voice" + NOTES + b"\x00\xff\x05\x02lo" + EOT),
        # Meta events the song does not use, kept as they came: the meter changes at measure 2,
        # two key signatures, an SMPTE offset, a port, a channel prefix, sequencer-specific data.
        "meta_events.mid": header(1, 2) + chunk(
            TEMPO + b"\x00\xff\x58\x04\x04\x02\x18\x08\x00\xff\x54\x05\x60\x00\x03\x00\x00"
            + b"\x00\xff\x59\x02\x00\x00" + b"\x83\x00\xff\x58\x04\x03\x02\x18\x08\x00\xff\x59\x02\x01\x00"
            + EOT) + chunk(
            b"\x00\xff\x03\x05Piano\x00\xff\x21\x01\x01\x00\xff\x20\x01\x00" + NOTES
            + b"\x00\xff\x7f\x04\x00\x00\x41\x01" + EOT),
        "meta_events_format0.mid": header(0, 1) + chunk(
            TEMPO + b"\x00\xff\x58\x04\x04\x02\x18\x08\x00\xff\x21\x01\x02\x00\xff\x59\x02\xfd\x01" + NOTES
            + b"\x00\xff\x58\x04\x06\x03\x18\x08\x00\xff\x7f\x02\x43\x00" + EOT),
        # Texts holding 0 bytes keep every byte, a marker of a single 0 among them.
        "texts_with_zero_bytes.mid": header(1, 2) + chunk(
            b"\x00\xff\x06\x01\x00" + EOT) + chunk(
            b"\x00\xff\x03\x04Vo\x00x" + NOTES + b"\x00\xff\x05\x03la\x00\x00\xff\x05\x03\x00\x00b" + EOT),
    },
    "format2": {
        "format2.mid": header(2) + CONDUCTOR + GOOD_TRACK,
    },
    "bad_header": {
        "not_mthd.mid": b"RIFF" + header()[4:] + CONDUCTOR + GOOD_TRACK,
        "header_length_4.mid": header(length=4) + CONDUCTOR + GOOD_TRACK,
        "format3.mid": header(3) + CONDUCTOR + GOOD_TRACK,
        "unknown_chunk_past_end.mid": header(1, 2) + CONDUCTOR + b"XFIH\x00\x00\x10\x00" + GOOD_TRACK,
        "format1_no_tracks.mid": header(1, 0) + CONDUCTOR,
        "more_tracks_than_bytes.mid": header(1, 60000) + CONDUCTOR + GOOD_TRACK,
        "track_not_mtrk.mid": header(0, 1) + b"MTrx" + GOOD_TRACK[4:],
        "missing_second_track.mid": header(1, 3) + CONDUCTOR + GOOD_TRACK + b"\0" * 12,
        "division_12.mid": header(division=12) + CONDUCTOR + GOOD_TRACK,
        "short.mid": b"MThd\0\0\0\6\0",
    },
    "bad_division": {
        "smpte.mid": header(division=0xE728) + CONDUCTOR + GOOD_TRACK,
        "zero.mid": header(division=0) + CONDUCTOR + GOOD_TRACK,
    },
    "bad_data": {
        "varlen_5_bytes.mid": header(1, 2) + CONDUCTOR + chunk(b"\x81\x81\x81\x81\x01\x90\x3c\x64" + EOT),
        "meta_past_chunk.mid": header(1, 2) + CONDUCTOR + chunk(b"\x00\xff\x03\x40abc" + EOT),
        "sysex_past_chunk.mid": header(1, 2) + chunk(b"\x00\xf0\x40\x41\xf7" + EOT) + GOOD_TRACK,
        "no_running_status.mid": header(1, 2) + CONDUCTOR + chunk(b"\x00\x3c\x64" + EOT),
        "data_byte_high_bit.mid": header(1, 2) + CONDUCTOR + chunk(b"\x00\x90\x3c\xe4" + EOT),
        "tempo_too_short.mid": header(1, 2) + chunk(b"\x00\xff\x51\x01\x07" + EOT) + GOOD_TRACK,
        "truncated_event.mid": header(1, 2) + CONDUCTOR + chunk(b"\x00\x90\x3c"),
    },
    "truncated": {
        # The last chunk's length runs past the file's end and its end-of-track event is gone.
        "cut_between_events.mid": header(1, 2) + CONDUCTOR + chunk(NOTES, length=4000),
        "cut_inside_event.mid": header(1, 2) + CONDUCTOR + chunk(NOTES[:-1], length=4000),
        "format0_cut.mid": header(0, 1) + chunk(TEMPO + NOTES, length=200),
    },
    "unrecognized": {
        # The undefined status byte sits at offset 0x2A.
        "f4_at_2a.mid": header(1, 2) + CONDUCTOR + chunk(b"\x00\xf4" + EOT),
    },
    "too_long": {
        "time_past_24_bits.mid": header(1, 2) + CONDUCTOR + chunk(b"\x87\xff\xff\x7f\x90\x3c\x64" + vlq(0x100000) + b"\x80\x3c\x00" + EOT),
    },
}


def main():
    for folder, files in CASES.items():
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        for stale in os.listdir(os.path.join(HERE, folder)):
            if stale not in files:
                os.remove(os.path.join(HERE, folder, stale))
        for name, data in files.items():
            with open(os.path.join(HERE, folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
