#!/usr/bin/env python3
"""Writes demo.mid, the default input of orv-render: a format 1 file of
three tracks (tempo, chords, melody) with two tempo changes, about ten
seconds long. Run it from anywhere; it writes next to itself."""

import os
import struct

DIVISION = 480


def quantity(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def track(events):
    """events: (absolute tick, bytes) pairs; sorted stably by time."""
    body = b""
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += quantity(tick - now) + data
        now = tick
    body += quantity(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def text(kind, s):
    raw = s.encode("latin-1")
    return bytes([0xFF, kind]) + quantity(len(raw)) + raw


def tempo(bpm):
    micros = round(60000000 / bpm)
    return b"\xFF\x51\x03" + micros.to_bytes(3, "big")


def note(events, start, length, key, velocity, channel=0):
    events.append((start, bytes([0x90 | channel, key, velocity])))
    events.append((start + length, bytes([0x80 | channel, key, 0])))


beat = DIVISION
conductor = [(0, text(3, "Tempo")), (0, tempo(112)), (0, b"\xFF\x58\x04\x04\x02\x18\x08"),
             (8 * beat, tempo(96)), (12 * beat, tempo(120))]

chords = [(0, text(3, "Chords"))]
progression = [(48, 55, 60, 64), (45, 52, 57, 60), (41, 48, 53, 57), (43, 50, 55, 59)]
for bar, chord in enumerate(progression):
    for k in chord:
        note(chords, bar * 4 * beat, 4 * beat - 20, k, 70)

melody = [(0, text(3, "Melody"))]
line = [72, 71, 67, 64, 69, 72, 76, 74, 72, 69, 65, 69, 71, 74, 79, 77]
for i, k in enumerate(line):
    note(melody, i * beat, beat - 40, k, 96 if i % 4 == 0 else 80, channel=1)
note(melody, 16 * beat, 4 * beat, 84, 100, channel=1)
melody.append((16 * beat, bytes([0xB1, 64, 127])))   # sustain pedal
melody.append((20 * beat, bytes([0xB1, 64, 0])))

data = b"MThd" + struct.pack(">IHHH", 6, 1, 3, DIVISION) + track(conductor) + track(chords) + track(melody)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mid"), "wb") as f:
    f.write(data)
