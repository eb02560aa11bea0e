#pragma once
// A minimal TrueType font written by the tests: every glyph is one rectangle
// (or nothing), mapped from consecutive code points, with the tables FreeType
// needs to open the face (cmap, glyf, head, hhea, hmtx, loca, maxp) and no
// hinting program. Lets a test ask for glyphs of any size in font units.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvale::testsupport {

struct TtfRectangle {
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // all 0: an empty glyph
    // An outline FreeType refuses to load (its contour ends before its first
    // point), in the rectangle's box.
    bool unreadable = false;
};

class TtfBytes {
public:
    void u16(unsigned v) {
        bytes.push_back(std::uint8_t(v >> 8));
        bytes.push_back(std::uint8_t(v));
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void pad4() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    std::vector<std::uint8_t> bytes;
};

// Glyph 0 is the empty missing glyph; glyph i + 1 is rectangle i, the glyph of
// code point firstCode + i. Every advance is unitsPerEm.
inline std::vector<std::uint8_t> makeTrueTypeFont(const std::vector<TtfRectangle>& rectangles,
                                                  char32_t firstCode, std::uint16_t unitsPerEm) {
    const unsigned glyphCount = static_cast<unsigned>(rectangles.size()) + 1;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables;

    TtfBytes glyf, loca;
    loca.u32(0);
    loca.u32(0);  // glyph 0 is empty
    for (const TtfRectangle& r : rectangles) {
        if (r.unreadable) {
            glyf.u16(1);
            for (int v : {r.xMin, r.yMin, r.xMax, r.yMax}) glyf.u16(std::uint16_t(v));
            glyf.u16(0xFFFF);  // the last point of the contour: -1
            glyf.u16(0);
            glyf.pad4();
        } else if (r.xMax > r.xMin && r.yMax > r.yMin) {
            glyf.u16(1);  // one contour
            for (int v : {r.xMin, r.yMin, r.xMax, r.yMax}) glyf.u16(std::uint16_t(v));
            glyf.u16(3);                                          // its last point
            glyf.u16(0);                                          // no instructions
            for (int i = 0; i < 4; ++i) glyf.bytes.push_back(1);  // on the curve, 16-bit deltas
            const int xs[] = {r.xMin, r.xMax, r.xMax, r.xMin}, ys[] = {r.yMin, r.yMin, r.yMax, r.yMax};
            for (const int* c : {xs, ys})
                for (int i = 0, at = 0; i < 4; at = c[i], ++i) glyf.u16(std::uint16_t(c[i] - at));
            glyf.pad4();
        }
        loca.u32(std::uint32_t(glyf.bytes.size()));
    }

    TtfBytes cmap;  // format 4, one segment and the closing one
    const unsigned first = unsigned(firstCode), last = first + unsigned(rectangles.size()) - 1;
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.u16(4);
    cmap.u16(32);  // length: 14 + 4 × 2 × segments + 2
    cmap.u16(0);
    cmap.u16(4);  // two segments
    cmap.u16(4);
    cmap.u16(1);
    cmap.u16(0);
    for (unsigned v : {last, 0xFFFFu}) cmap.u16(v);
    cmap.u16(0);
    for (unsigned v : {first, 0xFFFFu}) cmap.u16(v);
    for (unsigned v : {(1u - first) & 0xFFFF, 1u}) cmap.u16(v);
    cmap.u16(0);
    cmap.u16(0);

    TtfBytes head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(unitsPerEm);
    for (int i = 0; i < 8; ++i) head.u16(0);  // created, modified
    for (int i = 0; i < 4; ++i) head.u16(0);  // the font's box, unused here
    head.u16(0);
    head.u16(8);
    head.u16(2);
    head.u16(1);  // long offsets in loca
    head.u16(0);

    TtfBytes hhea;
    hhea.u32(0x00010000);
    hhea.u16(unitsPerEm);
    hhea.u16(0);
    hhea.u16(0);
    hhea.u16(unitsPerEm);
    for (int i = 0; i < 3; ++i) hhea.u16(0);
    hhea.u16(1);                              // caret slope rise
    for (int i = 0; i < 7; ++i) hhea.u16(0);  // run, offset, reserved, metric format
    hhea.u16(glyphCount);

    TtfBytes hmtx;
    for (unsigned i = 0; i < glyphCount; ++i) {
        hmtx.u16(unitsPerEm);
        hmtx.u16(i == 0 ? 0 : std::uint16_t(rectangles[i - 1].xMin));
    }

    TtfBytes maxp;
    maxp.u32(0x00010000);
    maxp.u16(glyphCount);
    for (unsigned v : {4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) maxp.u16(v);

    tables = {{"cmap", cmap.bytes}, {"glyf", glyf.bytes}, {"head", head.bytes}, {"hhea", hhea.bytes},
              {"hmtx", hmtx.bytes}, {"loca", loca.bytes}, {"maxp", maxp.bytes}};
    TtfBytes font;
    font.u32(0x00010000);
    font.u16(static_cast<unsigned>(tables.size()));
    font.u16(64);  // search range, entry selector and range shift for 7 tables
    font.u16(2);
    font.u16(static_cast<unsigned>(tables.size()) * 16 - 64);
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto& [tag, data] : tables) {
        for (char c : tag) font.bytes.push_back(std::uint8_t(c));
        font.u32(0);  // checksum, not checked by FreeType
        font.u32(offset);
        font.u32(std::uint32_t(data.size()));
        offset += (std::uint32_t(data.size()) + 3) & ~3u;
    }
    for (const auto& entry : tables) {
        font.bytes.insert(font.bytes.end(), entry.second.begin(), entry.second.end());
        font.pad4();
    }
    return font.bytes;
}

}  // namespace corvale::testsupport
