#!/usr/bin/env python3
"""Draws the program icon (a page of lines in a blue frame) at 32, 16 and
48 pixels and writes it as a Windows .ico: 32-bit pictures with alpha, and
an AND mask that makes everything outside the frame transparent.

    python3 scripts/make-icon.py app/mkldgdet.ico
"""
import struct
import sys

BLUE = (0x1F, 0x4E, 0x8C, 0xFF)   # R, G, B, A
WHITE = (0xFF, 0xFF, 0xFF, 0xFF)
CLEAR = (0, 0, 0, 0)

# The picture on a 32-unit grid: (left, top, right, bottom, colour), each
# painted over the ones before it.
SHAPES = [
    (4, 3, 28, 29, BLUE),     # frame
    (7, 6, 25, 26, WHITE),    # page
    (9, 9, 23, 11, BLUE),     # lines of text
    (9, 13, 23, 15, BLUE),
    (9, 17, 23, 19, BLUE),
    (9, 21, 19, 23, BLUE),
]


def picture(size):
    """Rows top to bottom of (r, g, b, a) pixels."""
    scale = size / 32
    rows = [[CLEAR] * size for _ in range(size)]
    for left, top, right, bottom, colour in SHAPES:
        x0, x1 = round(left * scale), max(round(right * scale), round(left * scale) + 1)
        y0, y1 = round(top * scale), max(round(bottom * scale), round(top * scale) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                rows[y][x] = colour
    return rows


def icon_image(size):
    """One image of the .ico: a BITMAPINFOHEADER, the colour bitmap and the
    AND mask (1 = transparent), both bottom-up."""
    rows = picture(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def main():
    sizes = (32, 16, 48)
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
