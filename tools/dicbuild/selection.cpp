// Choosing the entries that fit the editor's index and window, and writing
// them as jisyo.dic and jisyo.idx.
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unordered_set>

#include "tools/dicbuild/dicbuild.h"

namespace dicbuild {

namespace {

// Candidates kept from a long list in a crowded range: the first ones of
// the source's order, and every other one that is used.
constexpr size_t KEPT_LEADING_CANDIDATES = 3;

struct Choice {
    const SourceEntry* entry;
    std::vector<std::string> candidates;  // the ones the line would hold
    std::string text;                     // its line, without the line end
    double value;                         // weight of the candidates it holds
    uint32_t bytes() const { return static_cast<uint32_t>(text.size() + 2); }
};

double weight_of(const WordWeights& weights, const std::string& reading, const std::string& candidate) {
    auto it = weights.find(weight_key(reading, candidate));
    return it == weights.end() ? 0 : it->second;
}

int count_of(const WordCounts& counts, const std::string& reading, const std::string& candidate) {
    auto it = counts.find(weight_key(reading, candidate));
    return it == counts.end() ? 0 : it->second;
}

// What a candidate is worth: a token counted in real text outweighs any
// but the commonest words by ipadic's cost alone.
double value_of(const WordWeights& weights, const WordCounts& counts, const std::string& reading,
                const std::string& candidate) {
    return weight_of(weights, reading, candidate) + count_of(counts, reading, candidate);
}

Choice make_choice(const SourceEntry& entry, const WordWeights& weights, const WordCounts& counts, bool trim,
                   const WithheldWords* withheld) {
    Choice c{&entry, {}, "", 0};
    std::vector<std::string> ordered = ordered_candidates(entry, counts, withheld);
    for (size_t i = 0; i < ordered.size(); ++i) {
        double v = value_of(weights, counts, entry.reading, ordered[i]);
        if (!trim || i < KEPT_LEADING_CANDIDATES || v > 0) c.candidates.push_back(ordered[i]);
    }
    c.text = entry_line(entry.reading, c.candidates);
    for (const auto& cand : c.candidates) {
        if (c.text.find("/" + cand + "/") != std::string::npos)
            c.value += value_of(weights, counts, entry.reading, cand);
    }
    return c;
}

// Greedy knapsack: the choices in the order given, each one taken if it fits.
void fill(std::vector<Choice>& choices, uint32_t* used, std::vector<const Choice*>* taken) {
    for (const Choice& c : choices) {
        if (*used + c.bytes() > WINDOW_SIZE) continue;
        *used += c.bytes();
        taken->push_back(&c);
    }
}

bool has_kanji(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (!is_sjis_lead(static_cast<uint8_t>(s[i]))) continue;
        if (is_kanji_like(
                static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]))))
            return true;
        ++i;
    }
    return false;
}

bool by_value_per_byte(const Choice& a, const Choice& b) {
    double va = a.value / a.bytes(), vb = b.value / b.bytes();
    if (va != vb) return va > vb;
    return bytes_less(a.text, b.text);
}

// Lines without any evidence fill what is left: okuri-ari ones first (verb
// stems are easily crowded out), then the shortest, which leaves the most.
bool for_leftover_space(const Choice& a, const Choice& b) {
    if (a.entry->okuri_ari != b.entry->okuri_ari) return a.entry->okuri_ari;
    if (a.bytes() != b.bytes()) return a.bytes() < b.bytes();
    return bytes_less(a.text, b.text);
}

