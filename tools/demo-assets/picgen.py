#!/usr/bin/env python3
"""Draws the pictures of demos/first procedurally and writes them as PNG.

Standard library only. Every picture is computed from formulas and a small
built-in 5x7 bitmap font, so the output is the same on every run.

    picgen.py OUTPUT_FOLDER          writes every picture below OUTPUT_FOLDER
    picgen.py OUTPUT_FOLDER NAME...  writes only the named pictures
"""
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------
# Picture record and PNG writer
# ---------------------------------------------------------------------------


class Picture:
    """Float RGBA pixels (0..1), rows from the top."""

    def __init__(self, width, height, alpha):
        self.width = width
        self.height = height
        self.alpha = alpha
        self.px = [[0.0, 0.0, 0.0, 1.0] for _ in range(width * height)]

    def get(self, x, y):
        return self.px[y * self.width + x]

    def set(self, x, y, rgba):
        self.px[y * self.width + x] = list(rgba)

    def fill(self, fn):
        """fn(u, v) -> (r, g, b, a) with u, v the pixel centre in 0..1."""
        for y in range(self.height):
            v = (y + 0.5) / self.height
            for x in range(self.width):
                self.px[y * self.width + x] = list(fn((x + 0.5) / self.width, v))


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def to_byte(v):
    return int(round(clamp01(v) * 255))


