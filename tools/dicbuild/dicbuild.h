// The dictionary builder and checker: Shift-JIS helpers, the SKK source,
// the ipadic word costs, the selection that fits the editor's index and
// window, and the format check of a jisyo.dic / jisyo.idx pair.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "input/dictionary_format.h"

namespace dicbuild {

// ---- The editor's dictionary format ----------------------------------------

// The limits and the index record are the editor's own.
using ::CLOSING_CHAR;
using ::DICT_LINE_SIZE;
using ::INDEX_CAPACITY;
using ::INDEX_RECORD_SIZE;
using ::WINDOW_SIZE;
constexpr int MAX_LINE_BYTES = DICT_LINE_SIZE - 1;

// ---- Shift-JIS ---------------------------------------------------------------

bool is_sjis_lead(uint8_t b);
bool is_sjis_trail(uint8_t b);
// Row * 256 + cell, both counted from 1 (kuten), of a Shift-JIS full-width
// code (first byte * 256 + second), and back: the editor's JIS conversion
// with rows and cells from 1.
inline uint16_t sjis_to_kuten(uint16_t code) { return static_cast<uint16_t>(::sjis_to_jis(code) - 0x2020); }
inline uint16_t kuten_to_sjis(uint16_t kuten) { return ::jis_to_sjis(static_cast<uint16_t>(kuten + 0x2020)); }
// The rows the editor's font holds: non-kanji rows 1-8 and kanji rows 16-84.
bool is_font_row(int row);
// Whether a < b as unsigned bytes (memcmp order), the order the search needs.
bool bytes_less(const std::string& a, const std::string& b);

constexpr uint16_t SJIS_LONG_VOWEL = 0x815B;  // ー, sorts before every hiragana
bool is_hiragana(uint16_t code);
bool is_kanji_like(uint16_t code);  // kanji, 々, 〆 and ヶ
// Hiragana of a katakana reading; false when a character has none (ヴ, ヵ, ヶ).
bool katakana_to_hiragana(const std::string& sjis, std::string* hiragana);
// The letters a romaji typist may key first for a hiragana ("zj" for じ).
const char* okurigana_letters(uint16_t hiragana);

// EUC-JP to Shift-JIS, refusing everything the editor cannot show: only
// printable ASCII and JIS X 0208 characters of the font's rows pass.
class EucToSjis {
public:
    EucToSjis();
    ~EucToSjis();
    EucToSjis(const EucToSjis&) = delete;
    EucToSjis& operator=(const EucToSjis&) = delete;
    bool convert(const std::string& euc, std::string* sjis);

private:
    void* cd_;  // iconv_t
};
// Whether s is printable ASCII and whole font-row JIS X 0208 characters only.
bool is_strict_sjis(const std::string& s);

// ---- The SKK source ------------------------------------------------------------

struct SourceEntry {
    std::string reading;                  // Shift-JIS; okuri-ari ends with a letter
    std::vector<std::string> candidates;  // Shift-JIS, in the source's order
    bool okuri_ari = false;
};

struct SourceCounts {
    int entries = 0;            // kana entries kept from the source
    int okuri_ari = 0;          // of them with a letter
    int ascii_headwords = 0;    // dropped: typed in a mode the editor lacks
    int numeric_headwords = 0;  // dropped: kana readings with #
    int affix_headwords = 0;    // dropped: prefix and suffix readings with >
    int other_headwords = 0;    // dropped: anything else that is not kana
    int candidates = 0;         // candidates kept
    int annotations_cut = 0;    // candidates that lost an annotation
    int lisp_decoded = 0;       // (concat "...") candidates kept as text
    int lisp_dropped = 0;       // other Lisp, or decoded text unfit for a line
    int not_jis_dropped = 0;    // candidates outside the font's characters
    int other_dropped = 0;      // empty, with a space or control, duplicate
};

// Text of a candidate field without its annotation (from the first ';').
std::string cut_annotation(const std::string& field);
// Whether a candidate is a Lisp expression to the SKK tools.
bool is_lisp_candidate(const std::string& field);
// The text of (concat "lit" ...) of string literals, unescaped; false for
// any other Lisp and for text that cannot stand in a dictionary line.
bool decode_concat(const std::string& field, std::string* text);
// Reads one source line (EUC-JP, no line end) of a section into entry;
// false, counted in counts, when the line is dropped.
bool parse_source_line(const std::string& euc_line, bool okuri_ari, EucToSjis& conv, SourceEntry* entry,
                       SourceCounts* counts);
// Reads SKK-JISYO.L (or any dictionary of its form).
bool read_source(const std::string& path, std::vector<SourceEntry>* entries, SourceCounts* counts,
                 std::string* error);

// ---- Word costs from ipadic ----------------------------------------------------

// weight of (reading, candidate), from the best cost of its ipadic rows.
using WordWeights = std::unordered_map<std::string, double>;
std::string weight_key(const std::string& reading, const std::string& candidate);

struct IpadicRow {
    std::string surface;  // Shift-JIS
    std::string reading;  // Shift-JIS katakana
    std::string pos;      // Shift-JIS part of speech, first level
    int cost = 0;
    std::string conjugation_type;  // Shift-JIS (五段・マ行), "*" for words that do not conjugate
    std::string conjugation;       // Shift-JIS conjugated form (連用タ接続)
};
// A verb's or adjective's row split where its okurigana begins: the stem up
// to its last kanji (飲), its reading (の) and the hiragana after it (ん);
// false for other rows and for kana that do not end the reading.
bool split_okurigana(const IpadicRow& row, std::string* stem_reading, std::string* stem,
                     std::string* okurigana);
// The dictionary keys of an ipadic row (Shift-JIS), as (reading, candidate).
// Verbs and adjectives give the stem up to its last kanji keyed with the
// letter of the first kana after it (書か -> かk 書).
std::vector<std::pair<std::string, std::string>> ipadic_keys(const IpadicRow& row);
// Appends hiragana to an inflected word (its reading and surface) one kana at
// a time and gives each key a conversion line of it could have: the word at
// each kana boundary (書かな), and before each kana the word keyed with that
// kana's letter (かかなn 書かな), since the conversion tries the longest
// reading first. at_boundary says whether a reading may end where reading
// does; no reading ends before a small kana.
void add_typed_kana(std::string& reading, std::string& surface, bool& at_boundary, const std::string& kana,
                    const std::function<void(const std::string& key, const std::string& surface)>& found);
// Weight of a cost: MeCab's costs are log-scaled by its cost factor 800.
double cost_weight(int cost);
// Verb and adjective rows of at most this cost are kept as conjugated forms
// to make inflected words from: ipadic gives two fifths of its verb rows
// 9,229 or more, the rarest, and nearly half about 7,150, which stay.
constexpr int COMMON_FORM_COST = 9000;
// conjugated, when given, gets the verb and adjective rows with a kanji of
// at most COMMON_FORM_COST.
bool read_ipadic(const std::string& dir, EucToSjis& conv, WordWeights* weights, int* rows, std::string* error,
                 std::vector<IpadicRow>* conjugated = nullptr);

// ---- Word counts from text ---------------------------------------------------------

// Tokens of (reading, candidate), keyed as WordWeights.
using WordCounts = std::unordered_map<std::string, int>;

struct CorpusFigures {
    int files = 0;
    int lines = 0;  // distinct text lines given to mecab
    size_t bytes = 0;
    long tokens = 0;  // tokens counted, each one once (before any balance)
};
// The files of one part ("train" or "heldout") of a corpus list: lines of
// "PART GLOB [PACKAGE...]"; with packages named, only the files that dpkg
// lists for them (so that other packages' files under the same folder, which
// differ from one machine to the next, are never read); a pattern that
// matches nothing is an error. packages, when
// given, gets for each file the number of its line among the part's lines:
// each line is one package's text.
bool read_corpus_list(const std::string& list_path, const std::string& part, std::vector<std::string>* files,
                      std::string* error, std::vector<int>* packages = nullptr);
// A package of fewer tokens than the largest one has its counts scaled by
// (largest / its tokens) to this power: the manual pages, most of the
// training text, then outweigh the other packages less than their size
// alone would (0 counts tokens as they are, 1 gives every package the same
// weight). Chosen on text neither trained on nor reported (docs/dictionary.md,
// "Balancing the packages").
constexpr double PACKAGE_BALANCE = 0.3;
// Counts the words of the files' Japanese lines with mecab. Lines in exclude
// are skipped; every line given to mecab is added to lines_seen (if given).
// forms, when given, counts verbs and adjectives as they stand, by their
// whole reading (わたし 渡し), beside the stem keys of counts (わたs 渡).
// packages, when given, numbers the package of each file (as
// read_corpus_list does), whose counts are balanced by PACKAGE_BALANCE.
bool count_corpus(const std::vector<std::string>& files, const std::unordered_set<std::string>* exclude,
                  WordCounts* counts, CorpusFigures* figures, std::unordered_set<std::string>* lines_seen,
                  std::string* error, WordCounts* forms = nullptr,
                  const std::vector<int>* packages = nullptr);

// ---- Selection -------------------------------------------------------------------

// Words that must never be the first candidate (discriminatory terms), as
// weight keys of (reading, word).
using WithheldWords = std::unordered_set<std::string>;
// Reads a list of withheld words: UTF-8 lines "READING WORD", # comments.
bool read_withheld_words(const std::string& path, WithheldWords* words, std::string* error);

enum class Selection {
    valued,     // what the editor ships: the most used entries per byte
    naive,      // each range filled in byte order, for comparison
    unlimited,  // the whole source, ranges past the window (measurement only)
};

struct OutputLine {
    std::string text;  // reading, space, /candidates/, without the line end
    bool okuri_ari = false;
};

struct RangeResult {
    uint16_t first_char = 0;
    int source_entries = 0;
    uint32_t source_bytes = 0;
    int entries = 0;
    uint32_t bytes = 0;
    int trimmed = 0;                // entries kept with fewer candidates
    std::vector<OutputLine> lines;  // sorted by bytes
};

struct BuildResult {
    std::vector<RangeResult> ranges;  // by first character
    int dropped_ranges = 0;           // first characters past the index capacity
    int hiding_dropped = 0;           // entries left out because they hide a word and a particle
    int withheld_dropped = 0;         // entries left out because they hold withheld words alone
    int withheld_moved = 0;           // kept lines that began with a withheld word, which now goes last
    int attested_moved = 0;           // kept lines that began with a word the text never shows
    int conjugated_joined = 0;        // inflected words made from ipadic's conjugated forms, joined to lines
    double weight_found = 0;          // ipadic weight of pairs in the source
    double weight_kept = 0;           // of it in what was kept
    int pairs_found = 0;
    int pairs_kept = 0;
    // Of ipadic's most used words with a kanji (the first TOP_WORDS[i] of
    // them): how many the source has, and how many were kept.
    int top_found[2] = {0, 0};
    int top_kept[2] = {0, 0};
};
constexpr int TOP_WORDS[2] = {10000, 30000};

// The line of an entry, without its line end; candidates are dropped from the
// end while the line with CR LF would be longer than the format allows.
std::string entry_line(const std::string& reading, const std::vector<std::string>& candidates);
// An entry whose reading is a shorter reading and a particle (きょうは) is
// left out when its candidates are worth less than this share of the
// shorter reading's best candidate (今日).
constexpr double HIDING_RATIO = 0.01;
// An okuri-ari line of a verb's ん or っ form (のn 飲) whose ipadic cost is at
// most this (飲ん 5,561, 読ん 6,093) is never left out for hiding a word and
// a particle.
constexpr int COMMON_VERB_FORM_COST = 6500;
// The longest kana ending joined to an okuri-ari candidate for the line of
// its whole reading (ふくむ gets 含む from ふくm /含/).
constexpr size_t MAX_INFLECTED_TAIL = 4;
// Counts of fewer tokens than this do not reorder a line's candidates among
// themselves; they still go before the candidates the text never shows.
constexpr int MIN_REORDER_COUNT = 3;
// An inflected word used this many times is joined to the line of its
// whole reading.
constexpr int MIN_FORM_COUNT = 1;
// The source's candidates: the ones counted MIN_REORDER_COUNT times or more
// first (most counted first), then the others the text shows, then the rest,
// each group in the source's order.
// Withheld words (weight keys) are never first: they go last.
std::vector<std::string> ordered_candidates(const SourceEntry& entry, const WordCounts& counts,
                                            const WithheldWords* withheld = nullptr);
// forms: counts of inflected words as they stand (see count_corpus);
// withheld: words that go last in their lines, whose lines go when they hold
// nothing else; conjugated: ipadic's conjugated forms of verbs and
// adjectives (see read_ipadic), whose inflected words join the lines that
// would hide them (all three only in what the editor ships).
BuildResult select_entries(const std::vector<SourceEntry>& source, const WordWeights& weights,
                           const WordCounts& counts, Selection selection, const WordCounts& forms = {},
                           const WithheldWords& withheld = {}, const std::vector<IpadicRow>& conjugated = {});

// How a dictionary serves the words of some text: tokens of words with a
// kanji whose line is there, and whose word is its line's first candidate.
struct Coverage {
    long tokens = 0;
    long found = 0;
    long first = 0;
};
Coverage measure_coverage(const BuildResult& result, const WordCounts& text_counts);
// jisyo.dic and jisyo.idx bytes of a selection.
void write_dictionary(const BuildResult& result, std::string* dic, std::string* idx);

// ---- Format check -----------------------------------------------------------------

struct CheckResult {
    std::vector<std::string> problems;  // the first ones found, readable
    int problem_count = 0;
    int lines = 0;
    int ranges = 0;
    uint32_t largest_range = 0;
};
// Checks a dictionary pair against the editor's format; the window limit
// can be lifted for measurement copies. At most max_problems are listed.
CheckResult check_dictionary(const std::string& dic, const std::string& idx, bool window_limit = true,
                             int max_problems = 20);

}  // namespace dicbuild
