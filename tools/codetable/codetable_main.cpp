// miv-codetable OUT.cpp: writes the tables between the editor's Shift-JIS
// (JIS X 0208) codes and Unicode, read from the C library's converters:
// SHIFT_JIS gives each code its character, CP932 the other character that
// Windows files use for a few of them, SHIFT_JISX0213 the three kana codes
// the editor itself makes outside JIS X 0208 (the hiragana forms of ヴ, ヵ, ヶ).
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "input/dictionary_format.h"

namespace {

constexpr int CELLS = 94;

// The character one two-byte code stands for in charset, 0 when none.
uint32_t decode(iconv_t cd, uint16_t sjis) {
    char in[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
    unsigned char out[8];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 2, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        sizeof out - out_left != 4)
        return 0;
    return static_cast<uint32_t>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
}

iconv_t open_converter(const char* charset) {
    iconv_t cd = iconv_open("UTF-32BE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "miv-codetable: the C library has no %s converter\n", charset);
        std::exit(1);
    }
    return cd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: miv-codetable OUT.cpp\n");
        return 2;
    }
    iconv_t jis = open_converter("SHIFT_JIS");
    iconv_t windows = open_converter("CP932");
    iconv_t x0213 = open_converter("SHIFT_JISX0213");

    std::vector<uint32_t> unicode(CELLS * CELLS, 0);
    struct Ambiguous {
        uint16_t sjis;
        uint32_t jis_form, windows_form;
    };
    std::vector<Ambiguous> ambiguous;
    std::map<uint32_t, uint16_t> by_unicode;
    int codes = 0;
    auto add = [&](uint32_t u, uint16_t sjis) {
        if (u > 0xFFFF || u < 0x80 || !by_unicode.emplace(u, sjis).second) {
            std::fprintf(stderr, "miv-codetable: U+%04X (code %04X) cannot be told apart\n", u, sjis);
            std::exit(1);
        }
    };
    for (int row = 0x21; row <= 0x7E; ++row)
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            uint16_t sjis = jis_to_sjis(static_cast<uint16_t>(row << 8 | cell));
            uint32_t u = decode(jis, sjis);
            // The kana codes the editor's katakana swap makes in the hiragana row.
            if (u == 0 && row == 0x24 && cell >= 0x74 && cell <= 0x76) u = decode(x0213, sjis);
            if (u == 0) continue;
            ++codes;
            unicode[(row - 0x21) * CELLS + (cell - 0x21)] = u;
            add(u, sjis);
            uint32_t w = decode(windows, sjis);
            if (w != 0 && w != u) {
                ambiguous.push_back({sjis, u, w});
                add(w, sjis);
            }
        }
    // Closed once, so that the sanitizer build finds no leak when it runs this.
    for (iconv_t cd : {jis, windows, x0213}) iconv_close(cd);

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made during the build by miv-codetable; not kept in the source tree.\n");
    std::fprintf(out, "#include \"text/private/code_table.h\"\n\n");
    std::fprintf(out, "static_assert(%d == CODE_TABLE_CODES);\n", codes);
    std::fprintf(out, "const uint16_t CODE_TABLE_UNICODE[%d] = {", CELLS * CELLS);
    for (size_t i = 0; i < unicode.size(); ++i)
        std::fprintf(out, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", unicode[i]);
    std::fprintf(out, "\n};\n\nconst AmbiguousCode CODE_TABLE_AMBIGUOUS[%zu] = {\n", ambiguous.size());
    for (const Ambiguous& a : ambiguous)
        std::fprintf(out, "    {0x%04X, 0x%04X, 0x%04X},\n", a.sjis, a.jis_form, a.windows_form);
    std::fprintf(out, "};\n\nconst UnicodeCode CODE_TABLE_BY_UNICODE[%zu] = {", by_unicode.size());
    size_t i = 0;
    for (const auto& [u, sjis] : by_unicode)
        std::fprintf(out, "%s{0x%04X, 0x%04X},", i++ % 6 == 0 ? "\n    " : " ", u, sjis);
    std::fprintf(out, "\n};\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "miv-codetable: %d codes, %zu with a second (Windows) character\n", codes,
                 ambiguous.size());
    return 0;
}
