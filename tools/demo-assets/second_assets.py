#!/usr/bin/env python3
"""Writes the generated assets of demos/second: pictures (PNG), scenes (3DS
and glTF .glb) and spline files.

Standard library only; the pictures reuse the drawing helpers and the 5x7
font of picgen.py. Noise comes from a fixed hash, so every run writes the
same bytes.

    second_assets.py DATA_FOLDER      (demos/second/data)

Scenes are written in the engine's axes (y up); the 3DS writer turns them
into the file's axes (x, -z, y), which the reader turns back. glTF has the
engine's axes; its texture coordinates count v down from the top of the
picture, so the glb writer stores 1 - v, which the reader turns back.

Spline channel layouts used here:
  camera     eye x y z, angles x y z, target x y z, fov, near, far, roll
  light      ambient rgb, diffuse rgb, specular rgb  /  direction x y z
  image2D    scale x, scale y, angle, x, y (view 2 units high)
  pathway    position x y z
  ray        start xyz, end xyz, jitter, thickness, re-randomise, ray count
             /  colour r g b
  efxSwirl   centre x, centre y, radius, strength
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picgen import (Picture, png_bytes, mix, rgb, clamp01, smoothstep, hash01, fractal_noise,  # noqa: E402
                    value_noise, text_mask, blur_mask, glow_text_picture, radial_sprite, WHITE)

BEAT = 0.4  # seconds at 150 BPM
BAR = 4 * BEAT
PHRASE = 8 * BAR  # 12.8 s

DEEP = rgb(0x05081C)
TEAL = rgb(0x1FD2C8)
ICE = rgb(0x9FE8FF)
AMBER = rgb(0xFFB13B)
ROSE = rgb(0xFF3D7F)
VIOLET = rgb(0x5B2A9E)

# ---------------------------------------------------------------------------
# Pictures
# ---------------------------------------------------------------------------


def pic_stars():
    """Deep-space backdrop for the sky box: a faint nebula and stars."""
    w = h = 512
    p = Picture(w, h, False)
    for y in range(h):
        for x in range(w):
            u, v = (x + 0.5) / w, (y + 0.5) / h
            n = fractal_noise(u * 1.5, v * 1.5, 41)
            m = fractal_noise(u * 2.0 + 3.1, v * 2.0, 77)
            neb = smoothstep(0.45, 0.8, n) * 0.55
            c = mix(DEEP, VIOLET, neb)
            c = mix(c, TEAL, smoothstep(0.55, 0.85, m) * 0.35 * (0.3 + neb))
            s = hash01(x, y, 5)
            if s > 0.9965:
                b = (s - 0.9965) / 0.0035
                c = mix(c, mix(ICE, WHITE, b), 0.5 + 0.5 * b)
            p.px[y * w + x] = c + [1.0]
    # A few bigger stars with a soft halo.
    for i in range(40):
        cx, cy = int(hash01(i, 1, 9) * w), int(hash01(i, 2, 9) * h)
        size = 1.5 + 2.5 * hash01(i, 3, 9)
        for dy in range(-6, 7):
            for dx in range(-6, 7):
                x, y = (cx + dx) % w, (cy + dy) % h
                k = math.exp(-(dx * dx + dy * dy) / (size * size))
                q = p.px[y * w + x]
                p.px[y * w + x] = [min(1.0, q[0] + k), min(1.0, q[1] + k * 0.95), min(1.0, q[2] + k), 1.0]
    return p


def pic_title():
    """VANTOR in bright pixels on black: particleTex turns every bright pixel
    into a particle, so the picture is small (one particle per lit pixel)."""
    w, h = 144, 40
    mask = text_mask(w, h, [("VANTOR", 72, 20, 4)])
    p = Picture(w, h, False)
    for y in range(h):
        for x in range(w):
            m = mask[y * w + x]
            c = mix(ICE, ROSE, x / float(w)) if m > 0.5 else [0.0, 0.0, 0.0]
            p.px[y * w + x] = c + [1.0]
    return p


def pic_credits():
    rows = ["ENGINE  VANTOR", "MUSIC  KENTA CHO", "JEEP  PSIONIC", "EARTH  NASA", "MODELS  ASSIMP  IRRLICHT"]
    lines = [(text, 256, 22 + 37 * k, 3) for k, text in enumerate(rows)]
    return glow_text_picture(512, 192, lines, WHITE, ICE, TEAL, TEAL, 3, True)


def pic_subtitle():
    return glow_text_picture(512, 64, [("SECOND PRODUCTION", 256, 32, 5)], WHITE, AMBER, ROSE, ROSE, 3, True)


def pic_chrome():
    """Sphere map: a bright sky over a dark horizon, for shiny passes."""
    def colour(u, v):
        dx, dy = (u - 0.5) * 2, (v - 0.5) * 2
        r = math.hypot(dx, dy)
        if r > 1:
            return [0.0, 0.0, 0.0, 1.0]
        sky = mix(ICE, rgb(0x2A4A9A), clamp01(-dy * 0.5 + 0.5))
        ground = mix(rgb(0x3A2010), AMBER, clamp01(dy))
        c = sky if dy < 0.08 else ground
        c = mix(c, WHITE, math.exp(-((dy - 0.08) / 0.05) ** 2) * 0.8)
        c = mix(c, WHITE, math.exp(-((dx + 0.45) ** 2 + (dy + 0.5) ** 2) / 0.02))
        return c + [1.0]

    p = Picture(256, 256, False)
    p.fill(colour)
    return p


def pic_plates():
    """Normal map of riveted hull plates for the bump mode (rgb = 0.5 n + 0.5)."""
    w = h = 256

    def height(x, y):
        cell = 64
        fx, fy = (x % cell) / cell, (y % cell) / cell
        edge = min(fx, fy, 1 - fx, 1 - fy)
        hgt = smoothstep(0.0, 0.06, edge) * 0.8
        for rx, ry in ((0.12, 0.12), (0.88, 0.12), (0.12, 0.88), (0.88, 0.88)):
            d = math.hypot(fx - rx, fy - ry)
            hgt += 0.6 * max(0.0, 1 - (d / 0.05) ** 2)
        return hgt + 0.15 * value_noise(x / w, y / h, 32, 3)

    hs = [[height(x, y) for x in range(w)] for y in range(h)]
    p = Picture(w, h, False)
    for y in range(h):
        for x in range(w):
            dx = hs[y][(x + 1) % w] - hs[y][(x - 1) % w]
            dy = hs[(y + 1) % h][x] - hs[(y - 1) % h][x]
            n = [-dx * 4.0, dy * 4.0, 1.0]
            length = math.sqrt(sum(c * c for c in n))
            p.px[y * w + x] = [0.5 * c / length + 0.5 for c in n] + [1.0]
    return p


def pic_spark():
    def spark(r, a):
        core = math.exp(-r * r * 30.0)
        glow = math.exp(-r * r * 5.0) * 0.55
        i = core + glow
        return [min(1.0, i), min(1.0, i * 0.9 + core * 0.1), min(1.0, i * 0.8 + core * 0.2)]

    return radial_sprite(64, spark)


def pic_dusk():
    """Sky behind the terrain: violet above, amber and a low sun at the
    height where the hills meet the sky."""
    def colour(u, v):
        c = mix(rgb(0x120A30), VIOLET, smoothstep(0.0, 0.3, v))
        c = mix(c, ROSE, smoothstep(0.22, 0.4, v))
        c = mix(c, AMBER, smoothstep(0.34, 0.46, v))
        d2 = ((u - 0.5) * 1.8) ** 2 + ((v - 0.4) * 1.8) ** 2
        c = mix(c, rgb(0xFFF0C0), clamp01(math.exp(-d2 / 0.004) * 1.5))
        c = mix(c, rgb(0xFFD080), clamp01(math.exp(-d2 / 0.03) * 0.5))
        if v > 0.46:
            c = mix(c, rgb(0x1A0C20), smoothstep(0.46, 0.6, v))
        return c + [1.0]

    p = Picture(256, 256, False)
    p.fill(colour)
    return p


def pic_loading(bright):
    w, h = 512, 256
    mask = text_mask(w, h, [("VANTOR", 256, 100, 9), ("SECOND", 256, 160, 4)])
    glow = blur_mask(mask, w, h, 4, 3)
    p = Picture(w, h, False)
    for y in range(h):
        for x in range(w):
            v = (y + 0.5) / h
            base = mix(DEEP, VIOLET, v * 0.6)
            if hash01(x, y, 11) > 0.996:
                base = mix(base, ICE, 0.7)
            if bright:
                c = mix(base, TEAL, clamp01(glow[y * w + x] * 2.0) * 0.9)
                c = mix(c, mix(WHITE, ICE, v), mask[y * w + x])
            else:
                c = mix(base, rgb(0x26305A), mask[y * w + x])
            p.px[y * w + x] = c + [1.0]
    return p


def pic_ramp():
    """Cell-shading ramp, dark on the left: four hard bands of molten colour."""
    def colour(u, v):
        band = min(3, int(u * 4))
        return [rgb(0x3A0A28), rgb(0xB0203C), rgb(0xFF7A2A), rgb(0xFFE7A0)][band] + [1.0]

    p = Picture(256, 4, False)
    p.fill(colour)
    return p


PICTURES = {
    "pics/ramp.png": pic_ramp,
    "loading/back.png": lambda: pic_loading(False),
    "loading/front.png": lambda: pic_loading(True),
    "pics/stars.png": pic_stars,
    "pics/title.png": pic_title,
    "pics/subtitle.png": pic_subtitle,
    "pics/credits.png": pic_credits,
    "pics/chrome.png": pic_chrome,
    "pics/plates.png": pic_plates,
    "pics/spark.png": pic_spark,
    "pics/dusk.png": pic_dusk,
}

# ---------------------------------------------------------------------------
# Scenes (3DS)
# ---------------------------------------------------------------------------


def chunk(cid, payload):
    return struct.pack("<HI", cid, 6 + len(payload)) + payload


def threeds(objects, materials=()):
    """objects: (name, vertices, faces, uvs or None, material name or None);
    vertices in engine axes; materials: (name, rgb bytes, map or None)."""
    mats = b""
    for name, colour, texture in materials:
        m = chunk(0xA000, name.encode() + b"\0")
        m += chunk(0xA010, chunk(0x0011, bytes(colour)))
        m += chunk(0xA020, chunk(0x0011, bytes(colour)))
        m += chunk(0xA030, chunk(0x0011, bytes((40, 40, 40))))
        if texture:
            m += chunk(0xA200, chunk(0xA300, texture.encode() + b"\0"))
        mats += chunk(0xAFFF, m)
    objs = b""
    for name, verts, faces, uvs, material in objects:
        body = chunk(0x4110, struct.pack("<H", len(verts)) +
                     b"".join(struct.pack("<3f", x, -z, y) for (x, y, z) in verts))
        if faces:
            fl = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", a, b, c, 0) for (a, b, c) in faces)
            if material:
                fl += chunk(0x4130, material.encode() + b"\0" + struct.pack("<H", len(faces)) +
                            b"".join(struct.pack("<H", i) for i in range(len(faces))))
            body += chunk(0x4120, fl)
        if uvs:
            body += chunk(0x4140, struct.pack("<H", len(uvs)) + b"".join(struct.pack("<2f", u, v) for u, v in uvs))
        objs += chunk(0x4000, name.encode() + b"\0" + chunk(0x4100, body))
    return chunk(0x4D4D, chunk(0x3D3D, mats + objs))


def glb(objects, materials=()):
    """The same arguments as threeds, written as a glTF 2.0 binary container:
    one node and mesh per object, float positions and texture coordinates,
    32-bit indices, the materials' colour as base colour (no metal, fully
    rough) and their map as base colour texture."""
    import json
    binary = bytearray()
    views, accessors, meshes, nodes = [], [], [], []
    mat_index = {name: i for i, (name, _, _) in enumerate(materials)}

    def add(data, count, kind, component, target, bounds=None):
        while len(binary) % 4:
            binary.append(0)
        views.append({"buffer": 0, "byteOffset": len(binary), "byteLength": len(data), "target": target})
        binary.extend(data)
        acc = {"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind}
        if bounds:
            acc["min"], acc["max"] = bounds
        accessors.append(acc)
        return len(accessors) - 1

    for name, verts, faces, uvs, material in objects:
        bounds = ([min(v[k] for v in verts) for k in range(3)], [max(v[k] for v in verts) for k in range(3)])
        attributes = {"POSITION": add(b"".join(struct.pack("<3f", *v) for v in verts), len(verts), "VEC3", 5126,
                                      34962, bounds)}
        if uvs:
            attributes["TEXCOORD_0"] = add(b"".join(struct.pack("<2f", u, 1 - v) for u, v in uvs), len(uvs), "VEC2",
                                           5126, 34962)
        primitive = {"attributes": attributes, "mode": 4}
        if faces:
            primitive["indices"] = add(b"".join(struct.pack("<3I", *f) for f in faces), 3 * len(faces), "SCALAR",
                                       5125, 34963)
        if material:
            primitive["material"] = mat_index[material]
        meshes.append({"name": name, "primitives": [primitive]})
        nodes.append({"name": name, "mesh": len(meshes) - 1})
    doc = {"asset": {"version": "2.0", "generator": "second_assets.py"}, "scene": 0,
           "scenes": [{"nodes": list(range(len(nodes)))}], "nodes": nodes, "meshes": meshes,
           "accessors": accessors, "bufferViews": views, "buffers": [{"byteLength": len(binary)}]}
    images, textures, mats = [], [], []
    for name, colour, texture in materials:
        pbr = {"baseColorFactor": [c / 255 for c in colour] + [1], "metallicFactor": 0, "roughnessFactor": 1}
        if texture:
            images.append({"uri": texture})
            textures.append({"source": len(images) - 1})
            pbr["baseColorTexture"] = {"index": len(textures) - 1}
        mats.append({"name": name, "pbrMetallicRoughness": pbr})
    if mats:
        doc["materials"] = mats
    if images:
        doc["images"], doc["textures"] = images, textures
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    while len(binary) % 4:
        binary.append(0)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body


def grid_faces(cols, rows, flip):
    """Two triangles per cell of a (cols + 1) x (rows + 1) vertex grid stored
    row by row; counter-clockwise when columns run right and rows up, or
    clockwise with `flip`."""
    faces = []
    for j in range(rows):
        for i in range(cols):
            a = j * (cols + 1) + i
            b, c, d = a + 1, a + cols + 1, a + cols + 2
            faces += [(a, d, b), (a, c, d)] if flip else [(a, b, d), (a, d, c)]
    return faces


def terrain_height(x, z):
    """Rolling hills, flat in a disc of radius 22 around the origin where the
    jeep stands, rising into ridges far away."""
    u, v = x / 400.0 + 0.5, z / 400.0 + 0.5
    n = fractal_noise(u * 1.3, v * 1.3, 23) - 0.45
    r = math.hypot(x, z)
    return n * 60.0 * smoothstep(22.0, 90.0, r) + 14.0 * smoothstep(120.0, 200.0, r)


def scene_terrain():
    """A 400 x 400 unit grid of 40 x 40 cells, textured with the terrain
    picture repeated eight times."""
    n = 40
    size = 400.0
    verts, uvs = [], []
    for j in range(n + 1):
        for i in range(n + 1):
            x = -size / 2 + size * i / n
            z = -size / 2 + size * j / n
            verts.append((x, terrain_height(x, z) - 0.2, z))
            uvs.append((8.0 * i / n, 8.0 * j / n))
    # Rows run towards +z, so the triangles turn the other way to face up.
    faces = grid_faces(n, n, True)
    return threeds([("ground", verts, faces, uvs, "Ground")], [("Ground", (255, 255, 255), "terrain-texture.jpg")])


def scene_belt():
    """Positions of the asteroid tunnel: rings of rocks along -z."""
    verts = []
    for ring in range(16):
        z = -ring * 16.0 - 10.0
        count = 4
        for k in range(count):
            a = 2 * math.pi * (k + 0.5 * (ring % 2) + 0.3 * hash01(ring, k, 2)) / count
            r = 9.0 + 7.0 * hash01(ring, k, 3)
            verts.append((r * math.cos(a), r * math.sin(a) * 0.8, z + 6.0 * hash01(ring, k, 4)))
    return threeds([("belt", verts, [], None, None)])


def scene_ring():
    """Positions of the rocks that orbit the planet in the finale."""
    verts = []
    for k in range(18):
        r, a, y = ring_rock(k)
        verts.append((r * math.cos(a), y, r * math.sin(a)))
    return threeds([("ring", verts, [], None, None)])


def scene_shell():
    """Emitter of the particle cloud: points on a sphere of radius 6."""
    verts = []
    n = 64
    for k in range(n):
        y = 1 - 2 * (k + 0.5) / n
        r = math.sqrt(1 - y * y)
        a = k * math.pi * (3 - math.sqrt(5))
        verts.append((6 * r * math.cos(a), 6 * y, 6 * r * math.sin(a)))
    return threeds([("shell", verts, [], None, None)])


def scene_globe():
    """A sphere of radius 3, 48 x 24 segments, with equirectangular texture
    coordinates for the NASA picture (u east from the date line, v north),
    as a glTF binary: the production's glTF model."""
    cols, rows = 48, 24
    verts, uvs = [], []
    for j in range(rows + 1):
        lat = math.pi * (j / rows - 0.5)
        for i in range(cols + 1):
            lon = 2 * math.pi * i / cols
            verts.append((3.0 * math.cos(lat) * math.sin(lon), 3.0 * math.sin(lat), 3.0 * math.cos(lat) * math.cos(lon)))
            uvs.append((i / cols, j / rows))
    faces = grid_faces(cols, rows, False)
    return glb([("globe", verts, faces, uvs, "Earth")], [("Earth", (255, 255, 255), "earth.jpg")])


