#!/usr/bin/env python3
"""Writes the sample game's pictures (samples/images/*.png) from code: the
terrain's texture layers, a flower, a spark, a ball and the four frames of a
turning coin. The same seed gives the same files, so running it again
changes nothing unless this script changed.

usage: sample_pictures.py [FOLDER]   (default: samples/images)
"""
import math
import os
import random
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first."""
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


def value_noise(size, cells, rng):
    """Smooth noise in 0..1 that tiles: a grid of random values, blended."""
    grid = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(x, y):
        fx, fy = x / size * cells, y / size * cells
        x0, y0 = int(fx), int(fy)
        tx, ty = fx - x0, fy - y0
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a = grid[y0 % cells][x0 % cells]
        b = grid[y0 % cells][(x0 + 1) % cells]
        c = grid[(y0 + 1) % cells][x0 % cells]
        d = grid[(y0 + 1) % cells][(x0 + 1) % cells]
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty

    return at


def ground(size, base, spread, seed):
    """A tiling ground texture: two octaves of noise around a base colour."""
    rng = random.Random(seed)
    coarse, fine = value_noise(size, 4, rng), value_noise(size, 16, rng)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            n = 0.65 * coarse(x, y) + 0.35 * fine(x, y) - 0.5
            row.append(tuple(clamp(c + n * spread) for c in base) + (255,))
        rows.append(row)
    return rows


def radial(size, colour, falloff):
    """A round spot: colour, alpha fading from the centre out."""
    rows = []
    half = (size - 1) / 2
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - half, y - half) / (size / 2)
            a = max(0.0, 1 - d) ** falloff
            row.append(colour + (clamp(255 * a),))
        rows.append(row)
    return rows


def ball(size):
    """A lit sphere: shaded from the upper left, soft at its edge."""
    rows = []
    half = (size - 1) / 2
    r = size / 2 - 1
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x - half) / r, (y - half) / r
            d2 = dx * dx + dy * dy
            if d2 > 1:
                row.append((0, 0, 0, 0))
                continue
            z = math.sqrt(1 - d2)
            light = max(0.0, (-dx * 0.5 - dy * 0.6 + z * 0.62))
            shine = light ** 24
            edge = min(1.0, (1 - math.sqrt(d2)) * r)
            row.append((clamp(60 + 190 * light + 200 * shine), clamp(40 + 60 * light + 200 * shine),
                        clamp(40 + 50 * light + 200 * shine), clamp(255 * edge)))
        rows.append(row)
    return rows


def flower(size):
    """Five petals round a yellow heart, on nothing."""
    rows = []
    half = (size - 1) / 2
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - half, y - half
            d = math.hypot(dx, dy) / (size / 2)
            angle = math.atan2(dy, dx)
            petal = 0.55 + 0.4 * abs(math.cos(2.5 * angle))
            if d < 0.22:
                row.append((250, 210, 60, 255))
            elif d < petal:
                shade = 1 - 0.4 * d
                row.append((clamp(240 * shade), clamp(110 * shade), clamp(170 * shade), 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def coin(size, squeeze):
    """A gold coin seen turned: its width squeezed to a fraction."""
    rows = []
    half = (size - 1) / 2
    r = size / 2 - 1
    for y in range(size):
        row = []
        for x in range(size):
            dx = (x - half) / (r * max(squeeze, 0.08))
            dy = (y - half) / r
            d = math.hypot(dx, dy)
            if d > 1:
                row.append((0, 0, 0, 0))
                continue
            rim = d > 0.8
            light = 0.75 + 0.25 * (-dy)
            base = (200, 150, 30) if rim else (250, 200, 60)
            row.append(tuple(clamp(c * light) for c in base) + (255,))
        rows.append(row)
    return rows


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                        "samples", "images")
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "grass.png": (64, ground(64, (70, 130, 50), 90, 1)),
        "rock.png": (64, ground(64, (120, 115, 110), 110, 2)),
        "sand.png": (64, ground(64, (200, 180, 120), 60, 3)),
        # The water's ripples: a normal map, mostly facing up.
        "water.png": (64, ground(64, (128, 128, 235), 50, 4)),
        # The engine's noise texture (the water moves its ripples by it).
        "noise.png": (64, ground(64, (128, 128, 128), 200, 5)),
        "flower.png": (32, flower(32)),
        "spark.png": (32, radial(32, (255, 255, 255), 1.6)),
        "ball.png": (64, ball(64)),
    }
    for i, squeeze in enumerate((1.0, 0.6, 0.15, 0.6)):
        pictures["coin_%d.png" % i] = (32, coin(32, squeeze))
    for name, (size, pixels) in sorted(pictures.items()):
        write_png(os.path.join(folder, name), size, size, pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
