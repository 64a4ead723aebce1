#!/usr/bin/env python3
"""Draws favicon.ico: a white "K" on an orange-red rounded square, 16 x 16.

One 32-bit picture (BGRA with its transparency mask), written with the
standard library only.  Run it from any folder; it writes favicon.ico beside
itself:  python3 make_favicon.py
"""
import os
import struct

# O orange-red, W white, o half-transparent orange-red (rounded corners),
# . transparent.
PICTURE = [
    "..oOOOOOOOOOOo..",
    ".oOOOOOOOOOOOOo.",
    "oOOOOOOOOOOOOOOo",
    "OOOOWWOOOWWWOOOO",
    "OOOOWWOOWWWOOOOO",
    "OOOOWWOWWWOOOOOO",
    "OOOOWWWWWOOOOOOO",
    "OOOOWWWWOOOOOOOO",
    "OOOOWWWWOOOOOOOO",
    "OOOOWWWWWOOOOOOO",
    "OOOOWWOWWWOOOOOO",
    "OOOOWWOOWWWOOOOO",
    "OOOOWWOOOWWWOOOO",
    "oOOOOOOOOOOOOOOo",
    ".oOOOOOOOOOOOOo.",
    "..oOOOOOOOOOOo..",
]

COLOURS = {  # (red, green, blue, alpha)
    "O": (0xFF, 0x44, 0x07, 0xFF),
    "o": (0xFF, 0x44, 0x07, 0x80),
    "W": (0xFF, 0xFF, 0xFF, 0xFF),
    ".": (0x00, 0x00, 0x00, 0x00),
}

SIZE = 16


def icon_bytes():
    assert len(PICTURE) == SIZE and all(len(row) == SIZE for row in PICTURE)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(PICTURE):  # bitmaps run from the bottom row up
        bits = 0
        for x, key in enumerate(row):
            red, green, blue, alpha = COLOURS[key]
            pixels += bytes((blue, green, red, alpha))
            if alpha == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)  # each mask row padded to 32 bits

    header = struct.pack(
        "<IiiHHIIiiII",
        40,            # size of this header
        SIZE,          # width
        SIZE * 2,      # height: colour picture and mask together
        1,             # planes
        32,            # bits per pixel
        0,             # no compression
        len(pixels) + len(mask),
        0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "favicon.ico")
    with open(target, "wb") as out:
        out.write(icon_bytes())


if __name__ == "__main__":
    main()
