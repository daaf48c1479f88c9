#!/usr/bin/env python3
"""Compares the pictures of the Windows build (rendered under wine) with the
Linux build's, name by name: both drive the same Mesa, so a difference points
at the Windows binaries themselves (type sizes, struct layouts, the C runtime).

usage: compare_pictures.py LINUX_DIR WINDOWS_DIR NAME.png...
"""
import struct
import sys
import zlib

# The two C runtimes' maths (exp, sin, pow) may differ in the last bit, which
# moves a channel by a step or two; a real fault moves far more pixels.
CHANNEL_SLACK = 2
MAX_OFF_FRACTION = 0.01


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: only 8-bit RGB(A), non-interlaced")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(a_path, b_path):
    with open(a_path, "rb") as fa, open(b_path, "rb") as fb:
        if fa.read() == fb.read():
            return None
    wa, ha, ca, a = read_png(a_path)
    wb, hb, cb, b = read_png(b_path)
    if (wa, ha, ca) != (wb, hb, cb):
        return f"size {wa}x{ha}x{ca} against {wb}x{hb}x{cb}"
    off = 0
    worst = 0
    for row_a, row_b in zip(a, b):
        if row_a == row_b:
            continue
        for x in range(0, len(row_a), ca):
            d = max(abs(row_a[x + c] - row_b[x + c]) for c in range(ca))
            worst = max(worst, d)
            if d > CHANNEL_SLACK:
                off += 1
    fraction = off / (wa * ha)
    if fraction > MAX_OFF_FRACTION:
        return f"{fraction:.2%} of the pixels differ by more than {CHANNEL_SLACK} (largest {worst})"
    return None


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    linux_dir, windows_dir, names = argv[1], argv[2], argv[3:]
    failures = 0
    for name in names:
        problem = compare(f"{linux_dir}/{name}", f"{windows_dir}/{name}")
        if problem:
            failures += 1
            print(f"compare_pictures: {name}: {problem}", file=sys.stderr)
    print(f"compare_pictures: {len(names) - failures} of {len(names)} pictures match the Linux build")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
