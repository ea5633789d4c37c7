// Documents in the forms Linux users meet (UTF-8, with or without a byte
// order mark, LF line ends) through the real scripted runner: each opens
// with its form named, saves back byte for byte when unchanged, and keeps its
// form when edited; a UTF-8 file the editor cannot hold is refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct EditorRun {
    ProcessResult result;
    std::string saved;
    std::string screen;  // the screen text at the mark @open
};

EditorRun run_on(const std::string& file, const std::string& keys) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", file);
    EditorRun run;
    run.result = run_installed_script(dir.path(), "@open " + keys, {"memo.txt"}, dir / "s");
    run.saved = read_file(dir / "memo.txt");
    run.screen = file_exists_on_disk(dir / "s-open.txt") ? read_file(dir / "s-open.txt") : "";
    return run;
}

// Shows bytes so that a difference in line ends or encodings is plain.
std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

const std::string BOM = "\xEF\xBB\xBF";

}  // namespace

TEST(DocumentForms, EachFormOpensNamedAndSavesBackInItsOwnForm) {
    // The edit types あ (kana input), x (direct input) and Enter at the start.
    const std::string edit = "\"a\" Enter F10 \"x\" Enter F3 y";
    struct Case {
        const char* name;
        std::string file;
        const char* form;  // after the name in the open message
        std::string edited;
    } cases[] = {
        {"Shift-JIS CR LF", sjis("日本語\r\nかな\r\n"), "", sjis("あx\r\n日本語\r\nかな\r\n")},
        {"Shift-JIS LF", sjis("日本語\nかな\n"), " LF", sjis("あx\n日本語\nかな\n")},
        {"UTF-8 LF", "日本語\n〜かな\n", " UTF-8 LF", "あx\n日本語\n〜かな\n"},
        {"UTF-8 CR LF, Windows' wave dash", "日本語\r\n～", " UTF-8", "あx\r\n日本語\r\n～"},
        {"UTF-8 with a byte order mark", BOM + "日本語\n", " UTF-8 BOM LF", BOM + "あx\n日本語\n"},
        {"UTF-8 BOM CR LF", BOM + "ｶﾅ\r\n", " UTF-8 BOM", BOM + "あx\r\nｶﾅ\r\n"},
        {"ASCII only, LF", "abc\ndef", " LF", sjis("あx\n") + "abc\ndef"},
        {"ASCII only, CR LF", "abc\r\n", "", sjis("あx\r\n") + "abc\r\n"},
        {"mixed line ends", "a\r\nb\nc\r", "", sjis("あx\r\n") + "a\r\nb\nc\r"},
        {"Shift-JIS half-width katakana", "\xB6\xC0\xB6\xC5\r\n", "",
         sjis("あx\r\n") + "\xB6\xC0\xB6\xC5\r\n"},
        {"Shift-JIS ﾅｲ, valid UTF-8 by accident", "\xC5\xB2\n", " LF", sjis("あx\n") + "\xC5\xB2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun unchanged = run_on(c.file, "F2 y F3");
        EXPECT_EQ(unchanged.result.status, 0);
        EXPECT_EQ(unchanged.result.output, "");
        EXPECT_NE(unchanged.screen.find(std::string("【memo.txt") + c.form + "】を開きました"),
                  std::string::npos)
            << unchanged.screen;
        EXPECT_EQ(hex(unchanged.saved), hex(c.file));
        EditorRun edited = run_on(c.file, edit);
        EXPECT_EQ(edited.result.status, 0);
        EXPECT_EQ(hex(edited.saved), hex(c.edited));
    }
}

// An LF document shows and edits as lines: End goes to the end of the first
// line, not of the whole text, and Enter there makes one LF.
TEST(DocumentForms, AnLfDocumentEditsAsLines) {
    EditorRun run = run_on("one\ntwo\n", "F10 End \"!\" Down Home Enter F3 y");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.saved, "one!\n\ntwo\n");
    // Each line ends with the end-of-paragraph mark, as a CR LF line does.
    EXPECT_EQ(run.screen.rfind(" one\u25C2\n two\u25C2\n \u25C2\n", 0), 0u) << run.screen;
}

