#!/usr/bin/env python3
"""Writes the three built-in alert sounds into resources/sounds/: short 16-bit
mono WAV files synthesised from plain tones, so the program ships sounds of its
own. Run it again after changing a sound and commit the files it writes."""
import math
import os
import struct
import wave

RATE = 22050


def tone(partials, seconds, attack, decay):
    """A sum of (frequency, amplitude) partials under a fast attack and an
    exponential decay (decay: seconds for the level to fall to 1/e)."""
    frames = []
    count = int(RATE * seconds)
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, t / attack) * math.exp(-t / decay)
        # The last 5 ms fade out, so the sound ends without a click.
        envelope *= min(1.0, (count - i) / (0.005 * RATE))
        value = sum(a * math.sin(2 * math.pi * f * t) for f, a in partials)
        frames.append(value * envelope)
    return frames


def knock(seconds=0.22):
    """Two soft thuds 110 ms apart: a low tone whose pitch falls, dying fast."""
    out = [0.0] * int(RATE * seconds)
    for start in (0, int(RATE * 0.11)):
        for i in range(min(int(RATE * 0.1), len(out) - start)):
            t = i / RATE
            envelope = min(1.0, t / 0.002) * math.exp(-t / 0.025)
            out[start + i] += 0.9 * envelope * math.sin(2 * math.pi * (180 - 500 * t) * t)
    return out


SOUNDS = {
    # Two bell-like notes a fifth apart.
    "chime": tone([(880, 0.5), (1320, 0.3), (2640, 0.08)], 0.45, 0.004, 0.14)
    + tone([(1320, 0.45), (1980, 0.25)], 0.35, 0.004, 0.12),
    # One short, high, pure note.
    "ping": tone([(1760, 0.7), (3520, 0.1)], 0.25, 0.002, 0.06),
    "knock": knock(),
}


def write(path, frames):
    peak = max(abs(v) for v in frames) or 1.0
    data = b"".join(struct.pack("<h", int(round(v / peak * 0.8 * 32767))) for v in frames)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, frames in SOUNDS.items():
        write(os.path.join(folder, name + ".wav"), frames)


if __name__ == "__main__":
    main()
