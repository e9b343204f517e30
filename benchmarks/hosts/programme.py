#!/usr/bin/python3
# Writes a programme for the host benchmark as a 48 kHz stereo 16-bit WAV:
#   programme.py OUT.wav moving|steady [SECONDS]
# moving: pink noise whose level swings 0 -> -30 dB -> 0 three times a second
# (the meters and readouts change on every tick); steady: a 440 Hz sine at
# -18 dBFS (the needles stand still). The same programmes as the editor
# benchmark's, which makes them in the process it measures.
import math, random, struct, sys, wave

RATE = 48000


def moving(count):
    poles, noise = [0.0, 0.0, 0.0], random.Random(1)
    for i in range(count):
        white = noise.random() * 2 - 1
        poles[0] = 0.99765 * poles[0] + 0.0990460 * white
        poles[1] = 0.96300 * poles[1] + 0.2965164 * white
        poles[2] = 0.57000 * poles[2] + 1.0526913 * white
        gain_db = -15 * (1 - math.cos(2 * math.pi * 3 * i / RATE))
        yield 0.1 * (sum(poles) + 0.1848 * white) * 10 ** (gain_db / 20)


def steady(count):
    for i in range(count):
        yield 0.125 * math.sin(2 * math.pi * 440 * i / RATE)


if len(sys.argv) < 3 or sys.argv[2] not in ('moving', 'steady'):
    sys.exit('usage: programme.py OUT.wav moving|steady [SECONDS]')
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
frames = bytearray()
for sample in (moving if sys.argv[2] == 'moving' else steady)(int(seconds * RATE)):
    value = max(-32767, min(32767, round(sample * 32767)))
    frames += struct.pack('<hh', value, value)
with wave.open(sys.argv[1], 'wb') as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(bytes(frames))
