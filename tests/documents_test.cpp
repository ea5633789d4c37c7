// Unusual documents through the real program: loaded, moved through, edited
// a little and saved; the file afterwards holds exactly the bytes it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string every_byte_value() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Moving through the whole text first must change nothing.
const std::string WANDER = "Ctrl+E PgUp PgUp Up Up Left Left Right Down PgDn Down Ctrl+T PgDn Right Up ";

struct DocumentCase {
    const char* name;
    std::string content;   // the file before
    std::string keys;      // after F10 (kana input off) and WANDER
    std::string expected;  // the file after
};

std::vector<DocumentCase> cases() {
    std::string digits = repeat("0123456789", 1600);  // 16000 bytes
    return {
        {"every byte value", every_byte_value(), "Ctrl+T \"X\" Ctrl+E \"Y\"", "X" + every_byte_value() + "Y"},
        {"every byte value, saved unchanged", every_byte_value(), "", every_byte_value()},
        {"a lone lead byte at the end", "abc\r\nxyz\x81", "Ctrl+T \"X\"", "Xabc\r\nxyz\x81"},
        // The lone lead byte pairs with the line end in memory; the cursor
        // still stops behind it, so text typed at the end follows it.
        {"a lone lead byte at the end, typed after", "abc\r\nxyz\x81", "Ctrl+E \"Y\"", "abc\r\nxyz\x81Y"},
        {"a lone lead byte at the end, saved unchanged", "abc\r\nxyz\x81", "", "abc\r\nxyz\x81"},
        {"a lead byte before a line end", "ab\x81\r\ncd\r\n", "Ctrl+T \"X\" Ctrl+E \"Y\"",
         "Xab\x81\r\ncd\r\nY"},
        {"CR without LF", "one\rtwo\rthree\r", "Ctrl+T \"X\" Ctrl+E \"Y\" Enter", "Xone\rtwo\rthree\rY\r\n"},
        {"LF without CR", "one\ntwo\n", "Ctrl+T \"X\" Ctrl+E Backspace \"Y\"", "Xone\ntwoY"},
        // The loader takes the first 16000 bytes; the buffer is then full, so
        // the X is refused (a key ends the message) until a byte is deleted.
        // The byte beyond them is saved behind the text as it was.
        {"16001 bytes", digits + "0", "Ctrl+T \"X\" Space Ctrl+E Backspace \"Y\"",
         digits.substr(0, 15999) + "Y0"},
        {"16001 bytes, saved unchanged", digits + "0", "", digits + "0"},
        // 8000 lines are far more than the line table holds; the lines past it
        // are kept as they are.
        {"8000 empty lines", repeat("\r\n", 8000), "Ctrl+E \"Z\" Space Ctrl+T Ctrl+D \"X\"",
         "X\r\n" + repeat("\r\n", 7998)},
        {"8000 empty lines, a line end deleted at the end", repeat("\r\n", 8000),
         "Ctrl+E Backspace Backspace \"W\"", repeat("\r\n", 1022) + "W" + repeat("\r\n", 8000 - 1024)},
        {"full-width text wider than a line", repeat("\x8a\xbf\x8e\x9a", 40) + "\r\n",
         "End Down End Ctrl+E \"Q\" Ctrl+T Right \"R\"",
         "\x8a\xbf"
         "R"
         "\x8e\x9a" +
             repeat("\x8a\xbf\x8e\x9a", 39) + "\r\nQ"},
    };
}

TEST(Documents, UnusualFilesSurviveMovingEditingAndSaving) {
    for (const DocumentCase& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", c.content);
        ProcessResult r =
            run_installed_script(dir.path(), "F10 " + WANDER + c.keys + " F2 y F3", {"memo.txt"});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_EQ(r.output, "");
        std::string saved = read_file(dir / "memo.txt");
        EXPECT_EQ(saved.size(), c.expected.size());
        EXPECT_TRUE(saved == c.expected)
            << "first difference at byte "
            << std::mismatch(saved.begin(), saved.end(), c.expected.begin(), c.expected.end()).first -
                   saved.begin();
    }
}

}  // namespace

// The text rows as a partial redraw left them equal what a full redraw
// (F1, then Esc) draws: the cursor bar passing over glyphs, text typed
// behind a lone lead byte, or behind a character whose second byte looks
// like one, leaves nothing stale.
TEST(Documents, PartialRedrawsLeaveTheScreenAsAFullRedrawDrawsIt) {
    struct ScreenCase {
        const char* name;
        std::string content;
        std::string keys;
    };
    const std::vector<ScreenCase> cases = {
        {"the cursor moved over kanji", sjis("漢字かなカナ、日本語の文書\r\n東京\r\n"),
         "Right Right Right Right Down Right Right Up End Left"},
        {"text typed behind a lone lead byte", "ab\r\n\x81", "F10 Ctrl+E \"z\""},
        // The lead byte and the terminating CR end a full display line; the
        // cursor stands on the line after it.
        {"text typed behind a lone lead byte ending a full line", repeat("\x8a\xbf", 28) + "\x81",
         "F10 Ctrl+E \"o\""},
        // Second bytes in the lead range end the full display line above
        // the cursor (モ 0x8383, ん 0x82F1, ＆ 0x8195, 亜 0x889F, ょ 0x82E5):
        // a letter typed at column 0 of the last line leaves one bar.
        {"typed after a full line ending in モ", repeat(sjis("モ"), 29), "F10 Ctrl+E x"},
        {"typed after a full line ending in ん", repeat(sjis("ん"), 29), "F10 Ctrl+E x"},
        {"typed after a full line ending in ＆", repeat(sjis("＆"), 29), "F10 Ctrl+E x"},
        {"typed after a full line ending in 亜", repeat(sjis("亜"), 29), "F10 Ctrl+E x"},
        {"typed after a full line ending in ょ", repeat(sjis("ょ"), 29), "F10 Ctrl+E x"},
        {"kana typed after a full line ending in を", "a\r\n",
         "Ctrl+E \"aaaaaaaaaaaaaaaaaa\" Enter \"aaaaaaaaaa\" Enter \"wo\" Enter \"ko\" Enter"},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path(), Resources::built, Resources::fixture);
        write_file(dir / "memo.txt", c.content);
        ProcessResult r = run_installed_script(dir.path(), c.keys + " @partial F1 Esc @full F3 n",
                                               {"memo.txt"}, dir / "shot");
        ASSERT_EQ(r.status, 0) << r.errors;
        std::string partial = read_file(dir / "shot-partial.vram"), full = read_file(dir / "shot-full.vram");
        ASSERT_EQ(partial.size(), 16384u);
        ASSERT_EQ(full.size(), 16384u);
        for (int y = 0; y < (is_14_dot() ? 114 : 112); ++y) {
            size_t offset = static_cast<size_t>((y % 2) * 0x2000 + (y / 2) * 80);
            EXPECT_EQ(partial.substr(offset, 80), full.substr(offset, 80)) << "scan line " << y;
        }
    }
}
