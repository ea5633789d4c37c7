// The kanji font: record numbering, where a glyph lands in video memory,
// which records come from the file, missing records, and the font files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "display/config.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "test_support.h"
#include "text/text.h"

namespace {

constexpr int RECORD = GLYPH_RECORD_SIZE;

bool pixel(int x, int y) {
    const uint8_t* video = video_memory();
    return (video[(y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8] & (0x80 >> (x % 8))) != 0;
}

// A font file in a short directory, since font_path holds only 31 characters.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        reset_display();
        cursor = {};
        cursor.top_line = 0;
        cursor.cursor_line = 99;  // no row is the cursor's row
    }
    void TearDown() override {
        close_font();
        reset_display();
    }
    // Opens a font made of the fixture records (record k shows k), with the
    // records given in replace put in their place.
    void open_fixture(int records, const std::string& replace_at_0 = "") {
        std::string path = dir_ / "font." + std::to_string(GLYPH_HEIGHT);
        write_fixture_font(path, GLYPH_HEIGHT, records);
        if (!replace_at_0.empty()) {
            std::string bytes = read_file(path);
            bytes.replace(0, replace_at_0.size(), replace_at_0);
            write_file(path, bytes);
        }
        ASSERT_LT(path.size(), sizeof font_path);
        std::strcpy(font_path, path.c_str());
        open_font();
    }
    std::string fixture_record(int k) {
        std::string bytes = read_file(dir_ / "font." + std::to_string(GLYPH_HEIGHT));
        return bytes.substr(static_cast<size_t>(k) * RECORD, RECORD);
    }
    TempDir dir_{"/tmp"};
};

TEST(GlyphIndex, FollowsTheRangeTable) {
    struct Case {
        uint16_t jis;
        int16_t record;
    } cases[] = {
        {0x2121, 0},     {0x222E, 107},  {0x223A, 108},  {0x2330, 147}, {0x2421, 209}, {0x3021, 524},
        {0x4F53, 3488},  {0x5021, 3489}, {0x7426, 6878}, {0x2422, 210}, {0x3441, 932},  // 漢
        {0x222F, 108},  // a gap takes the record of the next range's first code
        {0x2921, 586},   {0x4F54, 3489}, {0x2120, -1},   {0x217F, -1},  {0x5020, -1},  {0x3080, -1},
        {0xF040, 18560},  // user-defined area: far past the last record
        {0xFC7E, 19750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "jis 0x" << c.jis);
        EXPECT_EQ(jis_to_glyph_index(c.jis), c.record);
    }
}

TEST_F(FontTest, GlyphRowsLandOnConsecutiveScanLinesAtTheCell) {
    open_fixture(300);
    draw_glyph(0x2422, 8, static_cast<int16_t>(screen.top_margin));  // record 210, row 0, x = 8
    std::string record = fixture_record(210);
    const uint8_t* video = video_memory();
    // The first bytes written: bank 0 at 1 (16-dot) or 81 (14-dot, y = 3).
    int first = GLYPH_HEIGHT == 16 ? 1 : 81;
    EXPECT_EQ(video[first], static_cast<uint8_t>(record[0]));
    EXPECT_EQ(video[first + 1], static_cast<uint8_t>(record[1]));
    EXPECT_EQ(video[first + VIDEO_BANK_OFFSET], static_cast<uint8_t>(record[2]));
    int first_line = GLYPH_HEIGHT == 16 ? 0 : 2;
    int touched = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            int g = y - first_line;
            bool expected = g >= 0 && g < GLYPH_HEIGHT && x >= 8 && x < 24 &&
                            (static_cast<uint8_t>(record[2 * g + (x - 8) / 8]) & (0x80 >> (x % 8))) != 0;
            ASSERT_EQ(pixel(x, y), expected) << "x " << x << " y " << y;
            touched += expected;
        }
    EXPECT_GT(touched, 20);
}

TEST_F(FontTest, RecordsAreStoredNotCombined) {
    std::string ones(RECORD, '\xFF'), zeros(RECORD, '\0');
    open_fixture(10, ones + zeros);
    int16_t y = static_cast<int16_t>(16 + screen.top_margin);  // screen row 1
    draw_glyph(0x2121, 24, y);                                 // all 0xFF
    int top = GLYPH_HEIGHT == 16 ? 16 : 18;
    for (int py = 0; py < SCREEN_HEIGHT; ++py)
        for (int px = 0; px < SCREEN_WIDTH; ++px)
            ASSERT_EQ(pixel(px, py), px >= 24 && px < 40 && py >= top && py < 32) << px << "," << py;
    draw_glyph(0x2122, 24, y);  // all 0x00
    for (int py = 0; py < SCREEN_HEIGHT; ++py)
        for (int px = 0; px < SCREEN_WIDTH; ++px) ASSERT_FALSE(pixel(px, py));
}

TEST_F(FontTest, ResidentRecordsCostNoFileRead) {
    open_fixture(6879);
    uint32_t reads_after_open = glyph_file_reads;
    EXPECT_EQ(reads_after_open, 0u);  // the start-up load is not a glyph read
    draw_glyph(0x4F53, 8, 0);         // record 3488
    EXPECT_EQ(glyph_file_reads, RESIDENT_FONT ? 0u : 1u);
    EXPECT_EQ(std::memcmp(glyph_buffer, fixture_record(3488).data(), RECORD), 0);
    draw_glyph(0x5021, 8, 0);  // record 3489 always comes from the file
    EXPECT_EQ(glyph_file_reads, RESIDENT_FONT ? 1u : 2u);
    EXPECT_EQ(std::memcmp(glyph_buffer, fixture_record(3489).data(), RECORD), 0);
}