std::vector<const Choice*> choose_valued(std::vector<Choice>& choices) {
    std::vector<Choice> ari, used, unused;
    for (Choice& c : choices) {
        if (c.value <= 0)
            unused.push_back(std::move(c));
        else if (c.entry->okuri_ari)
            ari.push_back(std::move(c));
        else
            used.push_back(std::move(c));
    }
    std::sort(ari.begin(), ari.end(), by_value_per_byte);
    std::sort(used.begin(), used.end(), by_value_per_byte);
    std::sort(unused.begin(), unused.end(), for_leftover_space);
    choices.clear();
    for (auto* group : {&ari, &used, &unused}) {
        for (Choice& c : *group) choices.push_back(std::move(c));
    }
    uint32_t bytes = 0;
    std::vector<const Choice*> taken;
    fill(choices, &bytes, &taken);
    return taken;
}

// Lines in byte order until the first one that does not fit.
std::vector<const Choice*> choose_naive(std::vector<Choice>& choices) {
    std::sort(choices.begin(), choices.end(),
              [](const Choice& a, const Choice& b) { return bytes_less(a.text, b.text); });
    std::vector<const Choice*> taken;
    uint32_t bytes = 0;
    for (const Choice& c : choices) {
        if (bytes + c.bytes() > WINDOW_SIZE) break;
        bytes += c.bytes();
        taken.push_back(&c);
    }
    return taken;
}

// Shift-JIS of a UTF-8 constant (the particles below).
std::string sjis_of(const std::string& utf8) {
    static iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
    std::string out(utf8.size() + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = &out[0];
    size_t in_left = utf8.size(), out_left = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) return "";
    out.resize(out.size() - out_left);
    return out;
}

// Particles and auxiliaries that users type right after a word (今日は,
// 方が), with the okurigana letter their first kana is keyed with.
struct Particle {
    const char* kana;
    char letter;
};
constexpr Particle PARTICLES[] = {
    {"は", 'h'},   {"が", 'g'},   {"を", 'w'},   {"に", 'n'},   {"で", 'd'},   {"と", 't'},   {"の", 'n'},
    {"も", 'm'},   {"へ", 'h'},   {"や", 'y'},   {"か", 'k'},   {"な", 'n'},   {"だ", 'd'},   {"から", 'k'},
    {"まで", 'm'}, {"より", 'y'}, {"です", 'd'}, {"には", 'n'}, {"では", 'd'}, {"とは", 't'}, {"のは", 'n'},
    {"にも", 'n'}, {"でも", 'd'}, {"への", 'h'}, {"との", 't'}, {"での", 'd'}, {"など", 'n'},
};

