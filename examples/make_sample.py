#!/usr/bin/env python3
"""Writes examples/speech.wav: half a second of a gliding tone under a
moving noise envelope, 22050 Hz, 16-bit mono. examples/SPEECH.AUD is this
file encoded by meristo."""
import math
import random
import struct
import wave
from pathlib import Path

RATE = 22050
rng = random.Random(2026)
frames = bytearray()
for i in range(RATE // 2):
    t = i / RATE
    envelope = 0.5 + 0.5 * math.sin(2 * math.pi * 3 * t)
    tone = math.sin(2 * math.pi * (200 + 600 * t) * t)
    value = 9000 * envelope * (0.7 * tone + 0.3 * rng.uniform(-1, 1))
    frames += struct.pack("<h", int(value))
with wave.open(str(Path(__file__).with_name("speech.wav")), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(bytes(frames))
