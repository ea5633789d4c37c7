/*
 * Turns Japanese text into units: a written form, its hiragana reading and the romaji keys that
 * type it. The two sentence readers join wrapped lines, cut at full stops and drop repeats.
 * mecab_units passes the sentences to mecab through a temporary file, parses the answer into
 * tokens, and sentence_units groups these by kind. add_unit is the common last step, also for
 * ready-made lists from read_unit_list: it normalises, checks, keys and counts each candidate.
 * Results are appended to the caller's vectors and added to its counts, so several calls can fill
 * the same ones.
 */
#include "tools/measure/units.h"

#include <glob.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "tools/dicbuild/mecab_process.h"

namespace {

constexpr int MIN_JAPANESE_CHARS = 5;  // shorter lines are mostly headings and options

// Decodes by the lead byte alone and expects valid UTF-8. For の (E3 81 AE) the lead gives n = 3
// and the bits 0x3; the two following bytes add six bits each, giving 0xC1 and then 0x306E. A
// sequence cut off by the end of the string still yields one code point, made from the bytes there
// are.
std::vector<char32_t> code_points(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

// The inverse of code_points, with the length chosen by the size of the code point. 0x306E takes
// the three-byte branch: 0xE0 | 3, 0x80 | 1 and 0x80 | 0x2E give E3 81 AE.
std::string to_utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The long mark ー (0x30FC) lies outside this range, so a surface containing it is not all hiragana
// and is not joined to the word before it.
bool is_hiragana(char32_t cp) { return cp >= 0x3041 && cp <= 0x3096; }
// The three single values are 々, 〆 and ヶ, which stand outside the main ideograph block but are
// written as part of words. Ideographs in the extension blocks do not count here.
bool is_kanji_like(char32_t cp) {
    return (cp >= 0x4E00 && cp <= 0x9FFF) || cp == 0x3005 || cp == 0x3006 || cp == 0x30F6;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the file is decompressed depends on its name ending in .gz, not on its content. On
// failure text may hold the part read so far, so callers must look at the result first.
bool read_whole_file(const std::string& path, std::string& text) {
    text.clear();
    if (ends_with(path, ".gz")) {
        gzFile in = gzopen(path.c_str(), "rb");
        if (in == nullptr) return false;
        char buf[65536];
        int n;
        while ((n = gzread(in, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        // gzread gives 0 at the end of the data and a negative number on an error, so the last n
        // tells why the loop stopped.
        bool ok = n == 0;
        gzclose(in);
        return ok;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Counts lead bytes instead of decoding. Continuation bytes are 0x80 to 0xBF and cannot fall in
// the tested range, so a character adds at most one. Kana and the full stop 。 count as well as
// kanji: こんにちは gives 5 and just reaches the minimum.
int japanese_chars(const std::string& line) {
    int n = 0;
    for (unsigned char c : line) n += (c >= 0xE3 && c <= 0xE9) ? 1 : 0;  // U+3000 to U+9FFF
    return n;
}

// Each piece keeps its full stop, which is three bytes long, hence the steps of 3. A paragraph of
// two sentences where the second has no stop gives two lines, the second from the tail after the
// loop. An empty paragraph adds nothing.
void split_sentences(const std::string& paragraph, std::vector<std::string>& lines) {
    static const std::string full_stop = "\xE3\x80\x82";  // 。
    size_t start = 0;
    for (size_t stop; (stop = paragraph.find(full_stop, start)) != std::string::npos; start = stop + 3)
        lines.push_back(paragraph.substr(start, stop + 3 - start));
    if (start < paragraph.size()) lines.push_back(paragraph.substr(start));
}

// Plain text wrapped at a width, even inside words: paragraphs are joined.
void text_sentences(const std::string& text, std::vector<std::string>& out,
                    std::unordered_set<std::string>& seen) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string paragraph;
    for (std::string line; std::getline(in, line);) {
        // Without this a blank line in a file with CRLF line ends would hold a \r, would not be
        // seen as blank, and two paragraphs would run together.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            split_sentences(paragraph, lines);
            paragraph.clear();
            continue;
        }
        // Nothing is put between the joined lines, because Japanese may be wrapped inside a word:
        // 書い at the end of one line and た on the next must become 書いた again. Only the indent is
        // dropped.
        paragraph += line.substr(start);
    }
    // The last paragraph often has no blank line after it, so it is cut here.
    split_sentences(paragraph, lines);
    // The length test comes first, so short lines are not stored in seen. The caller owns seen,
    // which lets repeats be dropped across several files.
    for (auto& l : lines)
        if (japanese_chars(l) >= MIN_JAPANESE_CHARS && seen.insert(l).second) out.push_back(l);
}

// Hiragana to romaji, two-kana rows first. Where the composer has more than
// one spelling, the one whose first key is the dictionary's okurigana letter
// (and the shortest) is taken.
struct KanaKeys {
    const char* kana;
    const char* keys;
};
// romaji_for takes the first row that matches, so a two-kana row must stand before the row of its
// first kana. With ふ ahead of ふぁ the result would be "hula" instead of "fa", and with き ahead of
// きゃ the reading would be refused, since ゃ alone has no row.
constexpr KanaKeys KANA_KEYS[] = {
    {"きゃ", "kya"}, {"きゅ", "kyu"}, {"きょ", "kyo"}, {"ぎゃ", "gya"}, {"ぎゅ", "gyu"}, {"ぎょ", "gyo"},
    {"しゃ", "sya"}, {"しゅ", "syu"}, {"しぇ", "sye"}, {"しょ", "syo"}, {"じゃ", "ja"},  {"じゅ", "ju"},
    {"じぇ", "je"},  {"じょ", "jo"},  {"ちゃ", "tya"}, {"ちゅ", "tyu"}, {"ちぇ", "tye"}, {"ちょ", "tyo"},
    {"ぢゃ", "dya"}, {"ぢゅ", "dyu"}, {"ぢょ", "dyo"}, {"にゃ", "nya"}, {"にゅ", "nyu"}, {"にょ", "nyo"},
    {"ひゃ", "hya"}, {"ひゅ", "hyu"}, {"ひょ", "hyo"}, {"びゃ", "bya"}, {"びゅ", "byu"}, {"びょ", "byo"},
    {"ぴゃ", "pya"}, {"ぴゅ", "pyu"}, {"ぴょ", "pyo"}, {"みゃ", "mya"}, {"みゅ", "myu"}, {"みょ", "myo"},
    {"りゃ", "rya"}, {"りゅ", "ryu"}, {"りょ", "ryo"}, {"ふぁ", "fa"},  {"ふぃ", "fi"},  {"ふぇ", "fe"},
    {"ふぉ", "fo"},  {"てぃ", "thi"}, {"でぃ", "dhi"}, {"でゅ", "dhu"}, {"うぃ", "wi"},  {"うぇ", "we"},
    {"あ", "a"},     {"い", "i"},     {"う", "u"},     {"え", "e"},     {"お", "o"},     {"か", "ka"},
    {"き", "ki"},    {"く", "ku"},    {"け", "ke"},    {"こ", "ko"},    {"が", "ga"},    {"ぎ", "gi"},
    {"ぐ", "gu"},    {"げ", "ge"},    {"ご", "go"},    {"さ", "sa"},    {"し", "si"},    {"す", "su"},
    {"せ", "se"},    {"そ", "so"},    {"ざ", "za"},    {"じ", "zi"},    {"ず", "zu"},    {"ぜ", "ze"},
    {"ぞ", "zo"},    {"た", "ta"},    {"ち", "ti"},    {"つ", "tu"},    {"て", "te"},    {"と", "to"},
    {"だ", "da"},    {"ぢ", "di"},    {"づ", "du"},    {"で", "de"},    {"ど", "do"},    {"な", "na"},
    {"に", "ni"},    {"ぬ", "nu"},    {"ね", "ne"},    {"の", "no"},    {"は", "ha"},    {"ひ", "hi"},
    {"ふ", "hu"},    {"へ", "he"},    {"ほ", "ho"},    {"ば", "ba"},    {"び", "bi"},    {"ぶ", "bu"},
    {"べ", "be"},    {"ぼ", "bo"},    {"ぱ", "pa"},    {"ぴ", "pi"},    {"ぷ", "pu"},    {"ぺ", "pe"},
    {"ぽ", "po"},    {"ま", "ma"},    {"み", "mi"},    {"む", "mu"},    {"め", "me"},    {"も", "mo"},
    {"や", "ya"},    {"ゆ", "yu"},    {"よ", "yo"},    {"ら", "ra"},    {"り", "ri"},    {"る", "ru"},
    {"れ", "re"},    {"ろ", "ro"},    {"わ", "wa"},    {"を", "wo"},    {"ぁ", "la"},    {"ぃ", "li"},
    {"ぅ", "lu"},    {"ぇ", "le"},    {"ぉ", "lo"},    {"ー", "-"},
};
// っ and ん have no rows in the table because their keys depend on the kana that follows; romaji_for
// handles them separately.
const std::string SMALL_TU = "っ";
const std::string N_KANA = "ん";

bool is_vowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

// Reads mecab's output until read returns 0 or an error, then lets finish_mecab decide whether the
// run succeeded. On failure output may already hold text, which must not be used.
bool run_mecab(const std::string& input_path, std::string& output, std::string& error) {
    MecabProcess mecab;
    if (!start_mecab(input_path, mecab, error)) return false;
    output.clear();
    char buf[65536];
    for (ssize_t n; (n = read(mecab.output, buf, sizeof buf)) > 0;)
        output.append(buf, static_cast<size_t>(n));
    close(mecab.output);
    if (!finish_mecab(mecab)) {
        error = "mecab failed (install mecab and mecab-ipadic-utf8)";
        return false;
    }
    return true;
}

// One line of mecab output. Fields that the line lacks stay empty, and the tests below then simply
// do not match.
struct Token {
    std::string surface;
    std::string pos;
    std::string pos_detail;  // the second level of the part of speech (接続助詞)
    std::string form;        // conjugated form
    std::string reading;     // katakana, empty for unknown words
};

// An empty string gives false, so an empty surface is not taken for an ending or a particle.
bool all_hiragana(const std::string& s) {
    for (char32_t cp : code_points(s))
        if (!is_hiragana(cp)) return false;
    return !s.empty();
}

bool has_kanji(const std::string& s) {
    for (char32_t cp : code_points(s))
        if (is_kanji_like(cp)) return true;
    return false;
}

// Adds the unit of a surface and katakana reading, or counts why not.
void add_unit(std::string surface, const std::string& katakana, std::vector<Unit>& units, UnitCounts& counts,
              int tail_kana = 0) {
    // Each call ends in exactly one of units, untypable or not_jis, so tokens grows by the same
    // amount as those three together. A new early return must add to one of them to keep that sum.
    ++counts.tokens;
    std::string reading;
    if (!katakana_to_hiragana(katakana, reading)) {
        ++counts.untypable;
        return;
    }
    // Leading hiragana are typed as kana, not converted.
    std::vector<char32_t> s = code_points(surface), r = code_points(reading);
    // Counts the hiragana that surface and reading share at the front. For お茶 with the reading
    // おちゃ, lead is 1 and the unit becomes 茶 with ちゃ. The comparison stops at the first kanji, so
    // kana after it stay in the unit.
    size_t lead = 0;
    while (lead < s.size() && lead < r.size() && is_hiragana(s[lead]) && s[lead] == r[lead]) ++lead;
    if (lead > 0) {
        std::string ns, nr;
        for (size_t i = lead; i < s.size(); ++i) ns += to_utf8(s[i]);
        for (size_t i = lead; i < r.size(); ++i) nr += to_utf8(r[i]);
        surface = ns;
        reading = nr;
    }
    // Tested after the leading kana are gone, so the check and the character count below apply to
    // what is really converted.
    if (!is_jis_text(surface)) {
        ++counts.not_jis;
        return;
    }
    Unit u;
    u.surface = surface;
    u.reading = reading;
    u.chars = utf8_chars(surface);
    u.tail_kana = tail_kana;
    // The length limit is applied here for every source of units, including lists and joined forms
    // that were not measured before. The empty test catches an entry written wholly in hiragana,
    // whose surface and reading were both stripped away.
    if (utf8_chars(reading) > MAX_READING_KANA || reading.empty() ||
        !romaji_for(reading, u.romaji, &u.pending)) {
        ++counts.untypable;
        return;
    }
    ++counts.units;
    units.push_back(u);
}

// Accepts particles of every sort, unlike is_ending_kana. A reading is required because the caller
// appends it to the word's reading, and a gap there would make keys and surface disagree.
bool is_particle_kana(const Token& t) {
    return (t.pos == "助詞" || t.pos == "助動詞") && all_hiragana(t.surface) && !t.reading.empty();
}

// What a writer types on after a verb or adjective in the same composition:
// its auxiliaries (ない, た, ます) and the conjunctive endings.
bool is_ending_kana(const Token& t) {
    if (!all_hiragana(t.surface) || t.reading.empty()) return false;
    if (t.pos == "助動詞") return true;
    // The 接続助詞 test below separates the で of 飲んで from the case particle で of a place or means.
    // Other conjunctive particles, such as が, are not in the list and end the word.
    static const char* const endings[] = {"て", "で", "ば", "たり", "だり"};
    if (t.pos != "助詞" || t.pos_detail != "接続助詞") return false;
    for (const char* e : endings)
        if (t.surface == e) return true;
    return false;
}

// Walks the tokens once. Whenever a following token is joined to a word, i moves on to it, so it
// is not visited again as a word of its own. Tokens passed over here do not reach add_unit and
// appear in no count.
void sentence_units(const std::vector<Token>& tokens, UnitKind kind, std::vector<Unit>& units,
                    UnitCounts& counts) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.reading.empty() || !has_kanji(t.surface)) continue;
        std::string surface = t.surface, reading = t.reading;
        // After a figure in ASCII digits mecab takes 月 for the moon (ツキ);
        // in a date a writer types it がつ.
        if (t.surface == "月" && i > 0 && tokens[i - 1].pos_detail == "数") reading = "ガツ";
        bool inflects = t.pos == "動詞" || t.pos == "形容詞";
        if (kind == UnitKind::inflected) {
            if (!inflects) continue;
            // Adds endings while the whole reading stays within the limit. 書か + なかっ + た grows from
            // カカ to カカナカッタ, 6 kana. A verb with no ending after it is still a unit.
            while (i + 1 < tokens.size() && is_ending_kana(tokens[i + 1]) &&
                   utf8_chars(reading) + utf8_chars(tokens[i + 1].reading) <= MAX_READING_KANA) {
                surface += tokens[i + 1].surface;
                reading += tokens[i + 1].reading;
                ++i;
            }
            add_unit(surface, reading, units, counts);
            continue;
        }
        // This form (思っ) cannot stand alone, so the next kana token is joined: 思っ + て becomes 思って,
        // オモッテ. It happens before the phrase step, so this て is not counted in tail_kana and a
        // phrase still needs a further particle.
        if (inflects && t.form == "連用タ接続" && i + 1 < tokens.size() &&
            all_hiragana(tokens[i + 1].surface) && !tokens[i + 1].reading.empty()) {
            surface += tokens[i + 1].surface;
            reading += tokens[i + 1].reading;
            ++i;
        }
        if (kind == UnitKind::phrase) {
            size_t followers = 0;
            int tail_kana = 0;
            while (i + 1 < tokens.size() && is_particle_kana(tokens[i + 1])) {
                const Token& p = tokens[i + 1];
                // Small kana count as characters too. With 17 kana so far, から would make 19, over
                // the limit of 18, so the phrase ends before it.
                if (utf8_chars(reading) + utf8_chars(p.reading) > MAX_READING_KANA) break;
                surface += p.surface;
                reading += p.reading;
                // For 今日 + は the reading is キョウハ and tail_kana is 1, so a caller can tell the
                // word's own kana from those of the particles.
                tail_kana += utf8_chars(p.reading);
                ++followers;
                ++i;
            }
            if (followers == 0) continue;
            add_unit(surface, reading, units, counts, tail_kana);
            continue;
        }
        add_unit(surface, reading, units, counts);
    }
}

}  // namespace

namespace {

struct UnitKindNames {
    UnitKind kind;
    const char* name;
    const char* tokens;
    const char* plural;
};
constexpr UnitKindNames UNIT_KINDS[] = {
    {UnitKind::word, "word", "tokens with a kanji", "words"},
    {UnitKind::phrase, "phrase", "words with particles after them", "phrases"},
    {UnitKind::inflected, "inflected", "verbs and adjectives with a kanji", "inflected words"},
};

// A kind without a row falls back to the first one, so the result always refers to a row of the
// static table and its strings stay valid.
const UnitKindNames& names_of(UnitKind kind) {
    for (const auto& k : UNIT_KINDS)
        if (k.kind == kind) return k;
    return UNIT_KINDS[0];
}

}  // namespace

bool option_value(int argc, char** argv, int& i, std::string& into) {
    if (i + 1 >= argc) return false;
    into = argv[++i];
    return true;
}

int take_shared_option(int argc, char** argv, int& i, SharedOptions& options) {
    const std::string a = argv[i];
    std::string value;
    if (a == "--verbose") {
        options.verbose = true;
        return 1;
    }
    // The local value doubles as a marker: into points to it when the argument is not one of the
    // four plain string options. Then only --unit and --limit go on, as their text must be
    // converted first; anything else returns 0 with i unmoved.
    std::string* into = a == "--corpus" ? &options.corpus
                        : a == "--part" ? &options.part
                        : a == "--text" ? &options.text
                        : a == "--name" ? &options.name
                                        : &value;
    if (into == &value && a != "--unit" && a != "--limit") return 0;
    if (!option_value(argc, argv, i, *into)) return -1;
    if (a == "--unit" && !unit_kind_named(value, options.unit_kind)) return -1;
    if (a == "--limit") options.limit = std::atol(value.c_str());
    return 1;
}

// kind is left as it was when no name matches, so a default set before the call survives.
bool unit_kind_named(const std::string& name, UnitKind& kind) {
    for (const auto& k : UNIT_KINDS) {
        if (name == k.name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

const char* unit_kind_tokens(UnitKind kind) { return names_of(kind).tokens; }
const char* unit_kind_plural(UnitKind kind) { return names_of(kind).plural; }

// A final っ stays in the reading and its t follows: おもっ shows as おもっt. A final ん is not composed
// yet, so it is replaced by its n: ほん shows as ほn.
std::string composing_text(const Unit& u) {
    if (u.pending == "n" && ends_with(u.reading, N_KANA))
        return u.reading.substr(0, u.reading.size() - N_KANA.size()) + u.pending;
    return u.reading + u.pending;
}

int utf8_chars(const std::string& utf8) { return static_cast<int>(code_points(utf8).size()); }

bool katakana_to_hiragana(const std::string& utf8, std::string& hiragana) {
    hiragana.clear();
    for (char32_t cp : code_points(utf8)) {
        // The katakana from ァ to ン lie 0x60 above their hiragana: カ, 0x30AB, becomes か, 0x304B. ー
        // and hiragana pass unchanged, and another character ends the conversion with only the
        // part before it in hiragana.
        if (cp >= 0x30A1 && cp <= 0x30F3)
            cp -= 0x60;
        else if (cp != 0x30FC && !is_hiragana(cp))
            return false;
        // Only hiragana input gets this far with these values; the katakana ヴ, ヵ and ヶ lie above
        // 0x30F3 and were refused above.
        if (cp == 0x3094 || cp == 0x3095 || cp == 0x3096) return false;  // ゔ ゕ ゖ
        hiragana += to_utf8(cp);
    }
    return true;
}

bool is_jis_text(const std::string& utf8) {
    // Opened on the first call and kept for later ones, which therefore share its conversion
    // state.
    static iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // EUC-JP needs at most three bytes for a character, and those outside ASCII take at least two
    // in UTF-8, so twice the input is enough room. A failure below is then due to the text and not
    // to lack of space.
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = &out[0];
    size_t out_left = out.size();
    // Returns the shared descriptor to its initial state, so that a conversion that stopped midway
    // in an earlier call cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
    out.resize(out.size() - out_left);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) return false;                // the units are full-width text
        if (b == 0x8E || b == 0x8F) return false;  // half-width kana, JIS X 0212
        // What remains are two-byte characters, so this skips the second byte and the loop's own
        // step moves to the next lead byte.
        ++i;
    }
    return true;
}

// がっこう becomes the pieces ga, *t, ko, u and then "gakkou". かんい gives "kanni", because a single n
// before i would be read as に. When a kana has no keys the function returns before romaji is
// changed.
bool romaji_for(const std::string& hiragana_utf8, std::string& romaji, std::string* pending) {
    if (pending != nullptr) pending->clear();
    // First the keys of each kana, then the rules for ん and っ, which look at
    // the keys that follow.
    std::vector<std::string> pieces;
    for (size_t i = 0; i < hiragana_utf8.size();) {
        std::string rest = hiragana_utf8.substr(i);
        if (rest.compare(0, SMALL_TU.size(), SMALL_TU) == 0) {
            // No row of the table has a * in its keys, so the two markers cannot be confused with
            // real keys.
            pieces.push_back("*t");
            i += SMALL_TU.size();
            continue;
        }
        if (rest.compare(0, N_KANA.size(), N_KANA) == 0) {
            pieces.push_back("*n");
            i += N_KANA.size();
            continue;
        }
        bool found = false;
        for (const auto& k : KANA_KEYS) {
            std::string kana = k.kana;
            if (rest.compare(0, kana.size(), kana) == 0) {
                pieces.push_back(k.keys);
                i += kana.size();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    romaji.clear();
    for (size_t p = 0; p < pieces.size(); ++p) {
        // The first key that the kana after this one is typed with (0 at the end).
        char after = 0;
        // A marker has no key of its own, so the key it could start with stands in: l for っ (ltu)
        // and n for ん. Thus っ before another っ is spelled ltu, and ん before ん becomes nn.
        if (p + 1 < pieces.size())
            after = pieces[p + 1] == "*t" ? 'l' : pieces[p + 1] == "*n" ? 'n' : pieces[p + 1][0];
        if (pieces[p] == "*n") {
            // n alone turns into ん when a consonant other than n or y follows,
            // and at the end, where the composer takes a final n as ん.
            bool alone = after == 0 || (!is_vowel(after) && after != 'n' && after != 'y' && after != '-');
            romaji += alone ? "n" : "nn";
            // A final n stays pending until Space takes it as ん.
            if (after == 0 && pending != nullptr) *pending = "n";
        } else if (pieces[p] == "*t") {
            // A doubled consonant gives っ; before a vowel, n or the end it is keyed as ltu.
            bool doubled = after != 0 && !is_vowel(after) && after != 'n' && after != '-' && after != 'l';
            // Doubling repeats the first key of the next kana: かった gives ka, t, ta.
            if (doubled) {
                romaji += after;
            } else if (after == 0 && pending != nullptr) {
                // Only callers that ask for pending get this spelling: おもっ becomes "omott" with
                // "t" pending. Without pending it becomes "omoltu", which composes the whole
                // reading and leaves nothing over.
                romaji += "tt";
                *pending = "t";
            } else {
                romaji += "ltu";
            }
        } else {
            romaji += pieces[p];
        }
    }
    return true;
}

bool read_text_sentences(const std::string& path, std::vector<std::string>& sentences, std::string& error) {
    std::string text;
    if (!read_whole_file(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    // Covers this call only. Sentences already in the caller's vector are kept and not compared.
    std::unordered_set<std::string> seen;
    text_sentences(text, sentences, seen);
    return true;
}

bool read_corpus_sentences(const std::string& list_path, const std::string& part,
                           std::vector<std::string>& sentences, std::string& error) {
    std::ifstream in(list_path);
    if (!in) {
        error = "cannot read " + list_path;
        return false;
    }
    // One set for the whole part, so a sentence found in two files or under two patterns is kept
    // once. A part that no line names adds nothing and still returns true.
    std::unordered_set<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string which, pattern;
        fields >> which >> pattern;
        if (which != part) continue;
        glob_t g;
        if (glob(pattern.c_str(), 0, nullptr, &g) != 0) {
            globfree(&g);
            error = list_path + ": no files match " + pattern + " (is its Debian package installed?)";
            return false;
        }
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::string text;
            if (!read_whole_file(g.gl_pathv[i], text)) {
                // The message is built before globfree, which releases the path it quotes.
                error = std::string("cannot read ") + g.gl_pathv[i];
                globfree(&g);
                return false;
            }
            text_sentences(text, sentences, seen);
        }
        globfree(&g);
    }
    return true;
}

bool mecab_units(const std::vector<std::string>& sentences, UnitKind kind, std::vector<Unit>& units,
                 UnitCounts& counts, std::string& error) {
    // mkstemp writes the unique name over the X characters, so this must be a writable array; the
    // changed name is then used for mecab and for the removal.
    char temp[] = "/tmp/miv-measure-text-XXXXXX";
    int fd = mkstemp(temp);
    if (fd < 0) {
        error = "cannot make a temporary file for mecab";
        return false;
    }
    FILE* f = fdopen(fd, "wb");
    // One sentence to a line, because mecab closes each input line with EOS and the loop below
    // takes EOS as the end of a sentence. Words are thus never joined across two sentences.
    for (const auto& s : sentences) {
        std::fputs(s.c_str(), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
    std::string output;
    bool ok = run_mecab(temp, output, error);
    // Comes before the test of ok so that the file is removed after a failed run too.
    std::remove(temp);
    if (!ok) return false;
    std::istringstream in(output);
    std::vector<Token> tokens;
    for (std::string line; std::getline(in, line);) {
        if (line == "EOS") {
            sentence_units(tokens, kind, units, counts);
            tokens.clear();
            continue;
        }
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::vector<std::string> fields;
        // The features start after the tab, so a comma that is itself the surface does not shift
        // the fields. The last field has no comma after it and is added after the loop.
        size_t start = tab + 1;
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        fields.push_back(line.substr(start));
        Token t;
        t.surface = line.substr(0, tab);
        t.pos = fields[0];
        if (fields.size() > 1) t.pos_detail = fields[1];
        if (fields.size() > 5) t.form = fields[5];
        // Unknown words have no reading field in the IPA dictionary's format. Their reading stays
        // empty, and sentence_units passes them over.
        if (fields.size() > 7 && fields[7] != "*") t.reading = fields[7];
        tokens.push_back(t);
    }
    // Takes tokens left without a closing EOS; after a normal end the list is empty and this does
    // nothing.
    sentence_units(tokens, kind, units, counts);
    return true;
}

bool read_unit_list(const std::string& path, std::vector<Unit>& units, UnitCounts& counts,
                    std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            error = path + ": expected SURFACE<TAB>READING: " + line;
            return false;
        }
        // The first tab ends the surface and the rest of the line is the reading, so a further
        // column makes the entry untypable. Such an entry is only counted, while a line without a
        // tab stops the reading, with the units before it already added.
        add_unit(line.substr(0, tab), line.substr(tab + 1), units, counts);
    }
    return true;
}
