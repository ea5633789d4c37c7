/*
 * Builds the tests' input files as byte strings in memory, then writes each to disk whole. UTF-8
 * text is converted to CP932, ended with CR LF, sorted and joined into a dictionary, with its
 * index built in the same pass. Font records are computed from their number alone.
 */
#include "fixtures.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

namespace {

// Converts text between encodings; false when a character does not convert
// (what came before it is kept in out).
bool convert(const char* to, const char* from, const std::string& text, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    // Three bytes out for one in is the worst case here: a half-width katakana is one byte in
    // CP932 and three in UTF-8.
    out.assign(text.size() * 3 + 4, '\0');
    char* in_p = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* out_p = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return r != static_cast<size_t>(-1);
}

}  // namespace

std::string sjis(const std::string& utf8_text) {
    std::string out;
    if (!convert("CP932", "UTF-8", utf8_text, out))
        throw std::runtime_error("not convertible to Shift-JIS: " + utf8_text);
    return out;
}

std::string utf8(const std::string& sjis_bytes) {
    std::string out;
    // The result is ignored: bytes that do not convert end the text early instead of throwing as
    // in sjis.
    convert("UTF-8", "CP932", sjis_bytes, out);
    return out;
}

bool write_fixture_font(const std::string& path, int glyph_height, int records) {
    std::string bytes;
    for (int k = 0; k < records; ++k) {
        std::string record(static_cast<size_t>(glyph_height) * 2, '\0');
        // The top bit lights the leftmost pixel, and k up to 0x7FFF leaves it free: record 6878
        // (0x1ADE) starts 9A DE.
        record[0] = static_cast<char>(0x80 | (k >> 8));
        record[1] = static_cast<char>(k & 0xFF);
        record[2] = static_cast<char>(0xFF);
        record[3] = static_cast<char>(0xFE);
        for (int row = 2; row < glyph_height - 1; ++row) {
            record[2 * row] = static_cast<char>(0x80);
            record[2 * row + 1] = static_cast<char>(0x02);
        }
        record[2 * (glyph_height - 1)] = static_cast<char>(0xFF);
        record[2 * (glyph_height - 1) + 1] = static_cast<char>(0xFE);
        bytes += record;
    }
    return write_file(path, bytes);
}

std::string index_record(uint16_t first_char, uint32_t offset) {
    std::string r;
    r += static_cast<char>(first_char & 0xFF);
    r += static_cast<char>(first_char >> 8);
    // Low byte first, six bytes a record: 0x82A9 with offset 63 becomes A9 82 3F 00 00 00.
    for (int i = 0; i < 4; ++i) r += static_cast<char>((offset >> (8 * i)) & 0xFF);
    return r;
}

std::string dic_line(const std::string& utf8_text) { return sjis(utf8_text) + "\r\n"; }

void write_fixture_dictionary(const std::string& dic_dir, const std::vector<std::string>& utf8_lines) {
    std::vector<std::string> lines;
    for (const auto& l : utf8_lines) lines.push_back(dic_line(l));
    // Grouped by first character (two bytes), each group sorted by bytes.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        // Plain char may be signed, which would put lead bytes such as 0x82 before ASCII; compared
        // unsigned, かk sorts ahead of かく.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    std::string dic, idx;
    // No two-byte code equals 0x10000, so the first line opens a group.
    unsigned current = 0x10000;
    for (const auto& line : lines) {
        unsigned first = (static_cast<unsigned char>(line[0]) << 8) | static_cast<unsigned char>(line[1]);
        if (first != current) {
            idx += index_record(static_cast<uint16_t>(first), static_cast<uint32_t>(dic.size()));
            current = first;
        }
        dic += line;
    }
    // Marks where the last group ends. The lines of fixture_dictionary_lines give offsets 0, 63
    // and 82 for か, と and に, and 101 here.
    idx += index_record(0x0000, static_cast<uint32_t>(dic.size()));
    mkdir(dic_dir.c_str(), 0755);
    write_file(dic_dir + "/jisyo.dic", dic);
    write_file(dic_dir + "/jisyo.idx", idx);
}

const std::vector<std::string>& fixture_dictionary_lines() {
    static const std::vector<std::string> lines = {
        "かんじ /漢字/感じ/幹事/", "かん /缶/巻/",      "かk /書/", "かく /角/核/",
        "にほんご /日本語/",       "とうきょう /東京/",
    };
    return lines;
}

std::string utf8_file_past_the_user_area() {
    std::string file;
    for (uint32_t i = 0; i < 1880; ++i) {  // Hangul syllables, 40 a line
        uint32_t code = 0xAC00 + i;
        uint8_t b[3] = {static_cast<uint8_t>(0xE0 | code >> 12),
                        static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F)),
                        static_cast<uint8_t>(0x80 | (code & 0x3F))};
        file.append(reinterpret_cast<char*>(b), 3);
        if (i % 40 == 39) file += "\n";
    }
    return file + "\nx\n\xED\x9E\xA3\n";  // U+D7A3, the last syllable
}
