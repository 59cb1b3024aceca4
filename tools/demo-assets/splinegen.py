#!/usr/bin/env python3
"""Writes the spline files of demos/first.

A spline file holds one key per line and no times: the engine spreads the
keys evenly over the duration given in the script. Each curve here is a
Python function of the time in seconds, sampled at evenly spaced keys; the
engine's Catmull-Rom curve through the samples follows the function.

    splinegen.py OUTPUT_FOLDER

Channel layouts:
  image2D            scale x, scale y, angle (degrees), x, y
                     (view: x in -16/9..16/9, y in -1..1, picture height 1)
  image, imagePart,  scale x, y, z; rotation x, y, z (degrees); translation
  imageMatrix        x, y, z. Without a camera these draw in clip space
                     (-1..1 both ways over the 640 x 360 picture);
                     `place` below turns pixels into those channels.
"""
import math
import os
import sys

BEAT = 0.5  # seconds at 120 BPM
VIEW_W, VIEW_H = 640.0, 360.0  # render viewport of the 640 x 480 panoramic window


def ease(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def ease_out(t):
    t = min(max(t, 0.0), 1.0)
    return 1 - (1 - t) ** 3


def lerp(a, b, t):
    return a + (b - a) * t


def beat_bounce(t, amount):
    """A kick-shaped pulse on every beat: `amount` at the beat, decaying."""
    phase = math.fmod(t, BEAT) / BEAT
    return amount * math.exp(-phase * 5.0)


def place(px_per_unit, cx, cy, rz=0.0, depth=0.001):
    """The 9 channels that draw a picture of image type at `px_per_unit`
    pixels per picture texel, centred (cx, cy) pixels from the viewport
    centre (y up). The engine scales after translating, so the translation
    is given in texels."""
    return [px_per_unit * 2 / VIEW_W, px_per_unit * 2 / VIEW_H, depth, 0.0, 0.0, rz, cx / px_per_unit,
            cy / px_per_unit, 0.0]


def sample(fn, duration, keys):
    return [fn(duration * i / (keys - 1)) for i in range(keys)]


# ---------------------------------------------------------------------------
# The curves
# ---------------------------------------------------------------------------


def logo_intro(t):
    # Spins in from nothing, settles, then rises to make room for the title.
    grow = ease_out(t / 2.5)
    rise = ease((t - 4.8) / 1.6)
    scale = lerp(lerp(0.02, 0.85, grow), 0.62, rise)
    angle = lerp(-270.0, 0.0, grow)
    return [scale, scale, angle, 0.0, lerp(0.0, 0.5, rise)]


def logo_part_a(t):
    s = 0.62 + beat_bounce(t, 0.05)
    return [s, s, 2.0 * math.sin(t * math.pi / 4), 0.0, 0.5]


def logo_finale(t):
    s = 0.55 + beat_bounce(t, 0.06)
    return [s, s, 4.0 * math.sin(t * math.pi / 2), 0.0, -0.55 + 0.05 * math.sin(t * math.pi / 4)]


def ring_pulse(t):
    # One beat long: bursts out from the centre.
    s = lerp(0.35, 1.9, ease_out(t / BEAT))
    return [s, s, t * 40.0, 0.0, 0.0]


def ring_pulse_logo(t):
    s = lerp(0.3, 1.2, ease_out(t / BEAT))
    return [s, s, -t * 60.0, 0.0, 0.5]


def star_path(phase, radius_x, radius_y, speed):
    def fn(t):
        a = t * speed + phase
        s = 0.32 + 0.06 * math.sin(a * 3.0)
        return [s, s, t * 90.0, radius_x * math.sin(a), radius_y * math.sin(2 * a + phase)]

    return fn


def twinkle(x, y):
    def fn(t):
        s = 0.35 * math.sin(math.pi * min(max(t / 2.0, 0.0), 1.0)) ** 2
        return [s, s, t * 45.0, x, y]

    return fn


def still2d(scale, x, y):
    return lambda t: [scale, scale, 0.0, x, y]


def grid_intro(t):
    ppu = lerp(2.0, 5.0, ease(t / 4.5))
    return place(ppu, 0.0, 0.0, rz=t * 14.0)


def sky_part(t):
    # The whole 256 x 256 sky stretched over the viewport.
    return [2.0 / 256, 2.0 / 256, 0.001, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]


def title_part(t):
    return place(0.75, 0.0, -120.0)


def planet_breakdown(t):
    return place(1.05, 150.0, lerp(-50.0, 10.0, ease(t / 8.0)))


def planet_finale(t):
    return place(lerp(0.9, 0.55, ease(t / 14.0)), lerp(170.0, 200.0, t / 14.0), lerp(40.0, 90.0, ease(t / 14.0)))


def spiral_base(t):
    # Copy 0 of the spiral: a small tile at the centre; imageMatrix places
    # it translate-rotate-scale, so the aspect correction is its scale.
    k = 0.13 / 128 * (1.0 + beat_bounce(t, 0.15))
    return [k * VIEW_H / VIEW_W, k, 0.001, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]


def spiral_step(direction, speed):
    # From copy to copy: move out, turn and grow (direction -1 mirrors the
    # arm left to right); the turn breathes slowly
    # so the arms wind and unwind over the section.
    def fn(t):
        turn = 24.0 + 12.0 * math.sin(t * speed)
        return [1.09, 1.09, 1.0, 0.0, 0.0, direction * turn, direction * 60.0, 0.0, 0.0]

    return fn


SPLINES = [
    # name, function, duration of the sampling (seconds), key count
    ("logo_intro.spl", logo_intro, 8.0, 33),
    ("logo_a.spl", logo_part_a, 16.0, 257),
    ("logo_b.spl", still2d(0.4, 0.0, 0.72), 1.0, 2),
    ("logo_finale.spl", logo_finale, 8.0, 129),
    ("ring_pulse.spl", ring_pulse, BEAT, 9),
    ("ring_logo.spl", ring_pulse_logo, BEAT, 9),
    ("star_a.spl", star_path(0.0, 1.25, 0.55, math.pi / 4), 16.0, 129),
    ("star_b.spl", star_path(2.1, 1.0, 0.7, -math.pi / 4), 16.0, 129),
    ("star_c.spl", star_path(4.2, 1.45, 0.4, math.pi / 8), 16.0, 129),
    ("twinkle_a.spl", twinkle(-1.2, 0.55), 2.0, 17),
    ("twinkle_b.spl", twinkle(-0.55, 0.75), 2.0, 17),
    ("twinkle_c.spl", twinkle(-1.4, -0.1), 2.0, 17),
    ("fade_cover.spl", still2d(4.0, 0.0, 0.0), 1.0, 2),
    ("credits.spl", still2d(1.6, 0.0, 0.05), 1.0, 2),
    ("grid_intro.spl", grid_intro, 4.5, 19),
    ("sky_part.spl", sky_part, 1.0, 2),
    ("title_part.spl", title_part, 1.0, 2),
    ("planet_break.spl", planet_breakdown, 8.0, 17),
    ("planet_finale.spl", planet_finale, 14.0, 15),
    ("spiral_base.spl", spiral_base, 16.0, 257),
    ("spiral_step_a.spl", spiral_step(1.0, math.pi / 4), 16.0, 65),
    ("spiral_step_b.spl", spiral_step(-1.0, math.pi / 4), 16.0, 65),
]


def format_key(values):
    return " ".join("%.6f" % v for v in values)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fn, duration, keys in SPLINES:
        path = os.path.join(out, name)
        values = sample(fn, duration, keys)
        with open(path, "w") as f:
            f.write("; %s: %d channels, %d keys over %.2f s (written by tools/demo-assets/splinegen.py)\n" %
                    (name, len(values[0]), keys, duration))
            for v in values:
                f.write(format_key(v) + "\n")
        print("splinegen: wrote %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
