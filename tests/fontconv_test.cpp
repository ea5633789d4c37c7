// miv-fontconv on a tiny JIS X 0208 bitmap font: record numbering, glyphs
// narrower than the cell, lines that must meet, and codes the source lacks.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// A 14-dot BDF font with two characters: a full 14 x 14 block at あ (0x2422)
// and the box-drawing line ─ (0x2821) as one row across its 14 columns.
std::string tiny_bdf() {
    std::string bdf =
        "STARTFONT 2.1\n"
        "FONT -test-tiny-medium-r-normal--14-130-75-75-c-140-jisx0208.1983-0\n"
        "SIZE 14 75 75\n"
        "FONTBOUNDINGBOX 14 14 0 -2\n"
        "STARTPROPERTIES 5\n"
        "PIXEL_SIZE 14\n"
        "FONT_ASCENT 12\n"
        "FONT_DESCENT 2\n"
        "CHARSET_REGISTRY \"JISX0208.1983\"\n"
        "CHARSET_ENCODING \"0\"\n"
        "ENDPROPERTIES\n"
        "CHARS 2\n";
    auto glyph = [](const char* name, int encoding, const std::string& rows) {
        return std::string("STARTCHAR ") + name + "\nENCODING " + std::to_string(encoding) +
               "\nSWIDTH 1000 0\nDWIDTH 14 0\nBBX 14 14 0 -2\nBITMAP\n" + rows + "ENDCHAR\n";
    };
    std::string block, line;
    for (int y = 0; y < 14; ++y) {
        block += "FFFC\n";
        line += y == 6 ? "FFFC\n" : "0000\n";
    }
    return bdf + glyph("a", 0x2422, block) + glyph("box", 0x2821, line) + "ENDFONT\n";
}

TEST(FontConverter, NumbersRecordsCentresNarrowGlyphsAndBlanksMissingOnes) {
    TempDir dir;
    write_file(dir / "tiny.bdf", tiny_bdf());
    std::string tool = binary_dir() + "/tools/fontconv/miv-fontconv";
    ProcessResult result = run_process(tool, {dir / "tiny.bdf", "14", dir / "font.14"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_NE(result.output.find("6877 blank records"), std::string::npos) << result.output;

    std::string font = read_file(dir / "font.14");
    ASSERT_EQ(font.size(), 192612u);
    auto row = [&](int record, int y) {
        size_t at = static_cast<size_t>(record * 28 + 2 * y);
        return static_cast<unsigned>(static_cast<unsigned char>(font[at])) << 8 |
               static_cast<unsigned char>(font[at + 1]);
    };
    for (int record = 0; record < 6879; ++record)
        for (int y = 0; y < 14; ++y) {
            unsigned expected = 0;
            if (record == 210) expected = 0x7FFE;            // あ: one blank column each side
            if (record == 492 && y == 6) expected = 0xFFFF;  // ─ reaches both edges
            ASSERT_EQ(row(record, y), expected) << "record " << record << " row " << y;
        }

    // A font of the wrong height is refused, and nothing is written.
    result = run_process(tool, {dir / "tiny.bdf", "16", dir / "font.16"}, dir.path());
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(file_exists_on_disk(dir / "font.16"));
}

}  // namespace
