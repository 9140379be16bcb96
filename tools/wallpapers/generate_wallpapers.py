#!/usr/bin/python3
"""Draws the bundled wallpapers: eight abstract images for each of seven categories.

Deterministic: every image is drawn from a random generator seeded with its own name, and the
JPEG encoder runs with fixed settings, so the same Pillow build writes the same bytes.

Usage: generate_wallpapers.py <Resources/Wallpapers>
"""

import math
import random
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 480, 300
PER_CATEGORY = 8


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vertical_gradient(top, bottom):
    image = Image.new("RGB", (WIDTH, HEIGHT))
    draw = ImageDraw.Draw(image)
    for y in range(HEIGHT):
        draw.line([(0, y), (WIDTH, y)], fill=lerp(top, bottom, y / (HEIGHT - 1)))
    return image


def blobs(image, rng, colours, count, radius, blur):
    layer = Image.new("RGB", image.size)
    layer.paste(image)
    draw = ImageDraw.Draw(layer)
    for _ in range(count):
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)
        r = rng.uniform(*radius)
        draw.ellipse([x - r, y - r, x + r, y + r], fill=rng.choice(colours))
    return layer.filter(ImageFilter.GaussianBlur(blur))


def spring(rng):
    base = vertical_gradient((214, 240, 210), (250, 226, 236))
    return blobs(base, rng, [(170, 220, 160), (255, 190, 210), (255, 245, 190), (190, 230, 240)],
                 14, (30, 90), 28)


def sunset(rng):
    top = (rng.randint(60, 110), rng.randint(30, 60), rng.randint(110, 150))
    image = vertical_gradient(top, (255, rng.randint(130, 170), rng.randint(60, 90)))
    draw = ImageDraw.Draw(image)
    cx, cy, r = rng.uniform(0.3, 0.7) * WIDTH, HEIGHT * rng.uniform(0.55, 0.75), rng.uniform(35, 60)
    draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 225, 150))
    horizon = int(HEIGHT * 0.78)
    draw.rectangle([0, horizon, WIDTH, HEIGHT], fill=lerp(top, (20, 10, 40), 0.6))
    return image.filter(ImageFilter.GaussianBlur(3))


def radiant(rng):
    inner = (255, rng.randint(200, 240), rng.randint(120, 180))
    outer = (rng.randint(180, 230), rng.randint(40, 90), rng.randint(90, 150))
    image = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = image.load()
    cx, cy = rng.uniform(0.3, 0.7) * WIDTH, rng.uniform(0.3, 0.7) * HEIGHT
    rays = rng.randint(8, 16)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = math.hypot(x - cx, y - cy) / math.hypot(WIDTH, HEIGHT)
            ray = 0.5 + 0.5 * math.cos(rays * math.atan2(y - cy, x - cx))
            pixels[x, y] = lerp(inner, outer, min(1.0, d * 1.8 + ray * 0.15))
    return image.filter(ImageFilter.GaussianBlur(2))


def energy(rng):
    image = vertical_gradient((15, 15, 35), (40, 10, 60))
    draw = ImageDraw.Draw(image)
    colours = [(0, 230, 255), (255, 0, 170), (255, 220, 0), (120, 255, 120)]
    for _ in range(18):
        x = rng.uniform(-WIDTH * 0.3, WIDTH)
        width = rng.uniform(4, 22)
        draw.line([(x, HEIGHT), (x + HEIGHT * 0.8, 0)], fill=rng.choice(colours), width=int(width))
    return image.filter(ImageFilter.GaussianBlur(6))


def iridescent(rng):
    image = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = image.load()
    phase, frequency = rng.uniform(0, math.tau), rng.uniform(1.5, 3.5)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            t = phase + frequency * (x / WIDTH + 0.6 * math.sin(y / HEIGHT * math.pi * 2 + phase))
            pixels[x, y] = tuple(int(190 + 60 * math.sin(t + k * math.tau / 3)) for k in range(3))
    return image.filter(ImageFilter.GaussianBlur(4))


def midnight(rng):
    image = vertical_gradient((4, 8, 30), (18, 28, 72))
    draw = ImageDraw.Draw(image)
    for _ in range(140):
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT * 0.8)
        level = rng.randint(150, 255)
        draw.point((x, y), fill=(level, level, min(255, level + 20)))
    cx, cy, r = rng.uniform(0.15, 0.85) * WIDTH, HEIGHT * 0.25, 22
    draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(235, 235, 215))
    return image


def glassmorphism(rng):
    base = blobs(vertical_gradient((120, 140, 255), (255, 150, 200)), rng,
                 [(255, 120, 160), (110, 220, 255), (255, 210, 120), (160, 120, 255)], 8,
                 (50, 110), 30)
    pane = Image.new("RGB", base.size, (255, 255, 255))
    mask = Image.new("L", base.size, 0)
    draw = ImageDraw.Draw(mask)
    for _ in range(2):
        x, y = rng.uniform(40, WIDTH - 200), rng.uniform(30, HEIGHT - 150)
        draw.rounded_rectangle([x, y, x + 160, y + 110], radius=18, fill=70)
    return Image.composite(pane, base, mask)


CATEGORIES = {
    "spring": spring,
    "sunset": sunset,
    "radiant": radiant,
    "energy": energy,
    "iridescent": iridescent,
    "midnight": midnight,
    "glassmorphism": glassmorphism,
}


def main(output):
    images = Path(output) / "Images"
    for category in ["macos", "quorvel", *CATEGORIES]:
        (images / category).mkdir(parents=True, exist_ok=True)
    # The two categories without images of ours keep an empty folder (the catalog leaves them out).
    for category in ["macos", "quorvel"]:
        (images / category / ".gitkeep").write_bytes(b"")
    for category, draw in CATEGORIES.items():
        for number in range(1, PER_CATEGORY + 1):
            name = f"{category}-{number:02d}"
            rng = random.Random(name)
            draw(rng).save(images / category / f"{name}.jpg", "JPEG", quality=82, optimize=False,
                           progressive=False, subsampling=2)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Resources/Wallpapers")