SCENES = {
    "scenes/globe.glb": scene_globe,
    "scenes/terrain.3ds": scene_terrain,
    "scenes/belt.3ds": scene_belt,
    "scenes/ring.3ds": scene_ring,
    "scenes/shell.3ds": scene_shell,
}

# ---------------------------------------------------------------------------
# Splines
# ---------------------------------------------------------------------------


def ease(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    return a + (b - a) * t


def lerp3(a, b, t):
    return [lerp(a[k], b[k], t) for k in range(3)]


def cam(eye, target, fov=55.0, near=0.5, far=600.0, roll=0.0):
    return list(eye) + [0.0, 0.0, 0.0] + list(target) + [fov, near, far, roll]


def cam_orbit(t):
    """Part 1: slowly straight at the title (which hangs at z = 30, above and in front of
    the planet) while it assembles, faster from 6.4 s, through it at about
    9 s as it scatters, then round to the planet's day side."""
    if t < 6.4:
        z = 75.0 - 27.0 * t / 6.4
    else:
        z = 48.0 - 32.0 * math.sin((t - 6.4) / 6.4 * math.pi / 2)
    turn = ease((t - 8.0) / (PHRASE - 8.0))
    eye = [lerp(0.0, 13.0, turn), lerp(2.5, 3.0, turn), z]
    target = [lerp(0.0, -3.0, turn), lerp(2.5, 0.0, turn), lerp(z - 40.0, 0.0, turn)]
    return cam(eye, target, fov=lerp(45.0, 60.0, ease(t / PHRASE)), roll=lerp(0.0, 6.0, turn))


def cam_belt(t):
    """Part 2: down the asteroid tunnel, weaving and rolling."""
    s = t / PHRASE
    z = lerp(12.0, -236.0, s)
    eye = [3.0 * math.sin(s * 5.0), 1.5 * math.sin(s * 7.0), z]
    target = [3.0 * math.sin(s * 5.0 + 0.6), 1.5 * math.sin(s * 7.0 + 0.6), z - 30.0]
    return cam(eye, target, fov=62.0, roll=25.0 * math.sin(s * 4.0))


def cam_machine(t):
    """Part 3: a slow orbit around the jeep, rising."""
    s = t / PHRASE
    a = lerp(-0.6, 2.2, s)
    r = lerp(30.0, 20.0, ease(s))
    eye = [r * math.sin(a), lerp(5.0, 11.0, s), -4.0 + r * math.cos(a)]
    return cam(eye, [0.0, 3.0, -4.0], fov=50.0)


def cam_pulse(t):
    """Part 4: circling the deformed blob."""
    s = t / PHRASE
    a = s * 2.4
    r = 16.0 - 3.0 * math.sin(s * math.pi)
    eye = [r * math.sin(a), 3.0 * math.sin(s * 5.0), r * math.cos(a)]
    return cam(eye, [0.0, 0.0, 0.0], fov=55.0, roll=10.0 * math.sin(s * 3.0))


def cam_signal(t):
    """Part 5: low and fast over the hills towards the dusk."""
    s = t / PHRASE
    x = lerp(-30.0, 40.0, s)
    z = lerp(150.0, -150.0, s)
    ground = max(terrain_height(x, z), terrain_height(x, z - 20.0))
    eye = [x, ground + 9.0, z]
    target = [x + 8.0, ground + 4.0, z - 40.0]
    return cam(eye, target, fov=65.0, roll=8.0 * math.sin(s * 6.0))


def cam_finale(t):
    """Part 6: a quarter turn round the planet and its ring, from the side
    that faces the title (which hangs above the planet facing +z), then away."""
    s = t / PHRASE
    a = lerp(-0.7, 0.8, ease(s))
    r = lerp(26.0, 33.0, ease(s))
    eye = [r * math.sin(a), lerp(6.0, 11.0, s), r * math.cos(a)]
    return cam(eye, [0.0, 2.0, 0.0], fov=52.0, roll=lerp(4.0, -8.0, s))


def constant(values):
    return lambda t: list(values)


def comet_belt(t):
    """Part 2: a comet spiralling down the tunnel ahead of the camera."""
    s = t / PHRASE
    z = lerp(-20.0, -270.0, s)
    a = s * 14.0
    return [6.0 * math.cos(a), 4.0 * math.sin(a), z]


def comet_orbit(phase, radius, tilt):
    def fn(t):
        a = phase + t * 0.9
        return [radius * math.cos(a), radius * math.sin(a) * tilt, radius * math.sin(a)]

    return fn


def ray_sky(t):
    """Part 3: bolts from the sky into the jeep, strongest on the bar."""
    return [8.0 * math.sin(t * 0.7), 38.0, -4.0 + 8.0 * math.cos(t * 0.5), 0.0, 5.0, -4.0, 3.5, 4.0, 0.3, 2.0]


def ring_rock(k):
    """Position of rock k of scene_ring, before the ring turns."""
    a = 2 * math.pi * k / 18
    r = 9.0 + 2.5 * hash01(k, 0, 7)
    return r, a, 1.5 * (hash01(k, 1, 7) - 0.5)


def ray_ring(t):
    """Part 6: arcs from the planet to one rock of the ring after another,
    following the ring as it turns (20 degrees a second about y)."""
    k = (int(t / BAR) * 5) % 18
    r, a, y = ring_rock(k)
    a -= math.radians(20.0 * t)
    return [0.0, 0.0, 0.0, r * math.cos(a), y, r * math.sin(a), 0.8, 3.0, 0.3, 2.0]


def swirl_out(t):
    s = t / (2 * BAR)
    return [0.5, 0.5, 0.7 * ease(s), 12.0 * ease(s) ** 2]


def subtitle(t):
    return [0.22, 0.22, 0.0, 0.0, -0.6]


def credits_place(t):
    return [0.36, 0.36, 0.0, 0.0, -0.72]


SPLINES = [
    # name, function, sampled duration (s), key count
    ("cam_orbit.spl", cam_orbit, PHRASE, 33),
    ("cam_belt.spl", cam_belt, PHRASE, 65),
    ("cam_machine.spl", cam_machine, PHRASE, 33),
    ("cam_pulse.spl", cam_pulse, PHRASE, 33),
    ("cam_signal.spl", cam_signal, PHRASE, 65),
    ("cam_finale.spl", cam_finale, PHRASE, 33),
    ("light_space.spl", constant([0.05, 0.05, 0.1, 0.35, 0.33, 0.3, 0.4, 0.4, 0.4]), 1.0, 2),
    ("light_sun.spl", constant([0.8, 0.3, 0.1]), 1.0, 2),
    ("light_front.spl", constant([-0.3, 0.5, 0.9]), 1.0, 2),
    ("light_dusk.spl", constant([0.15, 0.1, 0.2, 1.0, 0.6, 0.4, 0.5, 0.4, 0.3]), 1.0, 2),
    ("light_low.spl", constant([0.2, 0.6, 0.9]), 1.0, 2),
    ("light_rim.spl", constant([0.0, 0.0, 0.0, 0.1, 0.3, 0.45, 0.2, 0.5, 0.7]), 1.0, 2),
    ("light_back.spl", constant([-0.7, -0.2, -0.6]), 1.0, 2),
    ("comet_belt.spl", comet_belt, PHRASE, 65),
    ("comet_a.spl", comet_orbit(0.0, 13.0, 0.35), PHRASE, 33),
    ("comet_b.spl", comet_orbit(3.1, 15.0, -0.25), PHRASE, 33),
    ("ray_sky.spl", ray_sky, PHRASE, 33),
    ("ray_ring.spl", ray_ring, PHRASE, 129),
    ("ray_ice.spl", constant([0.6, 0.8, 1.0]), 1.0, 2),
    ("ray_teal.spl", constant([0.3, 1.0, 0.9]), 1.0, 2),
    ("swirl_out.spl", swirl_out, 2 * BAR, 17),
    ("subtitle.spl", subtitle, 1.0, 2),
    ("credits.spl", credits_place, 1.0, 2),
]


def format_key(values):
    return " ".join("%.4f" % v for v in values)


def write(path, data, mode="wb"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode) as f:
        f.write(data)
    print("second_assets: wrote %s" % path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    for name, fn in sorted(PICTURES.items()):
        write(os.path.join(out, name), png_bytes(fn()))
    for name, fn in sorted(SCENES.items()):
        write(os.path.join(out, name), fn())
    for name, fn, duration, keys in SPLINES:
        rows = [fn(duration * i / (keys - 1)) for i in range(keys)]
        text = "; %s: %d channels, %d keys over %.2f s (tools/demo-assets/second_assets.py)\n" % (
            name, len(rows[0]), keys, duration)
        text += "".join(format_key(r) + "\n" for r in rows)
        write(os.path.join(out, "splines", name), text, "w")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
