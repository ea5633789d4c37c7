// Shift-JIS helpers of the dictionary tools and the strict EUC-JP conversion.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "tools/dicbuild/dicbuild.h"

namespace dicbuild {

bool is_sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_sjis_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

bool is_font_row(int row) { return (row >= 1 && row <= 8) || (row >= 16 && row <= 84); }

bool bytes_less(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = std::memcmp(a.data(), b.data(), n);
    return c < 0 || (c == 0 && a.size() < b.size());
}

bool is_hiragana(uint16_t code) { return code >= 0x829F && code <= 0x82F1; }

bool is_kanji_like(uint16_t code) {
    if (code == 0x8158 || code == 0x8159 || code == 0x8396) return true;  // 々 〆 ヶ
    return (code >> 8) >= 0x88 && (sjis_to_kuten(code) >> 8) >= 16;
}

bool katakana_to_hiragana(const std::string& sjis, std::string* hiragana) {
    hiragana->clear();
    for (size_t i = 0; i < sjis.size(); i += 2) {
        if (i + 1 >= sjis.size()) return false;
        uint16_t code =
            static_cast<uint16_t>((static_cast<uint8_t>(sjis[i]) << 8) | static_cast<uint8_t>(sjis[i + 1]));
        uint16_t jis = sjis_to_kuten(code);
        if ((jis >> 8) == 5) {
            if ((jis & 0xFF) > 83) return false;  // ヴ ヵ ヶ have no hiragana here
            code = kuten_to_sjis(static_cast<uint16_t>(0x0400 | (jis & 0xFF)));
        } else if (!is_hiragana(code) && code != SJIS_LONG_VOWEL) {
            return false;
        }
        *hiragana += static_cast<char>(code >> 8);
        *hiragana += static_cast<char>(code & 0xFF);
    }
    return true;
}

// First romaji letters of the hiragana of row 4, cells 1 to 83, in code order.
// っ is t, as in SKK's dictionaries; small kana are keyed with x.
constexpr const char* HIRAGANA_LETTERS[] = {
    "x", "a", "x",  "i",  "x", "u", "x",  "e", "x", "o",       // ぁ あ ぃ い ぅ う ぇ え ぉ お
    "k", "g", "k",  "g",  "k", "g", "k",  "g", "k", "g",       // か が き ぎ く ぐ け げ こ ご
    "s", "z", "s",  "zj", "s", "z", "s",  "z", "s", "z",       // さ ざ し じ す ず せ ぜ そ ぞ
    "t", "d", "tc", "d",  "t", "t", "d",  "t", "d", "t", "d",  // た だ ち ぢ っ つ づ て で と ど
    "n", "n", "n",  "n",  "n",                                 // な に ぬ ね の
    "h", "b", "p",  "h",  "b", "p", "hf", "b", "p", "h", "b", "p", "h", "b", "p",  // は ... ぽ
    "m", "m", "m",  "m",  "m",                                                     // ま み む め も
    "x", "y", "x",  "y",  "x", "y",                                                // ゃ や ゅ ゆ ょ よ
    "r", "r", "r",  "r",  "r",                                                     // ら り る れ ろ
    "x", "w", "w",  "w",  "w", "n",                                                // ゎ わ ゐ ゑ を ん
};
static_assert(std::size(HIRAGANA_LETTERS) == 83, "one entry per hiragana cell");

const char* okurigana_letters(uint16_t hiragana) {
    if (!is_hiragana(hiragana)) return "";
    return HIRAGANA_LETTERS[(sjis_to_kuten(hiragana) & 0xFF) - 1];
}

bool is_strict_sjis(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            continue;
        }
        if (!is_sjis_lead(b) || i + 1 >= s.size()) return false;
        uint8_t t = static_cast<uint8_t>(s[i + 1]);
        if (!is_sjis_trail(t)) return false;
        if (!is_font_row(sjis_to_kuten(static_cast<uint16_t>((b << 8) | t)) >> 8)) return false;
        ++i;
    }
    return true;
}

EucToSjis::EucToSjis() {
    iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert EUC-JP to SHIFT_JIS");
    cd_ = cd;
}

EucToSjis::~EucToSjis() { iconv_close(static_cast<iconv_t>(cd_)); }

// glibc's EUC-JP refuses unassigned codes and its SHIFT_JIS has no room for
// JIS X 0212; the check after it refuses half-width katakana and the rows
// the font lacks.
bool EucToSjis::convert(const std::string& euc, std::string* sjis) {
    sjis->assign(euc.size() + 8, '\0');
    char* in = const_cast<char*>(euc.data());
    size_t in_left = euc.size();
    char* out = &(*sjis)[0];
    size_t out_left = sjis->size();
    iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(static_cast<iconv_t>(cd_), &in, &in_left, &out, &out_left);
    if (r == static_cast<size_t>(-1) || in_left != 0) {
        sjis->clear();
        return false;
    }
    sjis->resize(sjis->size() - out_left);
    return is_strict_sjis(*sjis);
}

}  // namespace dicbuild