TEST_F(FontTest, DrawRowReadsOneRecordPerFullWidthCharacterInDiskBuilds) {
    open_fixture(6879);
    // あ漢a and a level-2 kanji (0x5021, Shift-JIS 0x989F).
    std::string run = sjis("あ漢a") + "\x98\x9F";
    draw_row(reinterpret_cast<const uint8_t*>(run.data()), static_cast<int16_t>(run.size()), 0, 0);
    EXPECT_EQ(glyph_file_reads, RESIDENT_FONT ? 1u : 3u);
}

TEST_F(FontTest, RecordsBeyondTheEndOfTheFileDrawBlank) {
    open_fixture(100);
    struct Case {
        const char* what;
        uint16_t jis;
    } cases[] = {
        {"a record below 3489 the short file lacks", 0x2421},
        {"a level-2 kanji the short file lacks", 0x5021},
        {"a user-defined code", 0xF040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        draw_glyph(0x2122, 8, 0);  // record 1: a glyph is now in the buffer
        draw_glyph(c.jis, 24, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 24; x < 40; ++x) ASSERT_FALSE(pixel(x, y)) << x << "," << y;
        EXPECT_TRUE(pixel(8, GLYPH_HEIGHT == 16 ? 0 : 2));  // record 1 stays drawn
    }
}

TEST_F(FontTest, AShortFileDrawsUpToItsLastRecord) {
    open_fixture(3000);        // the memory builds' start-up read comes back short
    draw_glyph(0x4A40, 8, 0);  // record 2999, the file's last
    EXPECT_EQ(std::memcmp(glyph_buffer, fixture_record(2999).data(), RECORD), 0);
    draw_glyph(0x4A41, 8, 0);  // record 3000, just past it
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(glyph_buffer), RECORD), std::string(RECORD, '\0'));
}

// ---- The program's start-up -------------------------------------------------

// Runs the copy of the runner in dir, which finds its resources beside it.
ProcessResult run_installed(const TempDir& dir, const std::string& keys, const std::string& document) {
    std::string runner = dir / ("miv-" + variant() + "-script");
    return run_process(runner, {"--type", keys, "--", document}, dir.path(), dir.path());
}

TEST(OpenFont, MissingFontEndsTheProgramWithItsMessage) {
    TempDir dir;
    install_copy(dir.path(), Resources::none, Resources::fixture);
    write_file(dir / "memo.txt", "abc\r\n");
    ProcessResult result = run_installed(dir, "F3", "memo.txt");
    EXPECT_EQ(result.output,
              is_14_dot() ? "ERROR --- cannot open FONT.14 !!\n" : "ERROR --- cannot open font.16 !!\n");
    EXPECT_EQ(result.status, 255) << result.errors;
}

TEST(OpenFont, FallsBackToTheFontOfTheDataDirectory) {
    TempDir dir;
    install_copy(dir.path(), Resources::none, Resources::fixture);
    write_file(dir / "memo.txt", "abc\r\n");
    // C: is the user's data directory; the runner's HOME is the test directory.
    std::string command = "mkdir -p '" + dir.path() + "/.local/share/miv/font'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    write_fixture_font(dir / ".local/share/miv/font/font.16", 16);
    write_fixture_font(dir / ".local/share/miv/font/font.14", 14);
    ProcessResult result = run_installed(dir, "F3", "memo.txt");
    EXPECT_EQ(result.output.find("ERROR --- cannot open"), std::string::npos) << result.output;
    EXPECT_NE(result.status, 255);
}

// ---- The font files the build makes ------------------------------------------

TEST(BuiltFonts, HoldEveryRecordWithGlyphsWhereCharactersAre) {
    for (int height : {16, 14}) {
        SCOPED_TRACE(height);
        std::string font = read_file(binary_dir() + "/font/font." + std::to_string(height));
        int record_size = 2 * height;
        ASSERT_EQ(font.size(), static_cast<size_t>(6879 * record_size));
        auto blank = [&](int k) {
            std::string r =
                font.substr(static_cast<size_t>(k) * record_size, static_cast<size_t>(record_size));
            return r.find_first_not_of('\0') == std::string::npos;
        };
        EXPECT_TRUE(blank(0));      // 0x2121, the ideographic space
        EXPECT_FALSE(blank(210));   // あ
        EXPECT_FALSE(blank(932));   // 漢
        EXPECT_FALSE(blank(147));   // ０
        EXPECT_FALSE(blank(6878));  // 0x7426, the last record
        EXPECT_FALSE(blank(524));   // 亜, the first level-1 kanji
        EXPECT_FALSE(blank(3489));  // 弌, the first level-2 kanji
        // The digit zero must differ from the letter O: records are in order.
        EXPECT_NE(font.substr(147 * static_cast<size_t>(record_size), static_cast<size_t>(record_size)),
                  font.substr(171 * static_cast<size_t>(record_size), static_cast<size_t>(record_size)));
    }
}

TEST(BuiltFonts, BoxDrawingLinesMeetAcrossCells) {
    // ─ (0x2821, record 492) runs through the whole 16-pixel cell in both fonts.
    for (int height : {16, 14}) {
        SCOPED_TRACE(height);
        std::string font = read_file(binary_dir() + "/font/font." + std::to_string(height));
        ASSERT_GE(font.size(), static_cast<size_t>(493 * 2 * height));
        bool full_row = false;
        for (int y = 0; y < height; ++y) {
            size_t at = static_cast<size_t>(492 * 2 * height + 2 * y);
            full_row |= font[at] == '\xFF' && font[at + 1] == '\xFF';
        }
        EXPECT_TRUE(full_row);
    }
}

}  // namespace