// Every valid UTF-8 file opens: characters beyond JIS X 0208 are held under
// Windows' codes or user-defined ones, and written back byte for byte,
// unchanged or edited; the terminal's text shows each as itself ("?" for an
// invisible one).
TEST(DocumentForms, EveryUtf8FileOpensAndSavesBackByteForByte) {
    struct Case {
        std::string file, shown;
    } cases[] = {
        {"日本\n😀\n", " 日本◂\n 😀◂\n"},
        {"①②⑳Ⅰ㈱㍉\n", " ①②⑳Ⅰ㈱㍉◂\n"},
        {"髙﨑ⅰ\n", " 髙﨑ⅰ◂\n"},
        {"— é € 😀\n", " — é € 😀◂\n"},
        {"〜\r\n～\r\n", " 〜◂\n ～◂\n"},
        {"あ\u202Eb\n", " あ?b◂\n"},
        // Only Latin-1 letters beyond ASCII: these bytes are also half-width
        // katakana in Shift-JIS (ﾃｩ), but the file is UTF-8.
        {"café\nnaïve façade\n", " café◂\n naïve façade◂\n"},
        {"\xEF\xBB\xBF"
         "café ①髙—€😀 〜～\n",
         " café ①髙—€😀 〜～◂\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EditorRun unchanged = run_on(c.file, "F2 y F3");
        EXPECT_EQ(unchanged.result.status, 0);
        EXPECT_EQ(unchanged.result.output, "");
        EXPECT_EQ(hex(unchanged.saved), hex(c.file));
        EXPECT_EQ(unchanged.screen.rfind(c.shown, 0), 0u) << unchanged.screen;
        // Typed in front, then the whole first line copied and pasted below.
        EditorRun edited = run_on(c.file, "F10 x Ctrl+T Ctrl+C Ctrl+V F3 y");
        std::string first_line = c.file.substr(0, c.file.find('\n') + 1);
        size_t bom = c.file.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
        std::string line = "x" + first_line.substr(bom);
        EXPECT_EQ(hex(edited.saved),
                  hex(c.file.substr(0, bom) + line + line + c.file.substr(first_line.size())));
    }
}

// Refused only when it needs more user-defined codes than there are (1,880):
// the message names the first character that does not fit, and its line.
TEST(DocumentForms, AUtf8FileWithMoreCharactersThanCodesIsRefused) {
    const std::string more = utf8_file_past_the_user_area();
    // Without its last line the file needs every code there is, and fits.
    const std::string file = more.substr(0, more.size() - std::string("x\n\xED\x9E\xA3\n").size());
    EditorRun fits = run_on(file, "F2 y F3");
    EXPECT_EQ(fits.result.output, "");
    EXPECT_TRUE(fits.saved == file);
    EditorRun refused = run_on(more, "F3");
    EXPECT_EQ(refused.result.status, 0);
    EXPECT_EQ(refused.result.output, PAST_THE_USER_AREA_MESSAGE);
    EXPECT_TRUE(refused.saved == more);
}

// The window's font has no glyph for them: every such character is drawn
// as the same marker, a box (with a cross), in video memory; a user-defined
// code that holds nothing (in a Shift-JIS file) stays blank as before.
TEST(DocumentForms, CharactersWithoutAGlyphAreDrawnAsAMarker) {
    auto cells = [](const std::string& file) {
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", file);
        run_installed_script(dir.path(), "@open F3", {"memo.txt"}, dir / "s");
        std::string vram = read_file(dir / "s-open.vram");
        // The first three full-width cells of row 0, from the left margin.
        std::vector<std::string> shapes;
        for (int x0 : {8, 24, 40}) {
            std::string shape;
            for (int y = 0; y < 16; ++y)
                for (int x = x0; x < x0 + 16; ++x) shape += vram_pixel(vram, x, y) ? '#' : '.';
            shapes.push_back(shape);
        }
        return shapes;
    };
    std::vector<std::string> utf8 = cells("\xC3\xA9\xE2\x91\xA0\xF0\x9F\x98\x80\n");  // é①😀
    const std::string& marker = utf8[0];
    EXPECT_EQ(utf8[1], marker);
    EXPECT_EQ(utf8[2], marker);
    // Its first lit scan line is the top of the box, twelve pixels wide.
    size_t top = marker.find('#') / 16;
    EXPECT_EQ(marker.substr(top * 16, 16), "..############..");
    // ① in a Shift-JIS file too; the empty user-defined code 0xF040 is blank.
    std::vector<std::string> sjis = cells("\xF0\x40\x87\x40\n");
    EXPECT_EQ(sjis[0], std::string(256, '.'));
    EXPECT_EQ(sjis[1], marker);
}

// What does not fit in the held text is kept behind it, unchanged, on every
// save: the held part is written back in the file's form. The message names
// the form and the file's bytes the held text stands for; a Shift-JIS file is
// cut before a character that byte 16000 would split.
TEST(DocumentForms, ALongDocumentKeepsWhatDoesNotFit) {
    struct Case {
        std::string start, line;  // the file is start, then the line 3000 times
        const char* message;
    } cases[] = {
        // 10 bytes a line, 8 when held.
        {"", "日本語\n", "【memo.txt UTF-8 LF】先頭20000バイト（残りは保持）"},
        {"", "日本語\r\n", "【memo.txt UTF-8】先頭22000バイト（残りは保持）"},
        // え has its first byte at 15999.
        {"a", "\r\n" + sjis("あいうえ"), "【memo.txt】先頭15999バイトを開きました（残りは保持）"},
    };
    for (const Case& c : cases) {
        std::string file = c.start;
        for (int i = 0; i < 3000; ++i) file += c.line;
        SCOPED_TRACE(c.message);
        EditorRun unchanged = run_on(file, "F2 y F3");
        EXPECT_EQ(unchanged.result.status, 0);
        EXPECT_EQ(status_text(unchanged.screen), c.message) << unchanged.screen;
        EXPECT_TRUE(unchanged.saved == file);
        // The held text is full: the edit cuts its first line.
        EditorRun edited = run_on(file, "Ctrl+D F3 y");
        EXPECT_TRUE(edited.saved == file.substr(file.find('\n') + 1));
    }
}

// A long file whose first part is ASCII only is UTF-8 when the rest of it
// is: text typed into it is saved as UTF-8, not as Shift-JIS among UTF-8.
TEST(DocumentForms, ALongFileIsToldUtf8ByWhatComesAfterItsAsciiStart) {
    std::string lines;
    for (int i = 0; i < 4800; ++i) lines += "aaaaaaaaa\n";  // 48000 bytes
    // The ASCII goes on past what is read at once (48003 bytes), or ends one
    // or two bytes before, so that the first other character is cut there.
    for (const std::string& ascii : {lines + std::string(2000, 'a'), lines + "a", lines + "aa"}) {
        for (const std::string& rest : {std::string("日本\n"), std::string("\x93\xfa\n")}) {
            bool utf8 = rest == "日本\n";
            SCOPED_TRACE(std::to_string(ascii.size()) +
                         (utf8 ? " bytes, then UTF-8" : " bytes, then Shift-JIS"));
            EditorRun edited = run_on(ascii + rest, "Ctrl+D \"a\" Enter F3 y");
            EXPECT_EQ(edited.result.status, 0);
            EXPECT_TRUE(edited.saved == (utf8 ? "あ" : sjis("あ")) + ascii.substr(10) + rest);
        }
    }
}
