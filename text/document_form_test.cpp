// The document forms: the generated tables against the C library's own
// converters, and the conversions of files and pasted text on small cases.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "text/text.h"

namespace {

std::string iconv_convert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 4 + 8, '\0');
    char* inp = const_cast<char*>(in.data());
    char* outp = out.data();
    size_t in_left = in.size(), out_left = out.size();
    size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "(not convertible)";
    out.resize(out.size() - out_left);
    return out;
}

struct Read {
    std::string held;
    HeldText result;
};

Read read_form(const std::string& file) {
    static uint8_t text[MAX_TEXT_BYTES];
    Read r;
    r.result = read_document_form(reinterpret_cast<const uint8_t*>(file.data()),
                                  static_cast<uint32_t>(file.size()), true, text, MAX_TEXT_BYTES);
    r.held.assign(reinterpret_cast<char*>(text), r.result.held_length);
    return r;
}

std::string write_form(const std::string& held) {
    static uint8_t out[MAX_FILE_BYTES];
    uint32_t n = write_document_form(reinterpret_cast<const uint8_t*>(held.data()),
                                     static_cast<uint32_t>(held.size()), out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
}

// Every two-byte code the editor draws, in order, with an LF after each row.
std::string every_held_code() {
    std::string s;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::string c{static_cast<char>(lead), static_cast<char>(trail)};
            if (iconv_convert("UTF-8", "SHIFT_JIS", c) != "(not convertible)") s += c;
        }
        s += "\n";
    }
    return s;
}

}  // namespace

// The table made at build time gives each JIS X 0208 code the character the
// C library gives it, and reads every one of them back to the same code.
TEST(DocumentForm, EveryCodeRoundTripsAsTheCLibraryConvertsIt) {
    std::string held_lf = every_held_code();
    std::string utf8 = iconv_convert("UTF-8", "SHIFT_JIS", held_lf);
    Read r = read_form(utf8);
    EXPECT_EQ(r.result.refused, 0u) << std::hex << r.result.refused;
    EXPECT_TRUE(document_form.utf8 && document_form.lf_line_ends && !document_form.byte_order_mark);
    EXPECT_EQ(r.held.size(), held_lf.size() + 47);  // one LF (held as CR LF) for each of 47 lead bytes
    EXPECT_TRUE(write_form(r.held) == utf8);
    // Half-width katakana and ASCII, and the kana codes of the katakana swap
    // (ゔ ゕ ゖ), which JIS X 0208 leaves out but the editor makes.
    std::string kana = "｡ｱｶﾝﾞﾟ~\\ゔゕゖ\n";
    r = read_form(kana);
    EXPECT_EQ(r.held, "\xA1\xB1\xB6\xDD\xDE\xDF~\\\x82\xF2\x82\xF3\x82\xF4\r\n");
    EXPECT_EQ(write_form(r.held), kana);
}

