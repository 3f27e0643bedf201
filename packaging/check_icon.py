#!/usr/bin/env python3
"""Checks that an .ico file holds exactly one image of 32 x 32 pixels in 16 colours (4 bits per
pixel) with its transparency mask, as the executable's icon resource must."""

import struct
import sys


def check(data):
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind, count) != (0, 1, 1):
        return f"expected one icon image, found type {kind} with {count} images"
    width, height, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    if (width, height, colours, bits) != (32, 32, 16, 4):
        return f"directory says {width}x{height}, {colours} colours, {bits} bits per pixel"
    if offset + size != len(data):
        return "image data does not fill the file"
    (header_size, bmp_width, bmp_height, bmp_planes, bmp_bits, compression, _, _, _,
     used_colours, _) = struct.unpack_from("<IiiHHIIiiII", data, offset)
    if (header_size, bmp_width, bmp_height, bmp_planes, bmp_bits, compression) != (
            40, 32, 64, 1, 4, 0):
        return "bitmap is not an uncompressed 32 x 32, 4-bit image with a mask"
    palette = 4 * (used_colours or 16)
    colour_bytes = 32 * 32 // 2
    mask_bytes = 32 * 4  # 1 bit a pixel, rows padded to 4 bytes
    if size != header_size + palette + colour_bytes + mask_bytes:
        return f"image is {size} bytes, not a colour image plus a transparency mask"
    mask = data[offset + header_size + palette + colour_bytes:offset + size]
    if not any(mask):
        return "the mask makes no pixel transparent"
    return None


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        problem = check(f.read())
    if problem:
        print(f"{path}: {problem}")
        return 1
    print(f"{path}: one 32 x 32 image, 16 colours, with a transparency mask")
    return 0


if __name__ == "__main__":
    sys.exit(main())