// The entries that hide a common word followed by a particle: the
// conversion tries the whole reading first, so きょうは /教派/ comes before
// 今日 + は, and the okuri-ari めいn /滅入/ before 名 + の. An entry goes when
// what it holds is worth less than HIDING_RATIO of the best candidate of
// the shorter reading, unless it holds one of ipadic's most used words.
std::unordered_set<std::string> hiding_entries(const std::vector<SourceEntry>& source,
                                               const WordWeights& weights, const WordCounts& counts) {
    std::unordered_map<std::string, double> best;  // okuri-nasi reading -> its best candidate's value
    std::unordered_map<std::string, double> worth;
    for (const auto& e : source) {
        double b = 0, w = 0;
        for (const auto& c : e.candidates) {
            double v = value_of(weights, counts, e.reading, c);
            b = std::max(b, v);
            w += v;
        }
        if (!e.okuri_ari) best[e.reading] = b;
        worth[e.reading] = w;
    }
    std::vector<std::pair<std::string, char>> particles;
    for (const auto& p : PARTICLES) particles.emplace_back(sjis_of(p.kana), p.letter);
    std::unordered_set<std::string> hiding;
    // A word among ipadic's TOP_WORDS[0] most used ones with a kanji always
    // stays: the training text is technical, and a user's is not.
    std::vector<double> common;
    for (const auto& [key, w] : weights)
        if (has_kanji(key.substr(key.find('\0') + 1))) common.push_back(w);
    double common_weight = 0;
    const size_t protect = static_cast<size_t>(TOP_WORDS[0]);
    if (common.size() > protect) {
        std::nth_element(common.begin(), common.begin() + protect, common.end(), std::greater<double>());
        common_weight = common[protect];
    }
    std::unordered_map<std::string, double> strongest;  // reading -> its best ipadic weight
    for (const auto& e : source) {
        double b = 0;
        for (const auto& c : e.candidates) b = std::max(b, weight_of(weights, e.reading, c));
        strongest[e.reading] = b;
    }
    // An okuri-ari line stays when the training text uses its words, and when
    // its letter is that of the ん or っ form of a common verb (のn 飲, かt
    // 買), which a writer types whole (nonde, katte).
    auto inflection_used = [&](const SourceEntry& e) {
        for (const auto& c : e.candidates) {
            if (count_of(counts, e.reading, c) > 0) return true;
            if ((e.reading.back() == 'n' || e.reading.back() == 't') &&
                weight_of(weights, e.reading, c) >= cost_weight(COMMON_VERB_FORM_COST))
                return true;
        }
        return false;
    };
    auto hides = [&](const std::string& reading, const std::string& shorter) {
        auto it = best.find(shorter);
        if (common_weight > 0 && strongest[reading] > common_weight) return false;
        return it != best.end() && it->second > 0 && worth[reading] < HIDING_RATIO * it->second;
    };
    for (const auto& e : source) {
        const std::string& r = e.reading;
        bool found = false;
        if (e.okuri_ari) {
            if (inflection_used(e)) continue;
            std::string stem = r.substr(0, r.size() - 1);
            for (const auto& [kana, letter] : particles)
                found = found || (letter == r.back() && hides(r, stem));
        } else {
            for (const auto& [kana, letter] : particles) {
                if (r.size() <= kana.size() || r.compare(r.size() - kana.size(), kana.size(), kana) != 0)
                    continue;
                found = found || hides(r, r.substr(0, r.size() - kana.size()));
            }
        }
        if (found) hiding.insert(r);
    }
    return hiding;
}

uint16_t code_at(const std::string& s, size_t i) {
    return static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]));
}

// What a writer types on after a conjugated form in the same composition,
// by ipadic's name of the form: the te and ta forms after the ん and っ of
// 連用タ接続 (voiced after ん and after the い of a ga-row verb: 泳いで), the
// polite and wishing endings after 連用形 (and te, ta where the verb has no
// sound change: 食べて, 話して), the negative after 未然形.
const std::vector<std::string>& endings_after(const IpadicRow& row, const std::string& okurigana) {
    auto all = [](std::initializer_list<const char*> kana) {
        std::vector<std::string> out;
        for (const char* k : kana) out.push_back(sjis_of(k));
        return out;
    };
    static const std::string NN = sjis_of("ん"), I = sjis_of("い"), GA_ROW = sjis_of("ガ行"),
                             GODAN = sjis_of("五段"), GODAN_SA = sjis_of("五段・サ行"),
                             TA_FORM = sjis_of("連用タ接続"), CONTINUATIVE = sjis_of("連用形"),
                             IRREALIS = sjis_of("未然形"), ADJECTIVE_TE = sjis_of("連用テ接続"),
                             CONDITIONAL = sjis_of("仮定形"), VOLITIONAL = sjis_of("未然ウ接続");
    static const std::vector<std::string> voiced_te = all({"で", "だ", "だり"}),
                                          te = all({"て", "た", "たり"}),
                                          polite = all({"ます", "ました", "ません", "たい"}),
                                          polite_te =
                                              all({"ます", "ました", "ません", "たい", "て", "た", "たり"}),
                                          negative = all({"ない", "なかった", "ず", "れる", "せる"}),
                                          adjective_te = all({"て", "ない", "なかった"}), if_ = all({"ば"}),
                                          will = all({"う"}), none;
    auto ends_with = [&okurigana](const std::string& kana) {
        return okurigana.size() >= kana.size() &&
               okurigana.compare(okurigana.size() - kana.size(), kana.size(), kana) == 0;
    };
    const std::string& form = row.conjugation;
    const std::string& type = row.conjugation_type;
    if (form == TA_FORM)
        return ends_with(NN) || (ends_with(I) && type.find(GA_ROW) != std::string::npos) ? voiced_te : te;
    if (form == CONTINUATIVE) {
        bool sound_change =
            type.compare(0, GODAN.size(), GODAN) == 0 && type.compare(0, GODAN_SA.size(), GODAN_SA) != 0;
        return sound_change ? polite : polite_te;
    }
    if (form == IRREALIS) return negative;
    if (form == ADJECTIVE_TE) return adjective_te;  // 高く
    if (form == CONDITIONAL) return if_;
    if (form == VOLITIONAL) return will;
    return none;
}

