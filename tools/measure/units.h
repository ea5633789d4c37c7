// The words a user converts one at a time, taken from Japanese text with
// mecab, and the romaji that the editor's composer turns into their reading.
#pragma once

#include <string>
#include <vector>

struct Unit {
    std::string surface;  // UTF-8, as it stands in the text (書く, 思って)
    std::string reading;  // UTF-8 hiragana
    std::string romaji;   // the keys that compose the reading
    std::string pending;  // romaji those keys leave pending: "t" after a final っ, "n" for a final ん
    int chars = 0;        // characters of surface
    int tail_kana = 0;    // of the reading, the kana of the particles after the word (phrases)
};

// Sentences of the files named "PART PATTERN" in a corpus list (the
// dictionary builder's list): plain text paragraphs joined and cut after
// each full stop, lines of fewer than five Japanese characters left out,
// each sentence kept once. False with a message when a file cannot be read.
bool read_corpus_sentences(const std::string& list_path, const std::string& part,
                           std::vector<std::string>& sentences, std::string& error);
// Sentences of one text file (UTF-8, optionally gzip-compressed), the same way.
bool read_text_sentences(const std::string& path, std::vector<std::string>& sentences, std::string& error);

struct UnitCounts {
    long tokens = 0;     // mecab tokens with a kanji
    long units = 0;      // of them typed and measured
    long untypable = 0;  // readings the composer cannot make, or too long for its line
    long not_jis = 0;    // characters outside JIS X 0208
};

// What a user converts at once: a word alone, a phrase (the word with the
// particles and auxiliaries that follow it, typed as one composition), or an
// inflected word typed whole (a verb or adjective with its okurigana and
// endings: 飲んで, 書かなかった, 食べました).
enum class UnitKind { word, phrase, inflected };
// The kind named on a command line ("word", "phrase", "inflected"); false
// for any other name.
bool unit_kind_named(const std::string& name, UnitKind& kind);
// What the tokens counted for a kind are, for the programs' reports.
const char* unit_kind_tokens(UnitKind kind);
// The units of a kind in the plural: "words", "phrases", "inflected words".
const char* unit_kind_plural(UnitKind kind);

// Cuts the sentences into units with mecab (mecab-ipadic-utf8). A word is a
// token with a kanji (or 々, 〆, ヶ) and a reading, without leading hiragana;
// a verb or adjective in its "ta" form takes the kana after it (思っ + て).
// A phrase is a word followed by at least one particle or auxiliary (助詞,
// 助動詞) written in hiragana, with all such tokens that follow it as long as
// the reading fits the composition line (今日 + は, 使い + たい); words
// without one are no phrase. An inflected word is a verb or adjective with a
// kanji and the auxiliaries (助動詞) and the endings て, で, ば, たり, だり
// written in hiragana after it (書か + なかっ + た), as far as the line holds.
bool mecab_units(const std::vector<std::string>& sentences, UnitKind kind, std::vector<Unit>& units,
                 UnitCounts& counts, std::string& error);
// ---- Command lines -----------------------------------------------------------

// The options miv-measure and miv-measure-anchor share: where the sentences
// come from, how they are cut, how the result is named and told.
struct SharedOptions {
    std::string corpus;                   // --corpus LIST
    std::string part = "heldout";         // --part PART
    std::string text;                     // --text FILE
    UnitKind unit_kind = UnitKind::word;  // --unit word|phrase|inflected
    std::string name;                     // --name NAME
    long limit = -1;                      // --limit N: only the first N units
    bool verbose = false;                 // --verbose
};
// The value after option argv[i]: true, with i moved on to it, when there is one.
bool option_value(int argc, char** argv, int& i, std::string& into);
// Takes argv[i] (and its value) when it is one of the shared options, with i
// left on the last argument taken: 1 taken, 0 not one of them, -1 its value
// is missing or wrong.
int take_shared_option(int argc, char** argv, int& i, SharedOptions& options);

// Reads units from lines of "SURFACE<TAB>READING" (hiragana or katakana).
bool read_unit_list(const std::string& path, std::vector<Unit>& units, UnitCounts& counts,
                    std::string& error);

// The romaji for a hiragana reading, chosen so that the composer gives back
// the same kana and each kana's first key is the letter the dictionary's
// okurigana lines use (si, ti, tu, zi, hu). False when some kana has no keys.
// A final っ is keyed as a doubled t, which leaves one t pending (so that the
// letter of its segment is t, as the dictionary's lines want); a final ん is
// a single n, which the composer shows pending and takes as ん at Space.
// pending, when given, receives what is left pending.
bool romaji_for(const std::string& hiragana_utf8, std::string& romaji, std::string* pending = nullptr);
// What the composition line shows once the unit's romaji are typed: the
// reading with the pending romaji after it (a final ん still as its n).
std::string composing_text(const Unit& u);
// Hiragana for a katakana reading (ー kept); false for ヴ and other kana
// without a hiragana the composer can make.
bool katakana_to_hiragana(const std::string& utf8, std::string& hiragana);
// Whether every character of a UTF-8 string is in JIS X 0208.
bool is_jis_text(const std::string& utf8);
int utf8_chars(const std::string& utf8);

// Most kana the composition line takes (it holds 37 bytes).
constexpr int MAX_READING_KANA = 18;
