#!/usr/bin/env python3
"""Writes the generated seeds of the PNG fuzz program (ostrel/fuzz/corpus/png); the
other seeds there are kept as they are.

frame-restarts.png: an RGBA header, one row of image data in a zlib stream that
is flushed but never ended, then frame controls for the whole image, each followed
by that row again. Every frame control restarts the frame, and no frame ever
completes."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "png")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def frame_restarts(size, restarts):
    compressor = zlib.compressobj(9)
    pixels = bytes(i * 7 & 0xFF for i in range(size * 4))
    row = compressor.compress(b"\0" + pixels) + compressor.flush(zlib.Z_SYNC_FLUSH)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", row)
    for k in range(restarts):
        control = struct.pack(">IIIIIHHBB", k, size, size, 0, 0, 1, 10, 0, 0)
        out += chunk(b"fcTL", control) + chunk(b"IDAT", row)
    return out + chunk(b"IEND", b"")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "frame-restarts.png"), "wb") as f:
        f.write(frame_restarts(16, 3))
