#!/usr/bin/env python3
"""Writes the seed corpus of the texture asset fuzz program (corvale/fuzz/corpus/
texture): a first byte that picks the file name (its low four bits: the index in
the program's table, 15 for a data URI), asks for mipmaps (16) or a kind other
than plain (32), takes the SDL2_image road (64) and keeps the CPU data (128); a
second byte with the surface conversion (the low two bits: 0 keep, 1 RGB24,
else RGBA32) and DXT compression (4); then the file. The images are made here, the DDS
files by the DDS seed generator, the JPEG taken from the library's own JPEG
seeds. The "over-limits" files ask for more pixels than the program's limits
allow, in a few bytes: a whole blank PNG, and headers of the other formats whose
size the SDL2_image road reads before decoding."""
import base64
import os
import struct
import zlib

from make_dds_seeds import SEEDS as DDS
from seedwriters import bmp, hdr, png, tga, tga_rle

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "texture")

PNG, UPPER_PNG, JPG, BMP, TGA, HDR, DDS_FILE, GIF, NO_EXTENSION = 0, 1, 2, 4, 5, 6, 7, 8, 10
DATA_URI = 15
MIPMAPS, NOT_PLAIN, SDL_IMAGE, PERSISTENT = 16, 32, 64, 128
RGB24, RGBA32, DXT = 1, 2, 4


def jpeg_seed():
    with open(os.path.join(HERE, "..", "..", "ostrel", "fuzz", "corpus", "jpeg", "444-8x8"), "rb") as f:
        return f.read()


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def blank_png(width, height):
    """A whole RGBA PNG of transparent black: many pixels in few bytes."""
    raw = (b"\0" + bytes(width * 4)) * height
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def gif(screen, image, data=b"\x02\x02\x44\x01\x00"):
    """A GIF of one image with a global table of 2 colours; the image data given
    (by default the LZW codes of one pixel)."""
    return (b"GIF89a" + struct.pack("<HHBBB", screen, screen, 0x80, 0, 0) + b"\xff\xff\xff\0\0\0" +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, image, image, 0) + data + b"\x3b")


def lzw(pixels, minimum, clear_at=4096, clear_first=True):
    """The LZW codes of the pixels as a GIF encoder writes them: a table of 4096
    entries at most, a clear code whenever it reaches clear_at entries (at 4096
    never: the full table keeps its 12-bit codes), an end code last."""
    clear = 1 << minimum
    codes = [clear] if clear_first else []
    table, following, prefix = {}, clear + 2, None
    for pixel in pixels:
        if prefix is None:
            prefix = pixel
        elif (prefix, pixel) in table:
            prefix = table[(prefix, pixel)]
        else:
            codes.append(prefix)
            if following < 4096:
                table[(prefix, pixel)] = following
                following += 1
            if clear_at <= following < 4096:
                codes.append(clear)
                table, following = {}, clear + 2
            prefix = pixel
    return codes + ([prefix] if prefix is not None else []) + [clear + 1]


def lzw_data(codes, minimum, block=255):
    """The codes packed as wide as a decoder reads each (wider by one whenever the
    table that grows with each code after the first reaches a power of two), in
    sub-blocks of block bytes at most, after the minimum code size."""
    clear = 1 << minimum
    size, following, follows, bits, count, data = minimum + 1, clear + 2, False, 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += size
        while count >= 8:
            data.append(bits & 255)
            bits >>= 8
            count -= 8
        if code == clear:
            size, following, follows = minimum + 1, clear + 2, False
            continue
        if follows and following < 4096:
            following += 1
            if following == 1 << size and size < 12:
                size += 1
        follows = True
    if count:
        data.append(bits)
    blocks = b"".join(bytes([len(data[i:i + block])]) + data[i:i + block] for i in range(0, len(data), block))
    return bytes([minimum]) + blocks + b"\0"