// The inflected words that ipadic's conjugated forms make with each ending
// typed on after them (遊ん + で), each joined to the line that the
// conversion finds first for it where that is not its stem's own line
// (あそん /朝臣/ comes before あそn /遊/ + んで, いって /一手/ before いt /行/
// + って), though the training text never shows it. The words the text
// shows keep their places, so a form goes after them, and before the first
// other candidate that ipadic rates less common than the form (すえ keeps
// 末 before 吸え). Of two forms, the one whose stem comes first in the
// source's line of the stem goes first (かt /買/勝/: 買って before 勝って),
// then the one ipadic rates more common. A line of withheld words alone gets
// none, so it is still left out. Only rows of at most COMMON_FORM_COST are
// given.
int add_conjugated_forms(std::vector<SourceEntry>& source, const WordWeights& weights,
                         const WordCounts& counts, const std::vector<IpadicRow>& conjugated,
                         const WithheldWords& withheld) {
    std::unordered_map<std::string, size_t> by_reading;
    for (size_t n = 0; n < source.size(); ++n) by_reading.emplace(source[n].reading, n);
    // Where a stem stands in the source's okuri-ari lines of it (つとm /努/務/勤/勉/: 務 1).
    std::unordered_map<std::string, int> stem_place;
    for (const SourceEntry& e : source) {
        if (!e.okuri_ari) continue;
        const std::string stem_reading = e.reading.substr(0, e.reading.size() - 1);
        for (size_t i = 0; i < e.candidates.size(); ++i) {
            auto it =
                stem_place.emplace(weight_key(stem_reading, e.candidates[i]), static_cast<int>(i)).first;
            it->second = std::min(it->second, static_cast<int>(i));
        }
    }
    // A line of withheld words alone stays one, and is left out.
    auto withheld_alone = [&](const SourceEntry& e) {
        return std::all_of(e.candidates.begin(), e.candidates.end(), [&](const std::string& c) {
            return withheld.count(weight_key(e.reading, c)) > 0;
        });
    };
    // entry -> form -> its rank: the place of its stem in the source's line of the stem (つとm
    // /努/務/勤/勉/), negated, then its best weight
    std::map<size_t, std::map<std::string, std::pair<int, double>>> found;
    int joined = 0;
    std::vector<std::pair<std::string, std::string>> keys;  // of one typed word, shortest last
    for (const IpadicRow& row : conjugated) {
        std::string stem_reading, stem, okurigana;
        if (!split_okurigana(row, &stem_reading, &stem, &okurigana) || okurigana.empty()) continue;
        auto stem_at = stem_place.find(weight_key(stem_reading, stem));
        int place = stem_at == stem_place.end() ? -MAX_LINE_BYTES : -stem_at->second;  // a stem it lacks last
        auto key_found = [&keys](const std::string& key, const std::string& surface) {
            keys.emplace_back(key, surface);
        };
        std::string reading = stem_reading, surface = stem;
        bool at_boundary = true;
        keys.clear();
        add_typed_kana(reading, surface, at_boundary, okurigana, key_found);
        const size_t alone = keys.size();
        std::vector<std::vector<std::pair<std::string, std::string>>> words;  // the form and an ending
        for (const std::string& ending : endings_after(row, okurigana)) {
            keys.resize(alone);
            std::string r = reading, s = surface;
            bool b = at_boundary;
            add_typed_kana(r, s, b, ending, key_found);
            words.push_back(keys);
        }
        // The line found first: the keys in the conversion's order, longest first.
        for (const auto& word : words) {
            for (auto k = word.rbegin(); k != word.rend(); ++k) {
                auto it = by_reading.find(k->first);
                if (it == by_reading.end()) continue;
                if (k->second.size() > stem.size()) {
                    auto rank = std::make_pair(place, cost_weight(row.cost));
                    auto [at, fresh] = found[it->second].emplace(k->second, rank);
                    if (!fresh) at->second = std::max(at->second, rank);
                }
                break;
            }
        }
    }
    for (auto& [n, found_forms] : found) {
        SourceEntry& e = source[n];
        if (withheld_alone(e)) continue;
        std::vector<std::pair<std::pair<int, double>, std::string>> ranked;
        for (auto& [surface, rank] : found_forms)
            if (std::find(e.candidates.begin(), e.candidates.end(), surface) == e.candidates.end())
                ranked.emplace_back(rank, surface);
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (auto& [rank, surface] : ranked) {
            double w = rank.second;
            auto at = std::find_if(e.candidates.begin(), e.candidates.end(), [&](const std::string& c) {
                return count_of(counts, e.reading, c) == 0 && weight_of(weights, e.reading, c) < w &&
                       !found_forms.count(c);
            });
            e.candidates.insert(at, surface);
            ++joined;
        }
    }
    return joined;
}

