#!/usr/bin/env python3
"""Writes the seed corpus of the DDS fuzz program (corvale/fuzz/corpus/dds): small
files of each kind the reader knows, made here from their header fields."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "dds")


def fourcc(code):
    return struct.unpack("<I", code.encode("ascii"))[0]


def dds(width, height, payload, *, depth=0, mips=0, pixel_flags=0x4, code=0, bits=0, caps2=0, dx10=None):
    flags = 0x1007 | (0x20000 if mips else 0)
    header = struct.pack("<7I", 124, flags, height, width, 0, depth, mips) + bytes(44)
    header += struct.pack("<8I", 32, pixel_flags, fourcc("DX10") if dx10 is not None else code, bits,
                          0xFF, 0xFF00, 0xFF0000, 0xFF000000)
    header += struct.pack("<5I", 0x1000, caps2, 0, 0, 0)
    if dx10 is not None:
        header += struct.pack("<5I", dx10, 3, 0, 1, 0)
    return b"DDS " + header + payload


def pattern(n):
    return bytes(i * 7 & 0xFF for i in range(n))


SEEDS = {
    "dxt1-mips": dds(8, 8, pattern(32 + 8 + 8 + 8), mips=4, code=fourcc("DXT1")),
    "dxt5": dds(4, 4, pattern(16), code=fourcc("DXT5")),
    "bc4-dx10": dds(4, 8, pattern(16), dx10=80),
    "bptc-dx10": dds(4, 4, pattern(16), dx10=98),
    "rgba8-mips": dds(4, 2, pattern(32 + 8 + 4), mips=3, pixel_flags=0x40, bits=32),
    "rgb24": dds(3, 3, pattern(27), pixel_flags=0x40, bits=24),
    "r8-cube": dds(2, 2, pattern(24), pixel_flags=0x40, bits=8, caps2=0x200 | 0xFC00),
    "rg8-volume": dds(2, 2, pattern(16), depth=2, pixel_flags=0x40, bits=16, caps2=0x200000),
    "rgba16f": dds(2, 2, pattern(32), code=113),
    "truncated": dds(16, 16, pattern(10), code=fourcc("DXT1")),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
