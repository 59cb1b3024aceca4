"""Pieces of the small productions the tool tests write."""

import math
import os
import shutil
import struct

RATE = 44100
CLICKS = [0.27 + 0.5 * i for i in range(6)]  # seconds

# The loading section every production needs: two black pictures, no bar.
LOADING_SECTION = ("[loading]\nstart 100\nend 101\nlayer 0\nstring black.tga\nstring black.tga\n"
                   "param 0 0 0 0\nparam 0 0 0 0\nparam 0 0 0 0\nparam 0 0 0 0\nparam 0\n\n")


def tga(path, w, h, rgb):
    """An uncompressed 24-bit TGA of one colour."""
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0))
        f.write(bytes([rgb[2], rgb[1], rgb[0]]) * (w * h))


def start_production(folder, source):
    """The production folder with the shipped font and the loading section's
    black picture."""
    os.makedirs(os.path.join(folder, "data", "fonts"))
    shutil.copy(os.path.join(source, "demos", "first", "data", "fonts", "font.tga"),
                os.path.join(folder, "data", "fonts", "font.tga"))
    tga(os.path.join(folder, "black.tga"), 8, 8, (0, 0, 0))


def click_track(path, seconds):
    samples = [0] * int(seconds * RATE)
    for c in CLICKS:
        at = int(round(c * RATE))
        for i in range(int(0.02 * RATE)):
            if at + i < len(samples):
                samples[at + i] = int(30000 * math.sin(2 * math.pi * 2000 * i / RATE))
    data = b"".join(struct.pack("<hh", s, s) for s in samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt ")
        f.write(struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)