// The conversion looks a reading up whole, and longer readings before
// shorter ones, before it tries the okurigana line of the stem: ふくむ
// /服務/ comes before ふくm /含/ + む, いって /一手/ before いt /行/ + って,
// もっt /以/ before もt /持/ + った. Where an inflected word is used in real
// text (含む, 行って, 持っ counted by the reading they stand for) and its stem
// is an okuri-ari candidate of the source (ふくm /含/), the line that would
// hide it gets the word: the okuri-nasi line of the same reading (ふくむ
// gets 含む), or the okuri-ari line of the reading with the letter of the
// kana that follows (もっt gets 持っ). The counts then order the line as for
// any other candidate. Only kana endings of up to MAX_INFLECTED_TAIL kana
// after the stem are joined. Then the words made from ipadic's conjugated
// forms join (see add_conjugated_forms); gives how many of those joined.
int add_inflected_forms(std::vector<SourceEntry>& source, const WordWeights& weights, WordCounts& counts,
                        const WordCounts& forms, const std::vector<IpadicRow>& conjugated,
                        const WithheldWords& withheld) {
    std::unordered_map<std::string, const SourceEntry*> ari;
    for (const auto& e : source)
        if (e.okuri_ari) ari[e.reading] = &e;
    std::vector<std::pair<size_t, std::pair<std::string, int>>> added;  // entry, form and count
    for (size_t n = 0; n < source.size(); ++n) {
        const SourceEntry& e = source[n];
        // The kana the form's reading ends with: all of an okuri-nasi
        // reading, an okuri-ari one without its letter.
        const std::string r = e.okuri_ari ? e.reading.substr(0, e.reading.size() - 1) : e.reading;
        if (r.size() % 2 != 0) continue;
        size_t shortest = r.size() > 2 * MAX_INFLECTED_TAIL + 2 ? r.size() - 2 * MAX_INFLECTED_TAIL : 2;
        for (size_t stem = shortest; stem + 2 <= r.size(); stem += 2) {
            uint16_t kana = code_at(r, stem);
            for (const char* l = okurigana_letters(kana); *l != '\0'; ++l) {
                auto it = ari.find(r.substr(0, stem) + *l);
                if (it == ari.end()) continue;
                for (const auto& c : it->second->candidates) {
                    std::string word = c + r.substr(stem);
                    // An okuri-ari line needs the form followed by its letter.
                    int n_used = count_of(forms, e.reading, word);
                    if (n_used >= MIN_FORM_COUNT) added.push_back({n, {word, n_used}});
                }
            }
        }
    }
    for (auto& [n, form] : added) {
        SourceEntry& e = source[n];
        int evidence = form.second;
        if (std::find(e.candidates.begin(), e.candidates.end(), form.first) == e.candidates.end())
            e.candidates.push_back(form.first);
        int& c = counts[weight_key(e.reading, form.first)];
        c = std::max(c, evidence);
    }
    return add_conjugated_forms(source, weights, counts, conjugated, withheld);
}

}  // namespace

