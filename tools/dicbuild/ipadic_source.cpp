// Word weights from the costs of mecab-ipadic's word lists, mapped onto the
// keys of the dictionary.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/dicbuild/dicbuild.h"

namespace dicbuild {

namespace {

const std::string VERB = "\x93\xae\x8e\x8c";               // 動詞
const std::string ADJECTIVE = "\x8c\x60\x97\x65\x8e\x8c";  // 形容詞
constexpr double COST_FACTOR = 800;                        // ipadic's cost-factor

// Needs i + 1 < s.size(), which callers check first. The casts stop a signed char from smearing
// its sign bits over the high byte: 0x82 0xA0 gives 0x82A0.
uint16_t code_at(const std::string& s, size_t i) {
    return static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]));
}

// Byte offsets of the characters of a strict Shift-JIS string.
std::vector<size_t> char_starts(const std::string& s) {
    std::vector<size_t> starts;
    // Steps by whole characters, since a trail byte can look like a lead byte or ASCII. A lead
    // byte cut off at the end still gets an offset, so users of the offsets must check for the
    // second byte.
    for (size_t i = 0; i < s.size(); i += is_sjis_lead(static_cast<uint8_t>(s[i])) ? 2 : 1)
        starts.push_back(i);
    return starts;
}

// Empty fields are kept, so the positions stay fixed: "a,,b" gives three fields and an empty line
// gives one.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

}  // namespace

// The NUL keeps the two parts apart; selection.cpp splits keys again at the first one.
std::string weight_key(const std::string& reading, const std::string& candidate) {
    return reading + '\0' + candidate;
}

// Falls as the cost rises: 0 gives 1, 800 about 0.37, 1600 about 0.14, and a negative cost more
// than 1.
double cost_weight(int cost) { return std::exp(-cost / COST_FACTOR); }

