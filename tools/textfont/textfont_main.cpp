// Writes the editor's built-in 8x8 text font as a C++ source file.
// The shapes come from a PC console font (PSF1, 256 glyphs of 8x8), whose
// character set has the left-pointing triangle at 0x11; the half-width
// katakana bytes 0xA1-0xDF get the shapes of their full-width forms from an
// 8-dot Japanese font (Misaki), which are exactly 8x8 pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int FIRST_KANA = 0xA1;
constexpr int LAST_KANA = 0xDF;
constexpr int CELL = 8;

// The full-width forms of the half-width bytes 0xA1 ... 0xDF, in byte order.
constexpr char32_t KANA_FORMS[] =
    U"\u3002\u300C\u300D\u3001\u30FB"                                      // 。「」、・
    U"\u30F2\u30A1\u30A3\u30A5\u30A7\u30A9\u30E3\u30E5\u30E7\u30C3\u30FC"  // ヲァィゥェォャュョッー
    U"\u30A2\u30A4\u30A6\u30A8\u30AA\u30AB\u30AD\u30AF\u30B1\u30B3"        // アイウエオカキクケコ
    U"\u30B5\u30B7\u30B9\u30BB\u30BD\u30BF\u30C1\u30C4\u30C6\u30C8"        // サシスセソタチツテト
    U"\u30CA\u30CB\u30CC\u30CD\u30CE\u30CF\u30D2\u30D5\u30D8\u30DB"        // ナニヌネノハヒフヘホ
    U"\u30DE\u30DF\u30E0\u30E1\u30E2\u30E4\u30E6\u30E8"                    // マミムメモヤユヨ
    U"\u30E9\u30EA\u30EB\u30EC\u30ED\u30EF\u30F3\u309B\u309C";             // ラリルレロワン゛゜
static_assert(sizeof KANA_FORMS / sizeof KANA_FORMS[0] - 1 == LAST_KANA - FIRST_KANA + 1);

// Renders one character into an 8x8 cell whose top row lies the font's
// ascent above the baseline; false when it has no glyph or does not fit.
bool render_cell(FT_Face face, char32_t ch, FT_Int32 extra_flags, unsigned char cell[CELL]) {
    std::memset(cell, 0, CELL);
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | extra_flags) !=
        0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    for (unsigned r = 0; r < bitmap.rows; ++r)
        for (unsigned c = 0; c < bitmap.width; ++c) {
            if ((bitmap.buffer[static_cast<long>(r) * bitmap.pitch + c / 8] & (0x80 >> (c % 8))) == 0)
                continue;
            int y = ascent - slot->bitmap_top + static_cast<int>(r);
            int x = slot->bitmap_left + static_cast<int>(c);
            if (x < 0 || x >= CELL || y < 0 || y >= CELL) return false;
            cell[y] = static_cast<unsigned char>(cell[y] | (0x80 >> x));
        }
    return true;
}

// Puts the katakana shapes into font; false with a message when the font
// does not give every one of them as an exact 8x8 bitmap.
bool add_katakana(const char* path, unsigned char font[256][8]) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0) {
        std::fprintf(stderr, "miv-textfont: cannot read the font %s\n", path);
        return false;
    }
    bool ok = FT_Set_Pixel_Sizes(face, 0, CELL) == 0;
    for (int b = FIRST_KANA; ok && b <= LAST_KANA; ++b) {
        char32_t ch = KANA_FORMS[b - FIRST_KANA];
        // The embedded 8-dot strike and the outline drawn at 8 pixels must
        // agree pixel for pixel: then the shape is the design, not a scaling.
        unsigned char strike[CELL], outline[CELL];
        ok = render_cell(face, ch, 0, strike) && render_cell(face, ch, FT_LOAD_NO_BITMAP, outline) &&
             std::memcmp(strike, outline, CELL) == 0;
        if (!ok)
            std::fprintf(stderr, "miv-textfont: %s gives no exact 8x8 shape for U+%04X (byte 0x%02X)\n", path,
                         static_cast<unsigned>(ch), b);
        else
            std::memcpy(font[b], strike, CELL);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: miv-textfont PC-FONT.psf.gz KANA-FONT.ttf OUTPUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "miv-textfont: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> psf(4 + 512 * 8);
    int n = gzread(in, psf.data(), static_cast<unsigned>(psf.size()));
    gzclose(in);
    if (n < 4 + 256 * 8 || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != 8) {
        std::fprintf(stderr, "miv-textfont: %s is not an 8x8 PSF1 font\n", argv[1]);
        return 1;
    }
    unsigned char font[256][8];
    std::memcpy(font, psf.data() + 4, sizeof font);
    if (!add_katakana(argv[2], font)) return 1;
    std::printf("miv-textfont: 8x8 shapes from %s, half-width katakana 0x%02X-0x%02X from %s\n", argv[1],
                FIRST_KANA, LAST_KANA, argv[2]);

    FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "miv-textfont: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(out, "// Generated by miv-textfont from %s and %s; do not edit.\n", argv[1], argv[2]);
    std::fprintf(out, "#include <cstdint>\n\nnamespace {\nconst uint8_t TEXT_FONT[256][8] = {\n");
    for (int ch = 0; ch < 256; ++ch) {
        std::fprintf(out, "    {");
        for (int row = 0; row < 8; ++row) std::fprintf(out, "0x%02X%s", font[ch][row], row < 7 ? ", " : "");
        std::fprintf(out, "},  // 0x%02X\n", ch);
    }
    std::fprintf(out, "};\n}  // namespace\n\n");
    std::fprintf(out, "const uint8_t* text_font_glyph(uint8_t ch) { return TEXT_FONT[ch]; }\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