bool read_withheld_words(const std::string& path, WithheldWords* words, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string reading, word, rest;
        fields >> reading >> word >> rest;
        std::string sjis_reading = sjis_of(reading), sjis_word = sjis_of(word);
        if (word.empty() || !rest.empty() || sjis_reading.empty() || sjis_word.empty()) {
            *error = path + ":" + std::to_string(number) + ": expected \"READING WORD\" in Japanese";
            return false;
        }
        words->insert(weight_key(sjis_reading, sjis_word));
    }
    return true;
}

std::vector<std::string> ordered_candidates(const SourceEntry& entry, const WordCounts& counts,
                                            const WithheldWords* withheld) {
    // Ranks: the words counted often enough, most counted first; then those
    // the text shows too rarely to order, in the source's order; then the
    // ones it never shows; the withheld words last of all.
    std::vector<std::pair<int, std::string>> ranked;
    for (const auto& cand : entry.candidates) {
        int n = count_of(counts, entry.reading, cand);
        if (withheld != nullptr && withheld->count(weight_key(entry.reading, cand)))
            ranked.emplace_back(-1, cand);
        else
            ranked.emplace_back(n >= MIN_REORDER_COUNT ? n : n > 0 ? 1 : 0, cand);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ordered;
    for (auto& r : ranked) ordered.push_back(std::move(r.second));
    return ordered;
}

std::string entry_line(const std::string& reading, const std::vector<std::string>& candidates) {
    std::string line = reading + " /";
    for (const auto& cand : candidates) {
        if (line.size() + cand.size() + 1 + 2 > static_cast<size_t>(MAX_LINE_BYTES)) break;
        line += cand + "/";
    }
    return line;
}

namespace {

// The first candidate of a line by the counts alone, as the lines were
// ordered before the words the text shows went first: the most counted of
// those counted MIN_REORDER_COUNT times, or else the source's first.
const std::string& first_by_counts_alone(const SourceEntry& entry, const WordCounts& counts) {
    const std::string* first = &entry.candidates[0];
    int most = MIN_REORDER_COUNT - 1;
    for (const auto& cand : entry.candidates) {
        int n = count_of(counts, entry.reading, cand);
        if (n > most) {
            most = n;
            first = &cand;
        }
    }
    return *first;
}

}  // namespace

BuildResult select_entries(const std::vector<SourceEntry>& given_source, const WordWeights& weights,
                           const WordCounts& given_counts, Selection selection, const WordCounts& forms,
                           const WithheldWords& given_withheld, const std::vector<IpadicRow>& conjugated) {
    // The comparison cuts keep the source as it is: no counts, no reordering.
    const WordCounts none;
    std::vector<SourceEntry> valued_source;
    WordCounts valued_counts;
    std::unordered_set<std::string> hiding;
    int conjugated_joined = 0;
    if (selection == Selection::valued) {
        hiding = hiding_entries(given_source, weights, given_counts);
        valued_source = given_source;
        valued_counts = given_counts;
        conjugated_joined =
            add_inflected_forms(valued_source, weights, valued_counts, forms, conjugated, given_withheld);
    }
    const std::vector<SourceEntry>& source = selection == Selection::valued ? valued_source : given_source;
    const WordCounts& used_counts = selection == Selection::valued ? valued_counts : none;
    const WithheldWords* withheld = selection == Selection::valued ? &given_withheld : nullptr;
    BuildResult result;
    result.conjugated_joined = conjugated_joined;
    std::unordered_set<std::string> kept_pairs, found_pairs;
    std::map<uint16_t, std::vector<const SourceEntry*>> by_first_char;
    for (const auto& e : source) {
        if (e.reading.size() < 2) continue;
        if (hiding.count(e.reading)) {
            // In the source, but not kept: the figures below count it so.
            ++result.hiding_dropped;
            for (const auto& cand : e.candidates)
                if (weight_of(weights, e.reading, cand) > 0) found_pairs.insert(weight_key(e.reading, cand));
            continue;
        }
        if (withheld != nullptr && !e.candidates.empty() &&
            std::all_of(e.candidates.begin(), e.candidates.end(), [&](const std::string& c) {
                return withheld->count(weight_key(e.reading, c)) > 0;
            })) {
            ++result.withheld_dropped;  // a line of withheld words alone would show one first
            continue;
        }
        uint16_t first = static_cast<uint16_t>((static_cast<uint8_t>(e.reading[0]) << 8) |
                                               static_cast<uint8_t>(e.reading[1]));
        by_first_char[first].push_back(&e);
    }

    std::vector<std::pair<double, RangeResult>> ranges;  // with the value kept
    for (auto& [first, entries] : by_first_char) {
        RangeResult range;
        range.first_char = first;
        std::vector<Choice> full;
        for (const SourceEntry* e : entries) {
            full.push_back(make_choice(*e, weights, used_counts, false, withheld));
            if (full.back().text.size() <= e->reading.size() + 2) {  // not one candidate fits a line
                full.pop_back();
                continue;
            }
            ++range.source_entries;
            range.source_bytes += full.back().bytes();
        }
        bool fits = range.source_bytes <= WINDOW_SIZE;
        std::vector<Choice> trimmed;
        std::vector<const Choice*> taken;
        if (fits || selection == Selection::unlimited) {
            for (const Choice& c : full) taken.push_back(&c);
        } else if (selection == Selection::naive) {
            taken = choose_naive(full);
        } else {
            for (const Choice& c : full)
                trimmed.push_back(make_choice(*c.entry, weights, used_counts, true, withheld));
            taken = choose_valued(trimmed);
        }
        double value = 0;
        for (const Choice* c : taken) {
            range.lines.push_back({c->text, c->entry->okuri_ari});
            ++range.entries;
            range.bytes += c->bytes();
            if (c->candidates.size() < c->entry->candidates.size()) ++range.trimmed;
            value += c->value;
            for (const auto& cand : c->candidates) kept_pairs.insert(weight_key(c->entry->reading, cand));
            if (selection == Selection::valued && !c->candidates.empty()) {
                const std::string& before = first_by_counts_alone(*c->entry, used_counts);
                if (withheld->count(weight_key(c->entry->reading, before)))
                    ++result.withheld_moved;
                else if (before != c->candidates[0] && count_of(used_counts, c->entry->reading, before) == 0)
                    ++result.attested_moved;
            }
        }
        std::sort(range.lines.begin(), range.lines.end(),
                  [](const OutputLine& a, const OutputLine& b) { return bytes_less(a.text, b.text); });
        for (const Choice& c : full) {
            for (const auto& cand : c.entry->candidates) {
                double w = weight_of(weights, c.entry->reading, cand);
                if (w <= 0) continue;
                found_pairs.insert(weight_key(c.entry->reading, cand));
            }
        }
        ranges.emplace_back(value, std::move(range));
    }

    // More first characters than index records: the least used ones go.
    if (ranges.size() > static_cast<size_t>(INDEX_CAPACITY - 1)) {
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = INDEX_CAPACITY - 1; i < ranges.size(); ++i) {
            for (const auto& line : ranges[i].second.lines) {
                std::string reading = line.text.substr(0, line.text.find(' '));
                size_t start = reading.size() + 2;
                for (size_t slash; (slash = line.text.find('/', start)) != std::string::npos;
                     start = slash + 1)
                    kept_pairs.erase(weight_key(reading, line.text.substr(start, slash - start)));
            }
        }
        result.dropped_ranges = static_cast<int>(ranges.size()) - (INDEX_CAPACITY - 1);
        ranges.resize(INDEX_CAPACITY - 1);
        std::sort(ranges.begin(), ranges.end(),
                  [](const auto& a, const auto& b) { return a.second.first_char < b.second.first_char; });
    }
    for (auto& r : ranges) result.ranges.push_back(std::move(r.second));

    for (const auto& key : found_pairs) {
        double w = weights.at(key);
        result.weight_found += w;
        ++result.pairs_found;
        if (kept_pairs.count(key)) {
            result.weight_kept += w;
            ++result.pairs_kept;
        }
    }
    // ipadic's most used words with a kanji: the ones a user converts.
    std::vector<std::pair<double, const std::string*>> top;
    top.reserve(weights.size());
    for (const auto& [key, w] : weights) {
        if (has_kanji(key.substr(key.find('\0') + 1))) top.emplace_back(w, &key);
    }
    size_t n = std::min<size_t>(TOP_WORDS[1], top.size());
    std::partial_sort(top.begin(), top.begin() + n, top.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : *a.second < *b.second;
    });
    for (size_t i = 0; i < n; ++i) {
        for (int t = 0; t < 2; ++t) {
            if (i >= static_cast<size_t>(TOP_WORDS[t])) continue;
            if (found_pairs.count(*top[i].second)) ++result.top_found[t];
            if (kept_pairs.count(*top[i].second)) ++result.top_kept[t];
        }
    }
    return result;
}

