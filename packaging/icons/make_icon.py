#!/usr/bin/env python3
"""Writes the program's icon from one drawing, that of the Qt front end's tw17.svg (a blue
module with a light top bar and its four terminals, a white thermometer with its red bulb and a
green light): tw17.ico for both .exe files (16 to 256 pixels, 32-bit with alpha, the 256 one as
PNG as Explorer expects) and hicolor/NxN/apps/tw17.png for the Linux desktop. Run it again in
this folder after changing the drawing; what it writes is kept in the repository."""
import os
import struct
import sys
import zlib

ICO_SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
PNG_SIZES = [16, 24, 32, 48, 64, 128, 256]


def inside_round_rect(x, y, left, top, w, h, r):
    if not (left <= x <= left + w and top <= y <= top + h):
        return False
    cx = min(max(x, left + r), left + w - r)
    cy = min(max(y, top + r), top + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """RGBA of the 64-unit drawing at (x, y), or None outside it."""
    if (x - 32) ** 2 + (y - 48) ** 2 <= 36:
        return (229, 57, 53, 255)
    if (x - 32) ** 2 + (y - 48) ** 2 <= 49:
        return (255, 255, 255, 255)
    if (x - 47) ** 2 + (y - 50) ** 2 <= 9:
        return (124, 252, 0, 255)
    for cx in (18, 26, 38, 46):
        if (x - cx) ** 2 + (y - 14) ** 2 <= 4:
            return (42, 42, 42, 255)
    if 30.5 <= x <= 33.5 and 30 <= y <= 46:
        return (229, 57, 53, 255)
    if inside_round_rect(x, y, 28, 22, 8, 24, 4):
        return (255, 255, 255, 255)
    if inside_round_rect(x, y, 12, 10, 40, 8, 2):
        return (216, 228, 245, 255)
    if inside_round_rect(x, y, 6, 4, 52, 56, 6):
        if not inside_round_rect(x, y, 7, 5, 50, 54, 5):
            return (14, 35, 68, 255)
        t = (x + y) / 128.0
        return (int(0x3a + (0x1c - 0x3a) * t), int(0x7b + (0x3f - 0x7b) * t),
                int(0xd5 + (0x7a - 0xd5) * t), 255)
    return None


def image(size, samples=4):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 64.0 / size
                    y = (py + (sy + 0.5) / samples) * 64.0 / size
                    c = colour_at(x, y)
                    if c:
                        for i in range(3):
                            acc[i] += c[i]
                        acc[3] += 255
            n = samples * samples
            covered = acc[3] // 255
            if covered:
                row.append((acc[0] // covered, acc[1] // covered, acc[2] // covered, acc[3] // n))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size):
    pixels = image(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(data) + bytes(mask)


def png(size):
    raw = bytearray()
    for row in image(size):
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main(folder):
    pngs = {s: png(s) for s in PNG_SIZES}
    images = [pngs[s] if s >= 256 else dib(s) for s in ICO_SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(ICO_SIZES)))
    offset = 6 + 16 * len(ICO_SIZES)
    for s, img in zip(ICO_SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    with open(os.path.join(folder, "tw17.ico"), "wb") as f:
        f.write(out)
    for s, data in pngs.items():
        path = os.path.join(folder, "hicolor", "%dx%d" % (s, s), "apps", "tw17.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