def noise(count, colours, seed=7):
    state, out = seed, []
    for _ in range(count):
        state = state * 48271 % 2147483647
        out.append(state % colours)
    return out


def gif_lzw(width, height, codes, minimum, block=255, flags=0):
    """A GIF of one image of the given codes, its screen as large."""
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\xff\xff\xff\0\0\0" +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, flags) + lzw_data(codes, minimum, block) + b"\x3b")


def jpeg_header(width, height):
    """A JFIF header and a baseline frame header, no tables or scan."""
    return (b"\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0\xff\xc0\0\x11\x08" +
            struct.pack(">HH", height, width) + b"\x03\x01\x22\0\x02\x11\x01\x03\x11\x01")


def over_limits_jpeg(size):
    """The library's JPEG seed with a size² frame, its scan cut short (libjpeg fills
    in the rest)."""
    jpeg = bytearray(jpeg_seed())
    at = 2
    while jpeg[at + 1] != 0xDA:
        if jpeg[at + 1] == 0xC0:
            jpeg[at + 5:at + 9] = struct.pack(">HH", size, size)
        at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
    return bytes(jpeg[:at + 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0] + 8]) + b"\xff\xd9"


def hidden_size_jpeg(size):
    """That JPEG after FF 00 and two bytes that, read as a marker and its length,
    lead past it to a 1×1 frame header. libjpeg skips FF 00 and decodes the size²
    frame; SDL2_image's own JPEG check reads the bytes as a segment."""
    jpeg = over_limits_jpeg(size)
    return (b"\xff\xd8\xff\x00" + struct.pack(">H", len(jpeg)) + jpeg[2:] +
            b"\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00\xff\xd9")


def passed_over_by_sdl_check(data):
    """FF 00 and a length that SDL2_image's own JPEG check takes for a segment
    around the data, which libjpeg skips to read the data."""
    return b"\xff\x00" + struct.pack(">H", 2 + len(data)) + data


def with_short_segments(jpeg):
    """The JPEG with APP1 of length 0 and a comment of length 1 before its frame
    header, and an APP1 of length 1 and a comment holding a 1×1 frame header: libjpeg
    reads on right after each length field."""
    at = 2
    while jpeg[at + 1] != 0xC0:
        at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
    short = (b"\xff\xe1\x00\x00\xff\xfe\x00\x01\xff\xe1\x00\x01\xff\xfe\x00\x0f" +
             b"\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00")
    return jpeg[:at] + passed_over_by_sdl_check(short) + jpeg[at:]


def bmp_header(width, height):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) + info


def uri(media_type, data):
    return ("data:%s;base64," % media_type).encode("ascii") + base64.b64encode(data)


