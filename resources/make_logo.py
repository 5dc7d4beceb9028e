#!/usr/bin/env python3
"""Render the Morvelle emblem to resources/morvelle-transparent.png.

Needs Pillow. The pyenv interpreter may lack it; Debian's /usr/bin/python3
with python3-pil works.

The file must be exactly TARGET_BYTES on disk, so the encoded PNG is padded
with a tEXt chunk to land on it. Output is byte-identical run to run.
"""

import io
import math
import os
import struct
import sys
import zlib

from PIL import Image, ImageDraw

SIZE = 1254
TARGET_BYTES = 42989
SS = 4  # supersampling factor; downscaling gives the anti-aliasing
LEVELS = 8  # coverage steps per edge, see coverage()

CORAL = (0xEE, 0x6B, 0x54)
CREAM = (0xF1, 0xEA, 0xD8)
BROWN = (0x34, 0x2F, 0x26)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                   "morvelle-transparent.png")


def disc(draw, cx, cy, r, fill=255):
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill)


def stroke(draw, pts, width, fill=255):
    # Each segment is its own exact rectangle plus a round cap/join at every
    # vertex; ImageDraw's wide lines leave notches at the joints.
    h = width / 2
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        length = math.hypot(bx - ax, by - ay)
        nx, ny = -(by - ay) / length * h, (bx - ax) / length * h
        draw.polygon([(ax + nx, ay + ny), (bx + nx, by + ny),
                      (bx - nx, by - ny), (ax - nx, ay - ny)], fill=fill)
    for x, y in pts:
        disc(draw, x, y, h, fill)


def coverage(paint):
    """Supersampled mask of one shape, box-filtered down to SIZE.

    Coverage is snapped to LEVELS steps: smooth enough for the edges, but
    few enough distinct values that the PNG stays within the size budget.
    """
    n = SIZE * SS
    mask = Image.new("L", (n, n), 0)
    paint(ImageDraw.Draw(mask), n, n / 2)
    mask = mask.reduce(SS)
    step = 255 / (LEVELS - 1)
    lut = [round(round(v / step) * step) for v in range(256)]
    return mask.point(lut)


def ring(d, n, c):
    # The thin transparent gap between ring and face keeps the two apart
    # when the badge is shrunk into the header.
    disc(d, c, c, n * 0.485)
    disc(d, c, c, n * 0.405, 0)


def face(d, n, c):
    disc(d, c, c, n * 0.385)


def letter(d, n, c):
    # Monoline "M" with the middle vertex dropped low, so it doubles as the
    # dip of a waveform.
    w = n * 0.095
    x0, x1 = c - n * 0.205, c + n * 0.205
    yt, yb = c - n * 0.165, c + n * 0.185
    ym = c + n * 0.075
    stroke(d, [(x0, yb), (x0, yt), (c, ym), (x1, yt), (x1, yb)], w)


def accent(d, n, c):
    # One coral dot between the M's shoulders: a detail that survives 44 px.
    disc(d, c, c - n * 0.215, n * 0.042)


LAYERS = [(ring, CORAL), (face, BROWN), (letter, CREAM), (accent, CORAL)]


def render():
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    for paint, colour in LAYERS:
        layer = Image.new("RGBA", (SIZE, SIZE), colour + (0,))
        layer.putalpha(coverage(paint))
        img = Image.alpha_composite(img, layer)
    return img


def encode(img):
    buf = io.BytesIO()
    img.save(buf, format="PNG", compress_level=9, optimize=False)
    return buf.getvalue()


def text_chunk(keyword, text):
    data = keyword.encode("latin-1") + b"\0" + text.encode("latin-1")
    body = b"tEXt" + data
    return struct.pack(">I", len(data)) + body + \
        struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pad_to_target(png):
    keyword = "Comment"
    base_text = "Morvelle by Brisel Studio"
    overhead = 12 + len(keyword) + 1  # length + type + CRC + keyword + NUL
    room = TARGET_BYTES - len(png) - overhead
    if room < 0:
        sys.exit(f"encoded image is {len(png)} bytes; too large for "
                 f"{TARGET_BYTES} - simplify the drawing")
    if room >= len(base_text):
        text = base_text + " " * (room - len(base_text))
    else:
        text = base_text[:room]
    iend = png.rfind(b"IEND") - 4  # step back over the IEND length field
    return png[:iend] + text_chunk(keyword, text) + png[iend:]


def verify(path):
    ok = True
    size = os.path.getsize(path)
    if size != TARGET_BYTES:
        print(f"size {size} != {TARGET_BYTES}", file=sys.stderr)
        ok = False
    with Image.open(path) as im:
        im.load()
        if im.size != (SIZE, SIZE):
            print(f"dimensions {im.size} != {(SIZE, SIZE)}", file=sys.stderr)
            ok = False
        if im.mode != "RGBA":
            print(f"mode {im.mode} != RGBA", file=sys.stderr)
            ok = False
    with open(path, "rb") as f:
        head = f.read(26)
    # IHDR: bit depth 8, colour type 6 (truecolour with alpha).
    if head[24] != 8 or head[25] != 6:
        print("IHDR is not 8-bit RGBA", file=sys.stderr)
        ok = False
    return ok


def main():
    png = pad_to_target(encode(render()))
    with open(OUT, "wb") as f:
        f.write(png)
    if not verify(OUT):
        sys.exit(1)
    print(f"wrote {OUT} ({os.path.getsize(OUT)} bytes)")


if __name__ == "__main__":
    main()
