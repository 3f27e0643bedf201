#!/usr/bin/env python3
"""Draws the program's icon, a page of text turning into a block of code, and writes it as
text2durvanik.ico (one 32 x 32 image, 16 colours, with a transparency mask) and as
text2durvanik.png (the same pixels, for the window).

With --theme OUTDIR NAME it writes the icon theme's set from the same drawing instead:
OUTDIR/scalable/apps/NAME.svg, the pixels as squares, and OUTDIR/SIZExSIZE/apps/NAME.png for
every size in THEME_SIZES, each pixel of the result the average of the drawing's area under it."""

import struct
import sys
import zlib
from pathlib import Path

# The classic 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREEN, NAVY, GREY, YELLOW, WHITE = 0, 2, 4, 8, 11, 15
SIZE = 32
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def draw():
    """Returns SIZE rows of palette indices, None where the icon is transparent."""
    px = [[None] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # The page of plain text, with a folded corner.
    rect(1, 1, 18, 26, BLACK)
    rect(2, 2, 17, 25, WHITE)
    for i in range(4):
        for j in range(i + 1):
            px[1 + j][18 - i] = None if j < i else BLACK
    for y, length in zip(range(5, 24, 3), (12, 9, 13, 11, 8, 12, 6)):
        rect(4, y, 3 + length, y, GREY)

    # The arrow: the text becomes...
    rect(24, 2, 26, 9, GREEN)
    for row, half in enumerate((4, 3, 2, 1, 0)):
        rect(25 - half, 10 + row, 25 + half, 10 + row, GREEN)

    # ...a block of code.
    rect(13, 16, 31, 31, BLACK)
    rect(14, 17, 30, 30, NAVY)
    brace = ["..##", ".#..", ".#..", ".#..", "#...", ".#..", ".#..", ".#..", "..##"]
    for y, line in enumerate(brace):
        for x, c in enumerate(line):
            if c == "#":
                px[19 + y][16 + x] = YELLOW
                px[19 + y][28 - x] = YELLOW
    rect(21, 26, 22, 27, WHITE)
    return px


def ico(px):
    # Rows are stored bottom-up: first the 4-bit colour image, then the 1-bit mask (1 =
    # transparent), each row padded to four bytes.
    colour_rows, mask_rows = b"", b""
    for row in reversed(px):
        nibbles = [0 if c is None else c for c in row]
        colour_rows += bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2))
        bits = "".join("1" if c is None else "0" for c in row)
        mask_rows += int(bits, 2).to_bytes(SIZE // 8, "big")
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(colour_rows) + len(mask_rows), 0, 0, 16, 0)
    image = header + palette + colour_rows + mask_rows
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


def rgba(px):
    """The drawing as rows of (red, green, blue, alpha)."""
    return [[PALETTE[c] + (255,) if c is not None else (0, 0, 0, 0) for c in row] for row in px]


def scaled(pixels, size):
    """The pixels at size x size: each result pixel averages the drawing's area under it, its
    colours weighted by their opacity, so that edges blend instead of jumping."""
    ratio = SIZE / size

    def spans(i):
        # The drawing's columns (or rows) under result pixel i, with the part of each covered.
        lo, hi = i * ratio, (i + 1) * ratio
        return [(k, min(hi, k + 1) - max(lo, k)) for k in range(int(lo), min(SIZE, int(-(-hi // 1))))
                if min(hi, k + 1) > max(lo, k)]

    result = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy, wy in spans(y):
                for sx, wx in spans(x):
                    r, g, b, a = pixels[sy][sx]
                    w = wx * wy * a
                    total[0] += r * w
                    total[1] += g * w
                    total[2] += b * w
                    total[3] += w
            alpha = total[3] / (ratio * ratio)
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / total[3]) for c in total[:3]) + (round(alpha),))
        result.append(row)
    return result


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg(px):
    """The drawing as squares, one a run of pixels of one colour in a row."""
    squares = []
    for y, row in enumerate(px):
        x = 0
        while x < SIZE:
            c = row[x]
            run = 1
            while x + run < SIZE and row[x + run] == c:
                run += 1
            if c is not None:
                colour = "#%02x%02x%02x" % PALETTE[c]
                squares.append(f'<rect x="{x}" y="{y}" width="{run}" height="1" fill="{colour}"/>')
            x += run
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}" shape-rendering="crispEdges">\n'
            + "\n".join(squares) + "\n</svg>\n")


def main():
    px = draw()
    if len(sys.argv) == 4 and sys.argv[1] == "--theme":
        out, name = Path(sys.argv[2]), sys.argv[3]
        (out / "scalable" / "apps").mkdir(parents=True, exist_ok=True)
        (out / "scalable" / "apps" / f"{name}.svg").write_text(svg(px))
        for size in THEME_SIZES:
            folder = out / f"{size}x{size}" / "apps"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / f"{name}.png").write_bytes(png(scaled(rgba(px), size)))
        return
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    (out / "text2durvanik.ico").write_bytes(ico(px))
    (out / "text2durvanik.png").write_bytes(png(rgba(px)))


if __name__ == "__main__":
    main()
