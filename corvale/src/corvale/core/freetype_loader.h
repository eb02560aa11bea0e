#pragma once
// FreeType, opened at run time: the table of its functions the engine calls, as
// in freeType.FT_Load_Glyph(...). Filled on the main thread at start-up.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_GLYPH_H

#include <corvale/core/libraryloader.h>

#include <string_view>

namespace corvale {

inline constexpr std::string_view freeTypeDefaultLibrary = "libfreetype.so.6";

#define CORVALE_FREETYPE_FUNCTIONS(X)                                                                   \
    X(FT_Init_FreeType)                                                                                 \
    X(FT_Done_FreeType)                                                                                 \
    X(FT_Library_Version)                                                                               \
    X(FT_New_Memory_Face)                                                                               \
    X(FT_Done_Face) X(FT_Select_Charmap) X(FT_Set_Char_Size) X(FT_Set_Pixel_Sizes) X(FT_Get_Char_Index) \
        X(FT_Get_First_Char) X(FT_Get_Next_Char) X(FT_Load_Glyph) X(FT_Load_Char) X(FT_Render_Glyph)    \
            X(FT_Get_Kerning) X(FT_Get_Glyph) X(FT_Glyph_To_Bitmap) X(FT_Done_Glyph) X(FT_Bitmap_Init)  \
                X(FT_Bitmap_Convert) X(FT_Bitmap_Done) X(FT_Get_Advance)

struct FreeTypeFunctions {
    CORVALE_LIBRARY_TABLE(CORVALE_FREETYPE_FUNCTIONS)
};

// The process's FreeType table; all null until loadFreeType.
extern FreeTypeFunctions freeType;

// Opens FreeType at path (empty or "auto": the system's FreeType) in place of
// the one opened before and fills the table.
LibraryLoadResult loadFreeType(std::string_view path);
// The start-up's load of FreeType: a warning when functions are missing (the
// library is still used), an error when there is no library. True when it can
// be used.
bool loadFreeTypeAtStartUp(std::string_view path);

// The FreeType library the application made at start-up, through which fonts
// loaded as assets open their faces; null when there is none (FreeType absent or
// not initialised, or the application gone). Readable from any thread.
FT_Library freeTypeLibrary() noexcept;
void setFreeTypeLibrary(FT_Library library) noexcept;

// Clears the table and closes the library (after FT_Done_FreeType).
void unloadFreeType();

}  // namespace corvale