Coverage measure_coverage(const BuildResult& result, const WordCounts& text_counts) {
    std::unordered_map<std::string, std::vector<std::string>> lines;  // reading -> candidates
    for (const auto& range : result.ranges) {
        for (const auto& line : range.lines) {
            std::string reading = line.text.substr(0, line.text.find(' '));
            auto& cands = lines[reading];
            for (size_t start = reading.size() + 2, slash;
                 (slash = line.text.find('/', start)) != std::string::npos; start = slash + 1)
                cands.push_back(line.text.substr(start, slash - start));
        }
    }
    Coverage c;
    for (const auto& [key, n] : text_counts) {
        size_t split = key.find('\0');
        std::string reading = key.substr(0, split), word = key.substr(split + 1);
        if (!has_kanji(word)) continue;
        c.tokens += n;
        auto it = lines.find(reading);
        if (it == lines.end()) continue;
        auto at = std::find(it->second.begin(), it->second.end(), word);
        if (at == it->second.end()) continue;
        c.found += n;
        if (at == it->second.begin()) c.first += n;
    }
    return c;
}

void write_dictionary(const BuildResult& result, std::string* dic, std::string* idx) {
    dic->clear();
    idx->clear();
    auto put_record = [idx](uint16_t first_char, uint32_t offset) {
        uint8_t raw[INDEX_RECORD_SIZE];
        encode_index_record({first_char, offset}, raw);
        idx->append(reinterpret_cast<const char*>(raw), sizeof raw);
    };
    for (const auto& range : result.ranges) {
        put_record(range.first_char, static_cast<uint32_t>(dic->size()));
        for (const auto& line : range.lines) *dic += line.text + "\r\n";
    }
    put_record(CLOSING_CHAR, static_cast<uint32_t>(dic->size()));
}

}  // namespace dicbuild
