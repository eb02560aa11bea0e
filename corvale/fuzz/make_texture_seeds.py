#!/usr/bin/env python3
"""Writes the seed corpus of the texture asset fuzz program (corvale/fuzz/corpus/
texture): a first byte that picks the file name (its low four bits: the index in
the program's table, 15 for a data URI) and asks for mipmaps (16) or a kind other
than plain (32), then the file. The images are made here, the DDS files by the
DDS seed generator, the JPEG taken from the library's own JPEG seeds."""
import base64
import os

from make_dds_seeds import SEEDS as DDS
from seedwriters import bmp, hdr, png, tga, tga_rle

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "texture")

PNG, UPPER_PNG, JPG, BMP, TGA, HDR, DDS_FILE, GIF, NO_EXTENSION = 0, 1, 2, 4, 5, 6, 7, 8, 10
DATA_URI = 15
MIPMAPS, NOT_PLAIN = 16, 32


def jpeg_seed():
    with open(os.path.join(HERE, "..", "..", "ostrel", "fuzz", "corpus", "jpeg", "444-8x8"), "rb") as f:
        return f.read()


def uri(media_type, data):
    return ("data:%s;base64," % media_type).encode("ascii") + base64.b64encode(data)


SEEDS = {
    "png-rgba-mipmaps": (PNG | MIPMAPS, png(5, 3, 4)),
    "png-rgb-upper": (UPPER_PNG, png(9, 6, 3)),
    "png-grey": (PNG | MIPMAPS, png(4, 4, 1)),
    "png-lut": (PNG | NOT_PLAIN | MIPMAPS, png(8, 8, 3)),
    "jpeg": (JPG | MIPMAPS, jpeg_seed()),
    "bmp": (BMP, bmp(3, 2)),
    "tga": (TGA | MIPMAPS, tga(4, 3)),
    "tga-rle": (TGA, tga_rle(5, 2)),
    "hdr": (HDR, hdr(3, 2)),
    "dds-rgba-mipmaps": (DDS_FILE | MIPMAPS, DDS["rgba8-mips"]),
    "dds-rgb": (DDS_FILE, DDS["rgb24"]),
    "dds-dxt1": (DDS_FILE, DDS["dxt1-mips"]),
    "dds-volume": (DDS_FILE | NOT_PLAIN, DDS["rg8-volume"]),
    "gif-unsupported": (GIF, png(2, 2, 4)),
    "no-extension": (NO_EXTENSION, png(2, 2, 4)),
    "uri-png": (DATA_URI | MIPMAPS, uri("image/png", png(6, 5, 4))),
    "uri-targa": (DATA_URI, uri("image/x-targa", tga(2, 2, 24))),
    "uri-unknown": (DATA_URI, uri("image/x-unknown", b"abc")),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, (choice, data) in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([choice]) + data)
