#!/usr/bin/env python3
"""Draws Kelvadra's icon and writes the bundle icons and the 16 x 16 window
icon into icons/. Run by hand when the picture changes; the outputs are
committed. Needs ImageMagick's `convert` for PNG and ICO."""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "icons")


def lerp(a, b, t):
    return a + (b - a) * t


def inside(x, y, opaque_corners):
    """Coverage of the picture at (x, y) in unit coordinates: (r, g, b, a)."""
    # Background: a rounded square with a diagonal gradient.
    r = 0.0 if opaque_corners else 0.2
    dx = max(abs(x - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0.0)
    if math.hypot(dx, dy) > r:
        return (0, 0, 0, 0)
    t = (x + y) / 2
    colour = (lerp(47, 22, t), lerp(107, 184, t), lerp(255, 166, t))
    white = (255, 255, 255)
    # Sun.
    if math.hypot(x - 0.68, y - 0.32) < 0.1:
        return (*white, 255)
    # Mountains: two triangles on a common base line.
    base = 0.76
    for peak_x, peak_y, half in ((0.40, 0.38, 0.26), (0.66, 0.52, 0.18)):
        if peak_y <= y <= base and abs(x - peak_x) <= half * (y - peak_y) / (base - peak_y):
            return (*white, 255)
    return (*colour, 255)


def render(size, opaque_corners=False, samples=4):
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = inside((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size, opaque_corners)
                    alpha = c[3] / 255
                    acc[0] += c[0] * alpha
                    acc[1] += c[1] * alpha
                    acc[2] += c[2] * alpha
                    acc[3] += alpha
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                pixels += bytes(round(acc[i] / acc[3]) for i in range(3)) + bytes([round(a * 255)])
            else:
                pixels += bytes(4)
    return bytes(pixels)


def write_png(size, path):
    with tempfile.NamedTemporaryFile(suffix=".rgba") as raw:
        raw.write(render(size))
        raw.flush()
        subprocess.run(["convert", "-size", f"{size}x{size}", "-depth", "8", f"rgba:{raw.name}",
                        "-strip", f"PNG32:{path}"], check=True)


def main():
    os.makedirs(ICONS, exist_ok=True)
    out = lambda name: os.path.join(ICONS, name)
    write_png(32, out("32x32.png"))
    write_png(128, out("128x128.png"))
    write_png(256, out("128x128@2x.png"))
    with tempfile.TemporaryDirectory() as tmp:
        sizes = [16, 32, 48, 256]
        for s in sizes:
            write_png(s, os.path.join(tmp, f"{s}.png"))
        subprocess.run(["convert", *[os.path.join(tmp, f"{s}.png") for s in sizes], out("icon.ico")], check=True)
        # ICNS: a header and one PNG entry per size ("ic07" 128, "ic08" 256, "ic09" 512).
        entries = b""
        for kind, s in ((b"ic07", 128), (b"ic08", 256), (b"ic09", 512)):
            path = os.path.join(tmp, f"icns-{s}.png")
            write_png(s, path)
            data = open(path, "rb").read()
            entries += kind + struct.pack(">I", len(data) + 8) + data
        with open(out("icon.icns"), "wb") as f:
            f.write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
    # The window icon: 16 x 16 RGBA, every pixel opaque.
    with open(out("window-icon-16x16.rgba"), "wb") as f:
        f.write(render(16, opaque_corners=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