// The outputs are written only on success. 含む read フクム gives ふく, 含 and む; a surface ending in a
// kanji succeeds with an empty okurigana.
bool split_okurigana(const IpadicRow& row, std::string* stem_reading, std::string* stem,
                     std::string* okurigana) {
    std::string reading;
    if (row.pos != VERB && row.pos != ADJECTIVE) return false;
    if (row.surface.empty() || !katakana_to_hiragana(row.reading, &reading) || reading.empty()) return false;
    // Stem up to the last kanji; what follows must be hiragana ending the reading.
    std::vector<size_t> starts = char_starts(row.surface);
    size_t stem_end = 0;
    // The last kanji wins, so kana between kanji stays in the stem: 申し込む splits into 申し込 and む.
    for (size_t start : starts) {
        if (start + 1 < row.surface.size() && is_kanji_like(code_at(row.surface, start)))
            stem_end = start + 2;
    }
    if (stem_end == 0) return false;
    std::string tail = row.surface.substr(stem_end);
    for (size_t i = 0; i < tail.size(); i += 2) {
        if (i + 1 >= tail.size() || !is_hiragana(code_at(tail, i))) return false;
    }
    // The reading must be longer than the tail, so that the stem's reading is never empty.
    if (reading.size() <= tail.size() ||
        reading.compare(reading.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    *stem_reading = reading.substr(0, reading.size() - tail.size());
    *stem = row.surface.substr(0, stem_end);
    *okurigana = tail;
    return true;
}

std::vector<std::pair<std::string, std::string>> ipadic_keys(const IpadicRow& row) {
    std::vector<std::pair<std::string, std::string>> keys;
    // Other parts of speech are keyed by their whole reading; a word written just as it is read
    // needs no conversion and gets no key.
    if (row.pos != VERB && row.pos != ADJECTIVE) {
        std::string reading;
        if (!row.surface.empty() && katakana_to_hiragana(row.reading, &reading) && !reading.empty() &&
            row.surface != reading)
            keys.emplace_back(reading, row.surface);
        return keys;
    }
    std::string stem_reading, stem, tail;
    if (!split_okurigana(row, &stem_reading, &stem, &tail)) return keys;
    if (tail.empty()) {
        keys.emplace_back(stem_reading, stem);
        return keys;
    }
    // One key for each letter the first kana can be typed with: 含む gives ふくm with 含. A kana
    // without letters gives none.
    for (const char* letter = okurigana_letters(code_at(tail, 0)); *letter != '\0'; ++letter)
        keys.emplace_back(stem_reading + *letter, stem);
    return keys;
}

// Extends reading and surface in place, so a second call can go on from the first with an ending.
// From あそ/遊, んで reports あそn/遊, あそん/遊ん, あそんd/遊ん and あそんで/遊んで: shortest first, which is why
// add_conjugated_forms walks the keys backwards.
void add_typed_kana(std::string& reading, std::string& surface, bool& at_boundary, const std::string& kana,
                    const std::function<void(const std::string& key, const std::string& surface)>& found) {
    // っ is not among them, so a key may end right after it, as いっ does in いって.
    static const uint16_t small[] = {0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7,
                                     0x82E1, 0x82E3, 0x82E5, 0x82EC};  // ぁぃぅぇぉゃゅょゎ
    auto is_small = [](uint16_t code) {
        return std::find(std::begin(small), std::end(small), code) != std::end(small);
    };
    for (size_t i = 0; i + 1 < kana.size(); i += 2) {
        uint16_t code = code_at(kana, i);
        if (at_boundary)
            for (const char* l = okurigana_letters(code); *l != '\0'; ++l) found(reading + *l, surface);
        reading += kana.substr(i, 2);
        surface += kana.substr(i, 2);
        // No key may end between a kana and the small one that modifies it, as in きゃ.
        at_boundary = !(i + 3 < kana.size() && is_small(code_at(kana, i + 2)));
        if (at_boundary) found(reading, surface);
    }
}

// Adds to weights and conjugated without clearing them; conjugated may be null.
bool read_ipadic(const std::string& dir, EucToSjis& conv, WordWeights* weights, int* rows, std::string* error,
                 std::vector<IpadicRow>* conjugated) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(dir, ec)) {
        if (item.path().extension() == ".csv") files.push_back(item.path());
    }
    if (ec || files.empty()) {
        *error = "no ipadic word lists (*.csv) in " + dir;
        return false;
    }
    // Directory order is unspecified; sorting keeps the order of the conjugated rows the same from
    // run to run.
    std::sort(files.begin(), files.end());
    *rows = 0;
    IpadicRow row;
    std::string line;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            *error = "cannot read " + file.string();
            return false;
        }
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find('"') != std::string::npos) continue;  // quoted symbols: never a kana reading
            std::vector<std::string> f = split_fields(line);
            if (f.size() < 12) continue;
            // Counts rows before conversion, so those that fail to convert are included.
            ++*rows;
            if (!conv.convert(f[0], &row.surface) || !conv.convert(f[4], &row.pos) ||
                !conv.convert(f[11], &row.reading))
                continue;
            row.cost = std::atoi(f[3].c_str());
            double w = cost_weight(row.cost);
            std::vector<std::pair<std::string, std::string>> keys = ipadic_keys(row);
            for (const auto& key : keys) {
                // Many rows share a key, as the forms of one verb do, so the best weight is kept
                // rather than a sum. A new slot starts at 0.
                double& slot = (*weights)[weight_key(key.first, key.second)];
                slot = std::max(slot, w);
            }
            // The conjugation fields are converted only here, so row may hold older values of them
            // until both calls succeed.
            if (conjugated != nullptr && !keys.empty() && (row.pos == VERB || row.pos == ADJECTIVE) &&
                row.cost <= COMMON_FORM_COST && conv.convert(f[8], &row.conjugation_type) &&
                conv.convert(f[9], &row.conjugation))
                conjugated->push_back(row);
        }
    }
    return true;
}

}  // namespace dicbuild