OVER = 1 << 12  # beyond the program's 2048 × 2048 and 1 M pixels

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
    "sdl-png-rgb-dxt": (PNG | SDL_IMAGE | MIPMAPS, png(9, 6, 3), DXT),
    "sdl-png-rgba-persistent": (PNG | SDL_IMAGE | PERSISTENT, png(5, 3, 4), DXT),
    "sdl-png-grey-rgb24": (PNG | SDL_IMAGE | PERSISTENT, png(4, 4, 1), RGB24),
    "sdl-jpeg": (JPG | SDL_IMAGE | PERSISTENT, jpeg_seed(), RGBA32 | DXT),
    "sdl-jpeg-short-segments": (JPG | SDL_IMAGE, with_short_segments(jpeg_seed())),
    "sdl-bmp": (BMP | SDL_IMAGE, bmp(3, 2)),
    "sdl-gif": (GIF | SDL_IMAGE | PERSISTENT, gif(1, 1)),
    "sdl-gif-code-size-0": (GIF | SDL_IMAGE, gif(1, 1, b"\x00\x02\x44\x01\x00")),
    # LZW code streams an encoder writes: a table that fills up and keeps its 12-bit
    # codes, clear codes, interlaced rows; and streams that SDL2_image misreads, which
    # the engine refuses: a code beyond the next table entry, an end or a clear code
    # where a pixel value is due, a 9-bit code past a sub-block of one byte.
    "sdl-gif-lzw-full-table": (GIF | SDL_IMAGE, gif_lzw(72, 64, lzw(noise(72 * 64, 256), 8), 8)),
    "sdl-gif-lzw-clears-interlaced": (GIF | SDL_IMAGE | PERSISTENT,
                                      gif_lzw(40, 24, lzw(noise(40 * 24, 4), 2, clear_at=40), 2, flags=0x40), RGB24),
    "sdl-gif-lzw-no-first-clear": (GIF | SDL_IMAGE, gif_lzw(12, 12, lzw(noise(144, 8), 3, clear_first=False), 3)),
    "sdl-gif-lzw-2-bits": (GIF | SDL_IMAGE, gif_lzw(16, 16, lzw(noise(256, 4), 2), 2)),
    "sdl-gif-lzw-8-bits": (GIF | SDL_IMAGE, gif_lzw(16, 16, lzw(noise(256, 256), 8, clear_at=300), 8)),
    "sdl-gif-lzw-beyond-table": (GIF | SDL_IMAGE, gif_lzw(16, 16, [4, 0, 0, 0, 12, 0, 0, 9, 0, 12, 5], 2)),
    "sdl-gif-lzw-end-for-pixel": (GIF | SDL_IMAGE, gif_lzw(16, 16, [4, 5, 4, 0, 0, 0, 12, 0, 0, 9, 0, 12, 5], 2)),
    "sdl-gif-lzw-clear-for-pixel": (GIF | SDL_IMAGE,
                                    gif_lzw(16, 16, [4, 0, 4, 4, 0, 3, 3, 3, 3, 7, 4, 4, 4, 1, 3, 5], 2)),
    "sdl-gif-lzw-one-byte-blocks": (GIF | SDL_IMAGE, gif_lzw(24, 16, lzw(noise(24 * 16, 256), 8), 8, block=1)),
    "sdl-uri-gif": (DATA_URI | SDL_IMAGE, uri("image/gif", gif_lzw(20, 20, lzw(noise(400, 16), 4, clear_at=100), 4))),
    "sdl-tga": (TGA | SDL_IMAGE, tga(4, 3)),
    "sdl-uri-png": (DATA_URI | SDL_IMAGE | PERSISTENT, uri("image/png", png(6, 5, 4)), DXT),
    "persistent-png-dxt": (PNG | PERSISTENT | MIPMAPS, png(8, 4, 4), DXT),
    "over-limits-png": (PNG | SDL_IMAGE, blank_png(1024, 1025)),
    "over-limits-png-library": (PNG, blank_png(1024, 1025)),
    "over-limits-jpeg": (JPG | SDL_IMAGE, jpeg_header(OVER, OVER)),
    "over-limits-jpeg-hidden": (JPG | SDL_IMAGE, hidden_size_jpeg(OVER)),
    "over-limits-jpeg-short-segments": (JPG | SDL_IMAGE, with_short_segments(over_limits_jpeg(OVER))),
    "over-limits-bmp": (BMP | SDL_IMAGE, bmp_header(OVER, -OVER)),
    "over-limits-gif": (GIF | SDL_IMAGE, gif(16, OVER, b"\x08")),
    "over-limits-tga": (TGA | SDL_IMAGE, struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, OVER, OVER, 32, 0x28)),
    "over-limits-qoi": (PNG | SDL_IMAGE, b"qoif" + struct.pack(">IIBB", OVER, OVER, 4, 0)),
    "over-limits-pnm": (PNG | SDL_IMAGE, b"P6\n%d %d\n255\n" % (OVER, OVER)),
    "over-limits-pnm-odd-end": (PNG | SDL_IMAGE, b"P6\n%d\x05%d\n255\n" % (OVER, OVER)),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, (choice, data, *options) in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([choice, options[0] if options else 0]) + data)
