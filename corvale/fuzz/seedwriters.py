"""Small image writers for the seed generators of the fuzz programs: PNG, TGA,
BMP and Radiance HDR files made from their fields, with a fixed pixel pattern."""
import struct
import zlib


def pattern(n):
    return bytes(i * 7 & 0xFF for i in range(n))


def png(width, height, channels=4, depth=8):
    """A PNG of 8 or 16 bits per sample: grey (1), grey and alpha (2), RGB (3) or RGBA (4)."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    row = width * channels * depth // 8
    pixels = pattern(row * height)
    raw = b"".join(b"\0" + pixels[y * row:(y + 1) * row] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def tga(width, height, bits=32):
    """An uncompressed true-colour TGA, top row first."""
    descriptor = 0x20 | (8 if bits == 32 else 0)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, bits, descriptor)
    return header + pattern(width * height * bits // 8)


def tga_rle(width, height):
    """A run-length TGA of 24 bits: one run packet per row."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    return header + b"".join(bytes([0x80 | (width - 1), 10 * y, 20, 30]) for y in range(height))


def bmp(width, height):
    """A 24-bit bottom-up BMP, rows padded to 4 bytes."""
    stride = (width * 3 + 3) & ~3
    pixels = pattern(stride * height)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def hdr(width, height):
    """A flat (not run-length) Radiance HDR file of RGBE pixels."""
    text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (height, width)
    return text.encode("ascii") + bytes(v for i in range(width * height) for v in (i * 9 & 0xFF, 64, 32, 128))
