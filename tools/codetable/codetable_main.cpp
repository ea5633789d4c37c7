// miv-codetable OUT.cpp: writes the tables between the editor's Shift-JIS
// codes and Unicode, read from the C library's converters: SHIFT_JIS gives
// each JIS X 0208 code its character, CP932 the other character that Windows
// files use for a few of them and Windows' own codes beyond JIS X 0208 (NEC
// row 13, the IBM extensions), SHIFT_JISX0213 the three kana codes the
// editor itself makes outside JIS X 0208 (the hiragana forms of ヴ, ヵ, ヶ) and
// the characters shown for the codes that are left. Beside them, the columns
// the C library's wcwidth gives every code point in its C.UTF-8 locale.
#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "input/dictionary_format.h"
#include "platform/code_table.h"

namespace {

constexpr int CELLS = 94;

// The characters one two-byte code stands for in charset (at most two), 0
// when none.
uint32_t decode(iconv_t cd, uint16_t sjis, uint32_t* second = nullptr) {
    char in[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
    unsigned char out[8];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 2, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool failed = iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1) || in_left != 0;
    size_t n = sizeof out - out_left;
    auto at = [&](size_t i) {
        return static_cast<uint32_t>(out[i]) << 24 | out[i + 1] << 16 | out[i + 2] << 8 | out[i + 3];
    };
    if (failed || (n != 4 && (n != 8 || second == nullptr))) return 0;
    if (second != nullptr) *second = n == 8 ? at(4) : 0;
    return at(0);
}

// The code charset writes a character with, 0 when it has none.
uint16_t encode(iconv_t cd, uint32_t unicode) {
    char in[4] = {static_cast<char>(unicode >> 24), static_cast<char>(unicode >> 16),
                  static_cast<char>(unicode >> 8), static_cast<char>(unicode)};
    unsigned char out[4];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 4, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1) || sizeof out - out_left != 2)
        return 0;
    return static_cast<uint16_t>(out[0] << 8 | out[1]);
}

iconv_t open_converter(const char* charset, bool to_charset = false) {
    iconv_t cd = to_charset ? iconv_open(charset, "UTF-32BE") : iconv_open("UTF-32BE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "miv-codetable: the C library has no %s converter\n", charset);
        std::exit(1);
    }
    return cd;
}

