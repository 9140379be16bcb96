"""Deterministic preview images: devices drawn flat from the front with anti-aliased rounded
shapes (signed distances), written as 8-bit RGB PNG with the standard library only."""

import math
import struct
import zlib


class Canvas:
    def __init__(self, width, height, top=(0.93, 0.94, 0.96), bottom=(0.80, 0.82, 0.86)):
        self.width = width
        self.height = height
        self.pixels = []
        for y in range(height):
            t = y / max(1, height - 1)
            color = tuple(a + (b - a) * t for a, b in zip(top, bottom))
            self.pixels.append([list(color) for _ in range(width)])

    def rounded_rect(self, cx, cy, half_width, half_height, radius, color, alpha=1.0,
                     gradient=None):
        """Fills a rounded rectangle centred at (cx, cy) in pixels; `gradient` is an optional
        second colour reached at the bottom edge."""
        radius = max(0.0, min(radius, half_width, half_height))
        x0 = max(0, int(cx - half_width - 2))
        x1 = min(self.width, int(cx + half_width + 3))
        y0 = max(0, int(cy - half_height - 2))
        y1 = min(self.height, int(cy + half_height + 3))
        for y in range(y0, y1):
            py = y + 0.5 - cy
            qy = abs(py) - (half_height - radius)
            row = self.pixels[y]
            if gradient is not None:
                t = min(1.0, max(0.0, (py + half_height) / (2 * half_height)))
                fill = tuple(a + (b - a) * t for a, b in zip(color, gradient))
            else:
                fill = color
            for x in range(x0, x1):
                qx = abs(x + 0.5 - cx) - (half_width - radius)
                outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
                distance = outside + min(max(qx, qy), 0.0) - radius
                coverage = min(1.0, max(0.0, 0.5 - distance)) * alpha
                if coverage <= 0:
                    continue
                pixel = row[x]
                for c in range(3):
                    pixel[c] = pixel[c] * (1 - coverage) + fill[c] * coverage

    def png(self):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for pixel in row:
                raw += bytes(max(0, min(255, int(round(c * 255)))) for c in pixel)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


WALLPAPER_TOP = (0.36, 0.42, 0.86)
WALLPAPER_BOTTOM = (0.86, 0.45, 0.62)


def draw_device(canvas, device, cx, cy, scale):
    """Draws one device front-on; `scale` is pixels per model unit."""
    body = device["colors"][0]["rgb"]
    kind = device["kind"]
    if kind == "laptop":
        w, d = device["width"], device["depth"]
        lid_h = d * 0.92
        canvas.rounded_rect(cx, cy - lid_h * scale * 0.5, w * 0.5 * scale, lid_h * 0.5 * scale,
                            0.05 * scale, body)
        sw, sh = device["screen"]
        canvas.rounded_rect(cx, cy - lid_h * scale * 0.5, sw * 0.5 * scale, sh * 0.5 * scale,
                            0.02 * scale, WALLPAPER_TOP, gradient=WALLPAPER_BOTTOM)
        canvas.rounded_rect(cx, cy + 0.04 * scale, w * 0.56 * scale, 0.05 * scale,
                            0.03 * scale, tuple(c * 0.85 for c in body))
        return
    w, h, r = device["width"], device["height"], device["radius"]
    if kind == "watch":
        band = device["colors"][0]["rgb"]
        canvas.rounded_rect(cx, cy, w * 0.36 * scale, h * 1.05 * scale, 0.05 * scale,
                            tuple(c * 0.8 for c in band))
    canvas.rounded_rect(cx, cy, w * 0.5 * scale, h * 0.5 * scale, r * scale, body)
    sw, sh = device["screen"]
    canvas.rounded_rect(cx, cy, sw * 0.5 * scale, sh * 0.5 * scale,
                        max(0.0, r - device["bezel"]) * scale, WALLPAPER_TOP,
                        gradient=WALLPAPER_BOTTOM)


def device_preview(device, size=192):
    canvas = Canvas(size, size)
    extent = max(device.get("height", device.get("depth", 1.0)), device["width"]) * 1.25
    if device["kind"] == "watch":
        extent = device["height"] * 2.6
    draw_device(canvas, device, size / 2, size / 2 + (size * 0.12 if device["kind"] == "laptop"
                                                       else 0), size / extent)
    return canvas.png()


def composition_preview(devices, size=192):
    """Devices side by side, largest first in the middle."""
    canvas = Canvas(size * 4 // 3, size)
    total = sum(d["width"] for d in devices) + 0.15 * (len(devices) - 1)
    tallest = max(d.get("height", d.get("depth", 1.0)) for d in devices)
    scale = min(canvas.width * 0.9 / total, size * 0.8 / tallest)
    x = canvas.width / 2 - total * scale / 2
    for device in devices:
        x += device["width"] * scale / 2
        draw_device(canvas, device, x, size / 2, scale)
        x += device["width"] * scale / 2 + 0.15 * scale
    return canvas.png()
