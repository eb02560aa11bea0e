#!/usr/bin/env python3
"""Writes the seed corpus of the font fuzz program (corvale/fuzz/corpus/font):
minimal TrueType fonts whose glyphs are rectangles (the tables FreeType needs and
no hinting program), hostile ones among them (a glyph far wider than any glyph
texture, squares hundreds of times the size the font is drawn at, a glyph whose
outline FreeType refuses), and a BDF bitmap font (one bit per pixel), made here."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "font")


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def truetype(rectangles, first_code, units_per_em):
    """Glyph 0 is empty; glyph i + 1 is rectangle i (x0, y0, x1, y1 in font units,
    None for an empty glyph, "unreadable" for an outline whose contour ends before
    its first point, which FreeType refuses), the glyph of code point first_code + i."""
    glyf, loca = b"", [0, 0]
    for r in rectangles:
        if r == "unreadable":
            glyf += pad4(struct.pack(">h4hHH", 1, 0, 0, 8, 8, 0xFFFF, 0))
        elif r is not None:
            x0, y0, x1, y1 = r
            xs, ys = [x0, x1, x1, x0], [y0, y0, y1, y1]
            deltas = lambda c: [b - a for a, b in zip([0] + c[:-1], c)]
            glyf += pad4(struct.pack(">h4hHH4B4h4h", 1, x0, y0, x1, y1, 3, 0, 1, 1, 1, 1,
                                     *deltas(xs), *deltas(ys)))
        loca.append(len(glyf))
    count = len(rectangles) + 1
    last = first_code + len(rectangles) - 1
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + struct.pack(
        ">7H2HH2H2H2H", 4, 32, 0, 4, 4, 1, 0, last, 0xFFFF, 0, first_code, 0xFFFF,
        (1 - first_code) & 0xFFFF, 1, 0, 0)
    head = struct.pack(">IIIIHH8H4hHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0x000B, units_per_em,
                       *([0] * 8), 0, 0, 0, 0, 0, 8, 2, 1, 0)
    hhea = struct.pack(">I3hH3h3h4hhH", 0x10000, units_per_em, 0, 0, units_per_em, 0, 0, 0, 1, 0, 0,
                       0, 0, 0, 0, 0, count)
    hmtx = b"".join(struct.pack(">Hh", units_per_em, 0 if i == 0 or not isinstance(rectangles[i - 1], tuple)
                                else rectangles[i - 1][0]) for i in range(count))
    maxp = struct.pack(">IH13H", 0x10000, count, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    tables = [(b"cmap", cmap), (b"glyf", glyf), (b"head", head), (b"hhea", hhea), (b"hmtx", hmtx),
              (b"loca", struct.pack(">%dI" % len(loca), *loca)), (b"maxp", maxp)]
    font = struct.pack(">IHHHH", 0x10000, len(tables), 64, 2, len(tables) * 16 - 64)
    offset = 12 + 16 * len(tables)
    body = b""
    for tag, data in tables:
        font += tag + struct.pack(">III", 0, offset + len(body), len(data))
        body += pad4(data)
    return font + body


def bdf():
    """Two glyphs of 8 × 8 pixels, one bit each, at 21 pixels per em: the size
    the fonts ask for (16 points at 96 dpi)."""
    glyphs = {"A": (65, ["18", "24", "42", "7E", "42", "42", "42", "00"]),
              "B": (66, ["7C", "42", "7C", "42", "42", "7C", "00", "00"])}
    lines = ["STARTFONT 2.1", "FONT -seed-box-medium-r-normal--21-160-96-96-c-80-iso10646-1",
             "SIZE 16 96 96", "FONTBOUNDINGBOX 8 8 0 0", "STARTPROPERTIES 5", "PIXEL_SIZE 21",
             "FONT_ASCENT 8", "FONT_DESCENT 0", 'CHARSET_REGISTRY "ISO10646"', 'CHARSET_ENCODING "1"',
             "ENDPROPERTIES", "CHARS %d" % len(glyphs)]
    for name, (code, rows) in glyphs.items():
        lines += ["STARTCHAR " + name, "ENCODING %d" % code, "SWIDTH 500 0", "DWIDTH 8 0", "BBX 8 8 0 0",
                  "BITMAP"] + rows + ["ENDCHAR"]
    return ("\n".join(lines + ["ENDFONT"]) + "\n").encode("ascii")


SEEDS = {
    "boxes": truetype([(100, 0, 600, 700), (50, -200, 450, 500), None, (0, 0, 1000, 1000), (300, 300, 320, 900)],
                      ord("A"), 1000),
    # 16000 units at 16 units per em: about 21333 pixels wide at the fonts' size.
    "wide-glyph": truetype([(0, 0, 16000, 16), (2, 0, 14, 12)], ord("A"), 16),
    "tall-glyph": truetype([(0, -16000, 8, 16000)], ord(" "), 16),
    # Squares of 5333 units at 16 units per em over the printable ASCII: each some
    # 12000 pixels a side at the game's 27 points.
    "huge-squares": truetype([(0, 0, 5333, 5333)] * 95, ord(" "), 16),
    # B's outline is one FreeType cannot load; A and C are boxes.
    "unreadable-glyph": truetype([(2, 0, 14, 12), "unreadable", (2, 0, 14, 12)], ord("A"), 16),
    "bitmap-bdf": bdf(),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
