#!/usr/bin/env python3
"""Wraps a PNG picture of at most 256 x 256 pixels in an icon file (one image, stored as
PNG, as icon files allow for their large sizes): png_to_ico.py IN.png OUT.ico"""
import os
import struct
import sys


def main() -> int:
    src, dst = sys.argv[1], sys.argv[2]
    with open(src, "rb") as f:
        png = f.read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        print(f"png_to_ico.py: {src} is not a PNG picture", file=sys.stderr)
        return 1
    width, height = struct.unpack(">II", png[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        print(f"png_to_ico.py: {src} is {width} x {height}, more than 256 x 256", file=sys.stderr)
        return 1
    header = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 (icon), one image
    # width and height (0 stands for 256), no palette, reserved, 1 plane, 32 bits, size, offset
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(dst + ".part", "wb") as f:
        f.write(header + entry + png)
    os.replace(dst + ".part", dst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
