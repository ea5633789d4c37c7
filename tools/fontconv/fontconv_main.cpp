// miv-fontconv: writes the editor's kanji font (font.16 or font.14) from a
// JIS X 0208 encoded bitmap font such as Shinonome's PCF files.
//
//   miv-fontconv SOURCE.pcf.gz GLYPH-HEIGHT OUTPUT
//
// The output is headerless: one record of 2 x GLYPH-HEIGHT bytes per glyph,
// two bytes a row (pixels 0-7, then 8-15, most significant bit leftmost),
// numbered by the editor's range table. A code the source lacks gets a blank
// record. Glyphs narrower than the 16-pixel cell are centred in it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/jis_ranges.h"

namespace {

constexpr int CELL_WIDTH = 16;

// The JIS code that record k holds.
uint16_t code_of_record(int k) {
    int i = JIS_RANGE_COUNT - 1;
    while (i > 0 && k < JIS_RANGES[i].first_record) --i;
    int row = JIS_RANGES[i].first_code >> 8;
    int cell = (JIS_RANGES[i].first_code & 0xFF) + (k - JIS_RANGES[i].first_record);
    row += (cell - 0x21) / JIS_CELLS_PER_ROW;
    cell = 0x21 + (cell - 0x21) % JIS_CELLS_PER_ROW;
    return static_cast<uint16_t>(row << 8 | cell);
}

// Lines that run to the cell's edges (box drawing, the dash, the over- and
// underline) must still meet their neighbours when the glyph is narrower
// than the cell, so their edge pixels are carried out to the cell's edges.
bool joins_neighbours(uint16_t jis) {
    return (jis >> 8) == 0x28 || jis == 0x213D || jis == 0x2131 || jis == 0x2132;
}

struct Counts {
    int drawn = 0;
    int missing = 0;
};

// Renders one code into a record; false when the source has no glyph for it.
bool render(FT_Face face, uint16_t jis, int glyph_height, int ascent, uint8_t* record) {
    FT_UInt index = FT_Get_Char_Index(face, jis);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    int advance = static_cast<int>(slot->advance.x >> 6);
    int x_shift = advance < CELL_WIDTH ? (CELL_WIDTH - advance) / 2 : 0;
    std::vector<uint16_t> rows(static_cast<size_t>(glyph_height), 0);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        int y = ascent - slot->bitmap_top + static_cast<int>(r);
        if (y < 0 || y >= glyph_height) continue;
        const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        for (unsigned c = 0; c < bitmap.width; ++c) {
            if ((line[c / 8] & (0x80 >> (c % 8))) == 0) continue;
            int x = x_shift + slot->bitmap_left + static_cast<int>(c);
            if (x >= 0 && x < CELL_WIDTH) rows[static_cast<size_t>(y)] |= static_cast<uint16_t>(0x8000 >> x);
        }
    }
    if (x_shift > 0 && joins_neighbours(jis)) {
        int left = x_shift, right = x_shift + advance - 1;
        for (uint16_t& row : rows) {
            if (row & (0x8000 >> left))
                for (int x = 0; x < left; ++x) row |= static_cast<uint16_t>(0x8000 >> x);
            if (row & (0x8000 >> right))
                for (int x = right + 1; x < CELL_WIDTH; ++x) row |= static_cast<uint16_t>(0x8000 >> x);
        }
    }
    for (int y = 0; y < glyph_height; ++y) {
        record[2 * y] = static_cast<uint8_t>(rows[static_cast<size_t>(y)] >> 8);
        record[2 * y + 1] = static_cast<uint8_t>(rows[static_cast<size_t>(y)] & 0xFF);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "14") != 0 && std::strcmp(argv[2], "16") != 0)) {
        std::fprintf(stderr, "usage: miv-fontconv SOURCE.pcf.gz 14|16 OUTPUT\n");
        return 2;
    }
    const char* source = argv[1];
    const int glyph_height = std::atoi(argv[2]);
    const char* output = argv[3];

    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "miv-fontconv: cannot start FreeType\n");
        return 1;
    }
    FT_Face face;
    if (FT_New_Face(library, source, 0, &face) != 0) {
        std::fprintf(stderr, "miv-fontconv: cannot read the font %s\n", source);
        return 1;
    }
    const char* encoding = nullptr;
    const char* registry = nullptr;
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) != 0 || registry == nullptr ||
        std::strncmp(registry, "JISX0208", 8) != 0) {
        std::fprintf(stderr, "miv-fontconv: %s is not a JIS X 0208 encoded bitmap font\n", source);
        return 1;
    }
    if (face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0 || face->num_charmaps < 1 ||
        FT_Set_Charmap(face, face->charmaps[0]) != 0) {
        std::fprintf(stderr, "miv-fontconv: %s has no bitmap strike with a character map\n", source);
        return 1;
    }
    int strike_height = face->available_sizes[0].height;
    if (strike_height != glyph_height) {
        std::fprintf(stderr, "miv-fontconv: %s has %d-pixel glyphs, not %d\n", source, strike_height,
                     glyph_height);
        return 1;
    }
    // Glyphs stand on the baseline; the cell's top row is the font's ascent above it.
    int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    int descent = static_cast<int>(-(face->size->metrics.descender >> 6));
    if (ascent + descent != glyph_height) ascent = glyph_height - descent;

    std::printf("miv-fontconv: %d records of %d bytes from %s (%s-%s) to %s\n", FONT_RECORD_COUNT,
                2 * glyph_height, source, registry, encoding != nullptr ? encoding : "", output);
    const size_t record_size = static_cast<size_t>(2 * glyph_height);
    std::vector<uint8_t> font(FONT_RECORD_COUNT * record_size, 0);
    Counts counts;
    std::string missing_list;
    for (int k = 0; k < FONT_RECORD_COUNT; ++k) {
        uint16_t jis = code_of_record(k);
        if (render(face, jis, glyph_height, ascent, &font[static_cast<size_t>(k) * record_size])) {
            ++counts.drawn;
        } else {
            ++counts.missing;
            char code[8];
            std::snprintf(code, sizeof code, " %04X", jis);
            missing_list += code;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::string partial = std::string(output) + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(font.data(), 1, font.size(), out) == font.size();
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (ok) ok = std::rename(partial.c_str(), output) == 0;
    if (!ok) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "miv-fontconv: cannot write %s\n", output);
        return 1;
    }
    std::printf("miv-fontconv: %d glyphs, %d blank records (no glyph in the source)%s%s\n", counts.drawn,
                counts.missing, counts.missing > 0 ? ":" : "", missing_list.c_str());
    return 0;
}