// The runs of code points that wcwidth gives the same columns, up to the
// first code point past Unicode, which starts the last run.
std::vector<ColumnsRun> columns_runs() {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) {
        std::fprintf(stderr, "miv-codetable: the C library has no C.UTF-8 locale\n");
        std::exit(1);
    }
    locale_t previous = uselocale(utf8);
    std::vector<ColumnsRun> runs;
    for (uint32_t code = 0; code <= CODE_POINT_END; ++code) {
        int columns = wcwidth(static_cast<wchar_t>(code));
        if (runs.empty() || runs.back().columns != columns)
            runs.push_back({code, static_cast<int8_t>(columns)});
    }
    uselocale(previous);
    freelocale(utf8);
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: miv-codetable OUT.cpp\n");
        return 2;
    }
    iconv_t jis = open_converter("SHIFT_JIS");
    iconv_t windows = open_converter("CP932");
    iconv_t to_windows = open_converter("CP932", true);
    iconv_t x0213 = open_converter("SHIFT_JISX0213");

    std::vector<uint32_t> unicode(CELLS * CELLS, 0);
    std::vector<uint32_t> ibm(CODE_TABLE_IBM_LEADS * TRAILS_PER_LEAD, 0);
    struct Ambiguous {
        uint16_t sjis;
        uint32_t jis_form, windows_form;
    };
    std::vector<Ambiguous> ambiguous;
    std::map<uint32_t, uint16_t> by_unicode;
    struct Shown {
        uint32_t unicode, mark;
    };
    std::map<uint16_t, Shown> shown;
    int codes = 0, extension_codes = 0;
    auto add = [&](uint32_t u, uint16_t sjis) {
        if (u > 0xFFFF || u < 0x80 || !by_unicode.emplace(u, sjis).second) {
            std::fprintf(stderr, "miv-codetable: U+%04X (code %04X) cannot be told apart\n", u, sjis);
            std::exit(1);
        }
    };
    // Windows' codes beyond JIS X 0208: held where Windows writes the
    // character with them, and only for a character JIS X 0208 lacks.
    auto add_extension = [&](uint32_t u, uint16_t sjis) {
        ++extension_codes;
        if (encode(to_windows, u) == sjis && by_unicode.find(u) == by_unicode.end()) add(u, sjis);
    };
    auto add_shown = [&](uint16_t code, uint16_t sjis) {
        uint32_t mark = 0;
        uint32_t u = decode(x0213, sjis, &mark);
        if (u != 0) shown[code] = {u, mark};
    };
    std::vector<std::pair<uint32_t, uint16_t>> extensions;
    for (int row = 0x21; row <= 0x7E; ++row)
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            uint16_t code = static_cast<uint16_t>(row << 8 | cell);
            uint16_t sjis = jis_to_sjis(code);
            uint32_t u = decode(jis, sjis);
            // The kana codes the editor's katakana swap makes in the hiragana row.
            if (u == 0 && row == 0x24 && cell >= 0x74 && cell <= 0x76) u = decode(x0213, sjis);
            uint32_t w = decode(windows, sjis);
            if (u == 0 && w != 0) {
                unicode[(row - 0x21) * CELLS + (cell - 0x21)] = w;
                extensions.push_back({w, sjis});
                continue;
            }
            if (u == 0) {
                add_shown(code, sjis);
                continue;
            }
            ++codes;
            unicode[(row - 0x21) * CELLS + (cell - 0x21)] = u;
            add(u, sjis);
            if (w != 0 && w != u) {
                ambiguous.push_back({sjis, u, w});
                add(w, sjis);
            }
        }
    for (int lead = CODE_TABLE_IBM_FIRST_LEAD; lead < CODE_TABLE_IBM_FIRST_LEAD + CODE_TABLE_IBM_LEADS;
         ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail_index(static_cast<uint8_t>(trail)) < 0) continue;
            uint16_t sjis = static_cast<uint16_t>(lead << 8 | trail);
            uint32_t w = decode(windows, sjis);
            if (w == 0) {
                add_shown(sjis, sjis);
                continue;
            }
            ibm[(lead - CODE_TABLE_IBM_FIRST_LEAD) * TRAILS_PER_LEAD +
                trail_index(static_cast<uint8_t>(trail))] = w;
            extensions.push_back({w, sjis});
        }
    // After every JIS X 0208 character, which always comes first.
    for (const auto& [u, sjis] : extensions) add_extension(u, sjis);
    // Closed once, so that the sanitizer build finds no leak when it runs this.
    for (iconv_t cd : {jis, windows, to_windows, x0213}) iconv_close(cd);

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made during the build by miv-codetable; not kept in the source tree.\n");
    std::fprintf(out, "#include \"platform/code_table.h\"\n\n");
    std::fprintf(out, "static_assert(%d == CODE_TABLE_CODES);\n", codes);
    std::fprintf(out, "static_assert(%zu == CODE_TABLE_AMBIGUOUS_COUNT);\n", ambiguous.size());
    std::fprintf(out, "const uint16_t CODE_TABLE_UNICODE[%d] = {", CELLS * CELLS);
    for (size_t i = 0; i < unicode.size(); ++i)
        std::fprintf(out, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", unicode[i]);
    std::fprintf(out, "\n};\n\nconst uint16_t CODE_TABLE_IBM[%zu] = {", ibm.size());
    for (size_t i = 0; i < ibm.size(); ++i)
        std::fprintf(out, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", ibm[i]);
    std::fprintf(out, "\n};\n\nconst AmbiguousCode CODE_TABLE_AMBIGUOUS[%zu] = {\n", ambiguous.size());
    for (const Ambiguous& a : ambiguous)
        std::fprintf(out, "    {0x%04X, 0x%04X, 0x%04X},\n", a.sjis, a.jis_form, a.windows_form);
    std::fprintf(out, "};\n\nconst UnicodeCode CODE_TABLE_BY_UNICODE[] = {");
    size_t i = 0;
    for (const auto& [u, sjis] : by_unicode)
        std::fprintf(out, "%s{0x%04X, 0x%04X},", i++ % 6 == 0 ? "\n    " : " ", u, sjis);
    std::fprintf(out, "\n};\nconst size_t CODE_TABLE_BY_UNICODE_COUNT = %zu;\n", by_unicode.size());
    std::fprintf(out, "\nconst ShownCode CODE_TABLE_SHOWN[] = {");
    i = 0;
    for (const auto& [code, s] : shown)
        std::fprintf(out, "%s{0x%04X, 0x%04X, 0x%04X},", i++ % 4 == 0 ? "\n    " : " ", code, s.unicode,
                     s.mark);
    std::fprintf(out, "\n};\nconst size_t CODE_TABLE_SHOWN_COUNT = %zu;\n", shown.size());
    std::vector<ColumnsRun> runs = columns_runs();
    std::fprintf(out, "\nconst ColumnsRun CODE_TABLE_COLUMNS[] = {");
    i = 0;
    for (const ColumnsRun& r : runs)
        std::fprintf(out, "%s{0x%05X, %d},", i++ % 6 == 0 ? "\n    " : " ", r.first, r.columns);
    std::fprintf(out, "\n};\nconst size_t CODE_TABLE_COLUMNS_COUNT = %zu;\n", runs.size());
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr,
                 "miv-codetable: %d codes, %zu with a second (Windows) character, %d of Windows' own, "
                 "%zu shown from JIS X 0213, %zu runs of columns\n",
                 codes, ambiguous.size(), extension_codes, shown.size(), runs.size());
    return 0;
}
