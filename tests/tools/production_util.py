"""Pieces of the small productions the tool tests write."""

import os
import shutil
import struct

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