// Each ambiguous code is written with the character the file used for it;
// a code the file never showed follows the others, else JIS X 0208's own.
TEST(DocumentForm, AmbiguousCodesKeepTheFormOfTheFile) {
    const std::string held_all = "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA";
    struct Case {
        const char* file;
        const char* written;  // the held text of all six codes, written in this form
    } cases[] = {
        {"〜‖−¢£¬", "〜‖−¢£¬"}, {"～∥－￠￡￢", "～∥－￠￡￢"}, {"～", "～∥－￠￡￢"}, {"あ", "〜‖−¢£¬"},
        {"〜∥", "〜∥−¢£¬"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Read r = read_form(c.file);
        ASSERT_EQ(r.result.refused, 0u);
        EXPECT_EQ(write_form(r.held), c.file);
        EXPECT_EQ(write_form(held_all), c.written);
    }
    // Both characters of one code come back: the second is held as a
    // character without a code.
    Read r = read_form("a\n〜b\n～");
    EXPECT_EQ(r.result.refused, 0u);
    EXPECT_EQ(r.held,
              "a\r\n\x81\x60"
              "b\r\n\xF0\x40");
    EXPECT_EQ(write_form(r.held), "a\n〜b\n～");
}

TEST(DocumentForm, FormsAreToldFromTheBytes) {
    struct Case {
        const char* name;
        std::string file;
        std::string held;
        const char* label;
    } cases[] = {
        {"Shift-JIS CR LF", "\x93\xfa\r\n", "\x93\xfa\r\n", ""},
        {"Shift-JIS LF", "\x93\xfa\na\n", "\x93\xfa\r\na\r\n", "LF"},
        {"Shift-JIS with one CR keeps its LFs", "a\nb\r\n", "a\nb\r\n", ""},
        {"a CR alone", "a\rb", "a\rb", ""},
        {"ASCII only is Shift-JIS", "abc\n", "abc\r\n", "LF"},
        {"no line end at all", "abc", "abc", ""},
        {"UTF-8 LF", "日\n", "\x93\xfa\r\n", "UTF-8 LF"},
        {"UTF-8 CR LF", "日\r\n", "\x93\xfa\r\n", "UTF-8"},
        {"UTF-8 BOM", "\xEF\xBB\xBF日\r\n", "\x93\xfa\r\n", "UTF-8 BOM"},
        {"a BOM and ASCII",
         "\xEF\xBB\xBF"
         "a\n",
         "a\r\n", "UTF-8 BOM LF"},
        {"Shift-JIS ﾅｲ is valid UTF-8 by accident", "\xC5\xB2\r\n", "\xC5\xB2\r\n", ""},
        {"overlong UTF-8 is Shift-JIS", "\xC0\xAF\xE3\x81\x82", "\xC0\xAF\xE3\x81\x82", ""},
        {"an encoded surrogate is Shift-JIS", "\xED\xA0\x80", "\xED\xA0\x80", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read_form(c.file);
        EXPECT_EQ(r.result.refused, 0u);
        EXPECT_EQ(r.held, c.held);
        EXPECT_STREQ(document_form_label(), c.label);
        EXPECT_EQ(write_form(r.held), c.file);
    }
}

// Windows' codes beyond JIS X 0208 are held as themselves; a character
// without any code takes the next user-defined code (0xF040, 0xF041, ...,
// 0xF07E, 0xF080), the same one each time it comes again.
TEST(DocumentForm, CharactersBeyondJisX0208AreHeldAndWrittenBack) {
    struct Case {
        std::string file, held;
    } cases[] = {
        {"a\n😀", "a\r\n\xF0\x40"},
        {"一\r\n\r\n丂", "\x88\xEA\r\n\r\n\xF0\x40"},   // a JIS X 0213 kanji
        {"①Ⅰⅰ㈱", "\x87\x40\x87\x54\xFA\x40\x87\x8A"},  // Windows' own codes for Ⅰ (not 0xFA4A) and ⅰ
        {"髙﨑纊", "\xFB\xFC\xFA\xB1\xFA\x5C"},         // IBM's, not the NEC-selected copies
        {"ｶﾅ¥é¥", "\xB6\xC5\xF0\x40\xF0\x41\xF0\x40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Read r = read_form(c.file);
        EXPECT_EQ(r.result.refused, 0u);
        EXPECT_EQ(r.held, c.held);
        EXPECT_EQ(write_form(r.held), c.file);
    }
    // The 64th code skips the trail byte 0x7F; the last is 0xF9FC.
    std::string file, held;
    for (uint32_t i = 0; i < 1880; ++i) {
        uint32_t code = 0xAC00 + i;
        file +=
            std::string{static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                        static_cast<char>(0x80 | (code & 0x3F))};
    }
    Read r = read_form(file);
    EXPECT_EQ(r.result.refused, 0u);
    ASSERT_EQ(r.held.size(), 2u * 1880);
    EXPECT_EQ(r.held.substr(2 * 62, 6), "\xF0\x7E\xF0\x80\xF0\x81");
    EXPECT_EQ(r.held.substr(2 * 1879), "\xF9\xFC");
    EXPECT_EQ(write_form(r.held), file);
    r = read_form(file + "a\rb\r\xED\x9E\xA3");  // one more: refused, with its line
    EXPECT_EQ(r.result.refused, 0xD7A3u);
    EXPECT_EQ(r.result.refused_line, 3u);
}

// Every code of Windows' Shift-JIS but the user-defined area reads back to
// the code Windows writes its character with, and writes back the same.
TEST(DocumentForm, EveryWindowsCodeRoundTrips) {
    std::string file;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if ((lead >= 0xA0 && lead < 0xE0) || (lead >= 0xF0 && lead <= 0xF9)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string c{static_cast<char>(lead), static_cast<char>(trail)};
            std::string u = iconv_convert("UTF-8", "CP932", c);
            if (trail == 0x7F || u == "(not convertible)") continue;
            file += u;
        }
    }
    Read r = read_form(file);
    EXPECT_EQ(r.result.refused, 0u);
    EXPECT_TRUE(r.held == iconv_convert("CP932", "UTF-8", file));
    EXPECT_TRUE(write_form(r.held) == file);
}

// Held text that no character stands for still makes valid UTF-8.
TEST(DocumentForm, HeldBytesWithoutACharacterAreWrittenAsGeta) {
    read_form("あ");
    EXPECT_EQ(write_form("\x82\xa0\x80\xA0\xF0\x40\x82\x7F"
                         "a\x82"),
              "あ〓〓〓〓\x7F"
              "a〓");
    // The terminating line end of the buffer is never looked at.
    read_form("あ\n");
    EXPECT_EQ(write_form("a\r"), "a\r");
}

TEST(DocumentForm, PastedTextBecomesHeldTextWithGetaForTheRest) {
    struct Case {
        std::string pasted, held;
        uint16_t replaced;
    } cases[] = {
        {"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd", 0},
        {"日本語ｶﾅ\t~", "\x93\xfa\x96\x7b\x8c\xea\xB6\xC5\t~", 0},
        {"〜～", "\x81\x60\x81\x60", 0},
        {"😀x①", "\x81\xACx\x87\x40", 1},
        {std::string("a\0b\xFF", 4),
         "a\x81\xAC"
         "b\x81\xAC",
         2},
        {"\xE3\x81", "\x81\xAC\x81\xAC", 2},
        {"\xCD\xCA", "\x81\xAC\x81\xAC", 2},  // cut-off leads whose low bits read as CR and LF
    };
    uint8_t out[64];
    read_form("a");  // a Shift-JIS document
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        uint16_t replaced = 99;
        uint32_t n = held_text_of_utf8(reinterpret_cast<const uint8_t*>(c.pasted.data()),
                                       static_cast<uint32_t>(c.pasted.size()), out, sizeof out, replaced);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.held);
        EXPECT_EQ(replaced, c.replaced);
    }
    // A UTF-8 document holds a character without a code under a user-defined
    // code, the same for the same character; a byte that is no UTF-8 is 〓.
    read_form("\xE3\x81\x82");
    const std::string pasted = "😀é😀\xFF";
    uint16_t geta = 0;
    uint32_t n = held_text_of_utf8(reinterpret_cast<const uint8_t*>(pasted.data()),
                                   static_cast<uint32_t>(pasted.size()), out, sizeof out, geta);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "\xF0\x40\xF0\x41\xF0\x40\x81\xAC");
    EXPECT_EQ(geta, 1);
    EXPECT_EQ(write_form(std::string(reinterpret_cast<char*>(out), n)), "😀é😀〓");
    // Exactly full fits; one byte short is refused as a whole.
    uint16_t replaced = 0;
    const std::string two_lines = "あ\n";
    EXPECT_EQ(held_text_of_utf8(reinterpret_cast<const uint8_t*>(two_lines.data()), 4, out, 4, replaced), 4u);
    EXPECT_EQ(held_text_of_utf8(reinterpret_cast<const uint8_t*>(two_lines.data()), 4, out, 3, replaced), 4u);
}

// The rest of a long file is read in pieces, which may cut a character.
TEST(DocumentForm, Utf8ScanTakesCharactersCutBetweenPieces) {
    auto scan_in_two = [](const std::string& bytes, size_t cut) {
        Utf8Scan scan = {{}, 0, true, false};
        scan_utf8(scan, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(cut), false);
        scan_utf8(scan, reinterpret_cast<const uint8_t*>(bytes.data()) + cut,
                  static_cast<uint32_t>(bytes.size() - cut), true);
        return std::string(scan.valid ? "valid" : "broken") + (scan.beyond_ascii ? " beyond ASCII" : "");
    };
    const struct {
        std::string bytes;
        const char* result;
    } cases[] = {
        {"a日本😀b", "valid beyond ASCII"},
        {"abc", "valid"},
        {"a\xE6\x97", "broken"},  // cut off by the end of the file
        {"\xE6\x97"
         "A",
         "broken"},              // a lead without its continuation
        {"ab\x80", "broken"},    // a continuation alone
        {"\x93\xfa", "broken"},  // Shift-JIS
    };
    for (const auto& c : cases)
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(c.bytes + " cut at " + std::to_string(cut));
            EXPECT_EQ(scan_in_two(c.bytes, cut), c.result);
        }
}
