# Writes the pictures, the emitter scene and the splines of the particles
# example production (run from this folder).
import math
import os
import struct


def chunk(cid, payload):
    return struct.pack('<HI', cid, 6 + len(payload)) + payload


def points_3ds(points):
    # engine coords -> file coords (x, -z, y); one object, vertices only
    verts = b''.join(struct.pack('<3f', x, -z, y) for (x, y, z) in points)
    body = chunk(0x4110, struct.pack('<H', len(points)) + verts)
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, b'Ring\0' + chunk(0x4100, body))))


def tga(path, w, h, pixel):
    # 24-bit, rows from the top
    head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0x20)
    data = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b = pixel(x, y)
            data += bytes((b, g, r))
    with open(path, 'wb') as f:
        f.write(head + data)


os.makedirs('data', exist_ok=True)
# The emitter: 32 points on a ring of radius 2 in the x-y plane.
ring = [(2 * math.cos(i * math.pi / 16), 2 * math.sin(i * math.pi / 16), 0) for i in range(32)]
open('data/ring.3ds', 'wb').write(points_3ds(ring))


# A 32 x 32 logo for particleTex: a yellow disc with a dark hole (dark
# pixels make no particles).
def logo(x, y):
    d = math.hypot(x - 15.5, y - 15.5)
    return (255, 200, 40) if 6 < d < 15 else (10, 10, 10)


tga('data/logo.tga', 32, 32, logo)


# A soft round dot for the brushes and the pathway.
def dot(x, y):
    v = max(0.0, 1 - math.hypot(x - 7.5, y - 7.5) / 8)
    return (int(255 * v), int(255 * v), int(255 * v))


tga('data/dot.tga', 16, 16, dot)


# The sky: a blue-violet gradient with a grid of lines.
def sky(x, y):
    if x % 16 == 0 or y % 16 == 0:
        return (200, 220, 255)
    return (20 + y // 2, 30, 90 + y)


tga('data/sky.tga', 128, 128, sky)