def png_bytes(pic):
    channels = 4 if pic.alpha else 3
    raw = bytearray()
    for y in range(pic.height):
        raw.append(0)  # filter: none
        for x in range(pic.width):
            p = pic.px[y * pic.width + x]
            raw.append(to_byte(p[0]))
            raw.append(to_byte(p[1]))
            raw.append(to_byte(p[2]))
            if pic.alpha:
                raw.append(to_byte(p[3]))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if channels == 4 else 2
    header = struct.pack(">IIBBBBB", pic.width, pic.height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# Helpers: colours, noise, masks, blur
# ---------------------------------------------------------------------------


def mix(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(len(a))]


def rgb(hex_code):
    return [((hex_code >> 16) & 255) / 255.0, ((hex_code >> 8) & 255) / 255.0, (hex_code & 255) / 255.0]


NAVY = rgb(0x0A0828)
PURPLE = rgb(0x2A0A4A)
MAGENTA = rgb(0xE6289F)
CYAN = rgb(0x28DCFF)
ORANGE = rgb(0xFF9628)
YELLOW = rgb(0xFFE66E)
WHITE = [1.0, 1.0, 1.0]


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def hash01(ix, iy, seed):
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def value_noise(u, v, cells, seed):
    x, y = u * cells, v * cells
    ix, iy = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - ix, y - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash01(ix, iy, seed)
    b = hash01(ix + 1, iy, seed)
    c = hash01(ix, iy + 1, seed)
    d = hash01(ix + 1, iy + 1, seed)
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy


def fractal_noise(u, v, seed):
    return (value_noise(u, v, 4, seed) * 0.5 + value_noise(u, v, 8, seed + 1) * 0.3 +
            value_noise(u, v, 16, seed + 2) * 0.2)


def blur_mask(mask, width, height, radius, passes=2):
    """Box blur of a float mask (row-major list), `passes` times."""
    out = list(mask)
    for _ in range(passes):
        tmp = [0.0] * (width * height)
        for y in range(height):
            row = y * width
            acc = 0.0
            for x in range(-radius, radius + 1):
                acc += out[row + min(max(x, 0), width - 1)]
            for x in range(width):
                tmp[row + x] = acc / (2 * radius + 1)
                acc += out[row + min(x + radius + 1, width - 1)] - out[row + max(x - radius, 0)]
        res = [0.0] * (width * height)
        for x in range(width):
            acc = 0.0
            for y in range(-radius, radius + 1):
                acc += tmp[min(max(y, 0), height - 1) * width + x]
            for y in range(height):
                res[y * width + x] = acc / (2 * radius + 1)
                acc += tmp[min(y + radius + 1, height - 1) * width + x] - tmp[max(y - radius, 0) * width + x]
        out = res
    return out


# ---------------------------------------------------------------------------
# 5x7 bitmap font (our own glyphs; each row is 5 bits, left bit first)
# ---------------------------------------------------------------------------

FONT_5X7 = {
    "A": "01110 10001 10001 11111 10001 10001 10001",
    "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110",
    "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111",
    "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111",
    "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110",
    "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001",
    "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001",
    "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110",
    "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101",
    "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110",
    "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010",
    "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100",
    "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110",
    "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111",
    "3": "11111 00010 00100 00010 00001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010",
    "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110",
    "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110",
    "9": "01110 10001 10001 01111 00001 00010 01100",
    ".": "00000 00000 00000 00000 00000 01100 01100",
    "-": "00000 00000 00000 11111 00000 00000 00000",
    "!": "00100 00100 00100 00100 00100 00000 00100",
    ":": "00000 01100 01100 00000 01100 01100 00000",
    "/": "00001 00010 00010 00100 01000 01000 10000",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


def text_size(text, scale):
    """Pixel size of a text line: 6 columns per glyph (one of spacing)."""
    return (len(text) * 6 - 1) * scale, 7 * scale


def draw_text(mask, width, height, text, cx, cy, scale):
    """Sets mask pixels (1.0) of `text` centred on (cx, cy) with square
    `scale` x `scale` dots."""
    tw, th = text_size(text, scale)
    x0 = int(cx - tw / 2)
    y0 = int(cy - th / 2)
    for i, ch in enumerate(text.upper()):
        rows = FONT_5X7.get(ch, FONT_5X7[" "]).split()
        for row, bits in enumerate(rows):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        x = x0 + (i * 6 + col) * scale + dx
                        y = y0 + row * scale + dy
                        if 0 <= x < width and 0 <= y < height:
                            mask[y * width + x] = 1.0


def text_mask(width, height, lines):
    """lines: (text, centre x, centre y, scale) tuples -> float mask."""
    mask = [0.0] * (width * height)
    for text, cx, cy, scale in lines:
        draw_text(mask, width, height, text, cx, cy, scale)
    return mask


# ---------------------------------------------------------------------------
# The pictures
# ---------------------------------------------------------------------------


def sky_colour(u, v):
    """Synthwave sky, sun and floor grid; u, v in 0..1, v from the top."""
    horizon = 0.62
    if v < horizon:
        t = v / horizon
        c = mix(NAVY, PURPLE, smoothstep(0.0, 0.6, t))
        c = mix(c, MAGENTA, smoothstep(0.55, 1.0, t) * 0.85)
        # Sun: a disc above the horizon cut by widening horizontal slits.
        dx, dy = (u - 0.5) * 1.0, (v - 0.42) * 1.0
        r = math.hypot(dx, dy)
        if r < 0.2:
            sun = mix(YELLOW, ORANGE, clamp01((v - 0.24) / 0.36))
            sun = mix(sun, MAGENTA, smoothstep(0.5, 0.62, v) * 0.6)
            slit = v > 0.44 and math.fmod((v - 0.44) * 60.0, 1.0) < (v - 0.44) * 8.0
            if not slit:
                edge = smoothstep(0.2, 0.195, r)
                c = mix(c, sun, edge)
        glow = math.exp(-r * r * 18.0) * 0.35
        c = [c[0] + glow, c[1] + glow * 0.3, c[2] + glow * 0.5]
        # Stars in the upper sky.
        if v < 0.35 and hash01(int(u * 256), int(v * 256), 7) > 0.985:
            c = mix(c, WHITE, 0.8 * (1 - v / 0.35))
        return c + [1.0]
    # Floor: dark purple with a perspective grid.
    depth = (v - horizon) / (1 - horizon)  # 0 at the horizon, 1 at the bottom
    c = mix(rgb(0x12061F), rgb(0x1E0A33), depth)
    z = 1.0 / (depth + 0.08)
    line_z = abs(math.fmod(z * 1.5, 1.0) - 0.5)
    x = (u - 0.5) * z * 2.0
    line_x = abs(math.fmod(x + 100.5, 1.0) - 0.5)
    width = 0.06 * (0.3 + depth)
    g = max(smoothstep(0.5 - 0.04 * (1 + depth), 0.5, line_z), smoothstep(0.5 - width, 0.5, line_x))
    c = mix(c, mix(MAGENTA, CYAN, depth), g * (0.4 + 0.6 * depth))
    haze = math.exp(-depth * 12.0) * 0.6
    c = mix(c, MAGENTA, haze)
    return c + [1.0]


def pic_sky():
    p = Picture(256, 256, False)
    p.fill(sky_colour)
    return p


def glow_text_picture(width, height, lines, top, bottom, outline, glow_colour, glow_radius, alpha):
    """Text filled with a vertical gradient top->bottom, a light outline and a
    blurred glow. With `alpha` the background is transparent and the glow
    fades through the alpha channel; otherwise it is drawn over black."""
    mask = text_mask(width, height, lines)
    grown = blur_mask(mask, width, height, 1, 1)
    glow = blur_mask(mask, width, height, glow_radius, 3)
    p = Picture(width, height, alpha)
    for y in range(height):
        for x in range(width):
            i = y * width + x
            m = mask[i]
            edge = 1.0 if grown[i] > 0.01 and m < 0.5 else 0.0
            g = clamp01(glow[i] * 2.2)
            if m > 0.5:
                c = mix(top, bottom, y / float(height)) + [1.0]
            elif edge:
                c = outline + [1.0]
            elif alpha:
                c = glow_colour + [g * 0.85]
            else:
                c = [glow_colour[0] * g, glow_colour[1] * g, glow_colour[2] * g, 1.0]
            p.px[i] = c
    return p


def pic_logo():
    return glow_text_picture(512, 128, [("VANTOR", 256, 64, 13)], CYAN, MAGENTA, WHITE, MAGENTA, 5, True)


def pic_title():
    return glow_text_picture(512, 64, [("FIRST PRODUCTION", 256, 32, 5)], WHITE, YELLOW, ORANGE, ORANGE, 3, True)


def pic_loading(bright):
    w, h = 512, 256
    lines = [("VANTOR", 256, 100, 9), ("FIRST", 256, 160, 4)]
    mask = text_mask(w, h, lines)
    glow = blur_mask(mask, w, h, 4, 3)
    p = Picture(w, h, False)
    for y in range(h):
        for x in range(w):
            u, v = (x + 0.5) / w, (y + 0.5) / h
            base = mix(NAVY, PURPLE, v)
            grid = 1.0 if (x % 32 == 0 or y % 32 == 0) else 0.0
            if bright:
                c = mix(base, CYAN, grid * 0.25)
                c = mix(c, MAGENTA, clamp01(glow[y * w + x] * 2.0) * 0.9)
                c = mix(c, mix(WHITE, CYAN, v), mask[y * w + x])
            else:
                c = mix(base, rgb(0x3A2A6A), grid * 0.3)
                c = mix(c, rgb(0x302050), mask[y * w + x])
            p.px[y * w + x] = c + [1.0]
    return p


def radial_sprite(size, fn):
    """Picture over black from fn(r, angle) -> rgb, r 0 at the centre, 1 at
    the edge of the inscribed circle."""
    p = Picture(size, size, False)

    def colour(u, v):
        dx, dy = (u - 0.5) * 2, (v - 0.5) * 2
        return fn(math.hypot(dx, dy), math.atan2(dy, dx)) + [1.0]

    p.fill(colour)
    return p


def pic_ring():
    def ring(r, a):
        d = (r - 0.72) / 0.06
        core = math.exp(-d * d)
        halo = math.exp(-((r - 0.72) / 0.2) ** 2) * 0.35
        tick = 0.25 * (0.5 + 0.5 * math.cos(a * 16)) * math.exp(-((r - 0.88) / 0.03) ** 2)
        i = core + halo + tick
        return [CYAN[0] * i + core * 0.6, CYAN[1] * i + core * 0.3, CYAN[2] * i + core * 0.3]

    return radial_sprite(256, ring)


def pic_star():
    def star(r, a):
        core = math.exp(-r * r * 40.0)
        glow = math.exp(-r * r * 6.0) * 0.5
        spikes = (abs(math.cos(a)) ** 60 + abs(math.sin(a)) ** 60) * math.exp(-r * 3.0) * 0.9
        i = core + glow + spikes
        return [min(1.0, i * 1.0), min(1.0, i * 0.75 + core * 0.3), min(1.0, i * 0.45 + core * 0.5)]

    return radial_sprite(128, star)


def pic_tile():
    p = Picture(128, 128, False)

    def tile(u, v):
        # A diamond outline with a soft glow, magenta outside to orange inside.
        d = abs(u - 0.5) + abs(v - 0.5)
        line = math.exp(-((d - 0.4) / 0.025) ** 2)
        inner = math.exp(-((d - 0.25) / 0.02) ** 2) * 0.7
        halo = math.exp(-((d - 0.4) / 0.1) ** 2) * 0.3
        c = [MAGENTA[i] * (line + halo) + ORANGE[i] * inner for i in range(3)]
        return c + [1.0]

    p.fill(tile)
    return p


def pic_fade():
    p = Picture(8, 8, True)
    p.fill(lambda u, v: rgb(0x080414) + [0.16])
    return p


def pic_planet():
    """Banded planet whose alpha is a noisy radial ramp: highest at the
    centre, so an alpha test whose reference falls from 1 to 0 grows it from
    the middle out with a ragged edge."""
    p = Picture(256, 256, True)

    def planet(u, v):
        dx, dy = (u - 0.5) * 2, (v - 0.5) * 2
        r = math.hypot(dx, dy)
        if r > 0.92:
            return [0.0, 0.0, 0.0, 0.0]
        z = math.sqrt(max(0.0, 0.92 * 0.92 - r * r)) / 0.92
        lat = dy + 0.06 * math.sin(dx * 4.0)
        band = 0.5 + 0.5 * math.sin(lat * 11.0 + fractal_noise(u, v * 0.3, 3) * 1.2)
        c = mix(mix(rgb(0x7A1E8C), ORANGE, band), YELLOW, smoothstep(0.75, 1.0, band) * 0.4)
        light = 0.08 + 0.92 * clamp01(z * 0.55 + (-dx - dy) * 0.45)
        rim = smoothstep(0.75, 0.92, r) * 0.6
        c = [c[i] * light + CYAN[i] * rim for i in range(3)]
        a = (1.0 - r / 0.92) * 0.75 + fractal_noise(u, v, 21) * 0.25
        return c + [0.004 + a * 0.996]

    p.fill(planet)
    return p


def pic_credits():
    """Credits text whose alpha rises from left to right: an alpha test whose
    reference climbs from 0 to 1 wipes it away from the left."""
    w, h = 512, 256
    lines = [("VANTOR", 256, 56, 8), ("FIRST PRODUCTION", 256, 118, 3), ("CODE  PIXELS  SPLINES  MUSIC", 256, 160, 2),
             ("ALL MADE WITH OUR OWN TOOLS", 256, 192, 2), ("THANKS FOR WATCHING", 256, 226, 2)]
    mask = text_mask(w, h, lines)
    p = Picture(w, h, True)
    for y in range(h):
        for x in range(w):
            if mask[y * w + x] < 0.5:
                p.px[y * w + x] = [0.0, 0.0, 0.0, 0.0]
                continue
            u, v = (x + 0.5) / w, (y + 0.5) / h
            c = mix(CYAN, MAGENTA, v) if y < 80 else mix(WHITE, YELLOW, v)
            a = 0.02 + 0.96 * clamp01(u * 0.8 + hash01(x // 4, y // 4, 5) * 0.2)
            p.px[y * w + x] = c + [a]
    return p


def pic_grid():
    p = Picture(256, 256, False)

    def grid(u, v):
        lx = abs(math.fmod(u * 8.0, 1.0) - 0.5)
        ly = abs(math.fmod(v * 8.0, 1.0) - 0.5)
        line = max(smoothstep(0.42, 0.5, lx), smoothstep(0.42, 0.5, ly))
        r = math.hypot(u - 0.5, v - 0.5)
        fade = smoothstep(0.7, 0.2, r)
        c = mix(PURPLE, CYAN, 0.4 + 0.6 * (1 - r))
        return [c[i] * line * fade * 0.8 for i in range(3)] + [1.0]

    p.fill(grid)
    return p


PICTURES = {
    "loading/back.png": lambda: pic_loading(False),
    "loading/front.png": lambda: pic_loading(True),
    "pics/sky.png": pic_sky,
    "pics/logo.png": pic_logo,
    "pics/title.png": pic_title,
    "pics/ring.png": pic_ring,
    "pics/star.png": pic_star,
    "pics/tile.png": pic_tile,
    "pics/fade.png": pic_fade,
    "pics/planet.png": pic_planet,
    "pics/credits.png": pic_credits,
    "pics/grid.png": pic_grid,
}


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    names = argv[2:] or sorted(PICTURES)
    for name in names:
        if name not in PICTURES:
            sys.stderr.write("picgen: unknown picture '%s'\n" % name)
            return 1
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png_bytes(PICTURES[name]()))
        print("picgen: wrote %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
