"""Baked shadows of our devices: soft alpha images drawn in code and laid on flat cards.

Each shadow style of a device is one card (a quad facing away from the surface it lies on) with
an unlit black material whose alpha comes from an 8-bit grey-and-alpha PNG drawn here. The
shapes are footprints (rounded rectangles, by their signed distance) blurred with a Gaussian
edge (the error function) and, for the long styles, swept away from the light with a blur that
grows and a strength that fades along the sweep. Every number is computed by the Python
standard library in a fixed order, so the images are the same bytes on every run.
"""

import math
import struct
import zlib

# Texels per centimetre of card, and the bounds of an image side.
TEXELS_PER_UNIT = 8.0
MAX_SIDE = 256
MIN_SIDE = 32
SWEEP_STEPS = 20


def png_grey_alpha(width, height, alphas):
    """An 8-bit grey-and-alpha PNG (black, alpha from `alphas`, rows top to bottom), with no
    time or text chunks and fixed compression."""
    raw = bytearray()
    for row in range(height):
        raw.append(0)
        for value in alphas[row * width:(row + 1) * width]:
            raw += bytes((0, value))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 4, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


class RoundedRect:
    """A rounded rectangle footprint in the card's plane (centre, half sizes, corner radius)."""

    def __init__(self, cx, cy, half_width, half_height, radius):
        self.cx, self.cy = cx, cy
        self.hw, self.hh = half_width, half_height
        self.r = max(0.0, min(radius, half_width, half_height))

    def distance(self, x, y):
        qx = abs(x - self.cx) - (self.hw - self.r)
        qy = abs(y - self.cy) - (self.hh - self.r)
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - self.r


def _soft(distance, blur):
    """Coverage of a straight edge blurred by a Gaussian of deviation `blur`."""
    return 0.5 * math.erfc(distance / (blur * math.sqrt(2.0)))


class Shadow:
    """A shadow field over a footprint (one or more rounded rectangles, taken together).

    `sweep` is the offset (x, y) the footprint travels away from the light, 0 for a contact
    shadow; the blur grows from `blur` to `blur_end` along the sweep while the strength fades
    from `strength` by the power `fade`."""

    def __init__(self, footprint, blur, strength=1.0, sweep=(0.0, 0.0), blur_end=None,
                 fade=1.0, grow=0.0):
        self.footprint = footprint
        self.blur = blur
        self.blur_end = blur if blur_end is None else blur_end
        self.strength = strength
        self.sweep = sweep
        self.fade = fade
        self.grow = grow

    def _distance(self, x, y):
        return min(shape.distance(x, y) for shape in self.footprint) - self.grow

    def alpha(self, x, y):
        if self.sweep == (0.0, 0.0):
            return self.strength * _soft(self._distance(x, y), self.blur)
        best = 0.0
        for step in range(SWEEP_STEPS + 1):
            t = step / SWEEP_STEPS
            weight = self.strength * (1.0 - t) ** self.fade
            if weight <= best:
                break
            blur = self.blur + (self.blur_end - self.blur) * t
            value = weight * _soft(self._distance(x - self.sweep[0] * t, y - self.sweep[1] * t),
                                   blur)
            best = max(best, value)
        return best

    def extent(self):
        """The card's bounds (x0, x1, y0, y1): the swept footprint plus four deviations of the
        widest blur, where the shadow has faded to nothing."""
        margin = 4.0 * max(self.blur, self.blur_end) + self.grow
        xs, ys = [], []
        for shape in self.footprint:
            for t in (0.0, 1.0):
                xs += [shape.cx - shape.hw + self.sweep[0] * t, shape.cx + shape.hw
                       + self.sweep[0] * t]
                ys += [shape.cy - shape.hh + self.sweep[1] * t, shape.cy + shape.hh
                       + self.sweep[1] * t]
        return min(xs) - margin, max(xs) + margin, min(ys) - margin, max(ys) + margin


def image(shadow, bounds):
    """The PNG of a shadow over the card bounds (x0, x1, y0, y1): u runs along x, v down from
    y1. The outermost texels stay clear, so a clamped sampler never smears an edge."""
    x0, x1, y0, y1 = bounds
    width = max(MIN_SIDE, min(MAX_SIDE, int(round((x1 - x0) * TEXELS_PER_UNIT))))
    height = max(MIN_SIDE, min(MAX_SIDE, int(round((y1 - y0) * TEXELS_PER_UNIT))))
    alphas = []
    for row in range(height):
        y = y1 - (row + 0.5) * (y1 - y0) / height
        for column in range(width):
            x = x0 + (column + 0.5) * (x1 - x0) / width
            edge = row in (0, height - 1) or column in (0, width - 1)
            value = 0.0 if edge else shadow.alpha(x, y)
            alphas.append(max(0, min(255, int(round(value * 255.0)))))
    return png_grey_alpha(width, height, alphas)
