// Reading an SKK dictionary (SKK-JISYO.L): kana entries with their
// candidates, annotations cut, simple Lisp decoded, the rest dropped.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/dicbuild/dicbuild.h"

namespace dicbuild {

// Works on the raw EUC-JP bytes: the bytes of a multibyte character all have the high bit set, so
// a search for ';' (or for '/' and ' ' further down) cannot match inside one. A field that starts
// with ';' comes back empty, and parse_source_line then drops it.
std::string cut_annotation(const std::string& field) {
    size_t semicolon = field.find(';');
    return semicolon == std::string::npos ? field : field.substr(0, semicolon);
}

// As the SKK tools decide: more than two bytes, "(" and an ASCII second
// character, ")" at the end; so (株) stays a word.
bool is_lisp_candidate(const std::string& field) {
    // The size test comes first so that field[1] exists; it also keeps "()" out.
    return field.size() > 2 && field.front() == '(' && static_cast<uint8_t>(field[1]) < 0x80 &&
           field.back() == ')';
}

// Reads one Emacs Lisp string literal starting at s[i] == '"'; i ends after it.
static bool read_string_literal(const std::string& s, size_t* i, std::string* out) {
    // *i moves on success alone, but *out may already hold part of the text when this returns
    // false, so the caller must discard it then.
    size_t p = *i + 1;
    while (p < s.size() && s[p] != '"') {
        uint8_t c = static_cast<uint8_t>(s[p]);
        if (c >= 0x80) {  // an EUC-JP character: both bytes as they are
            if (p + 1 >= s.size()) return false;
            *out += s[p];
            *out += s[p + 1];
            p += 2;
            continue;
        }
        if (c != '\\') {
            *out += s[p++];
            continue;
        }
        if (++p >= s.size()) return false;
        char e = s[p];
        if (e >= '0' && e <= '7') {
            int value = 0;
            // At most three digits are taken, as in "\057": 0, then 5, then 5 * 8 + 7 = 47, which
            // is '/'. p is left after the last digit, so this branch must skip the ++p below that
            // steps over a one-letter escape.
            for (int digits = 0; digits < 3 && p < s.size() && s[p] >= '0' && s[p] <= '7'; ++digits)
                value = value * 8 + (s[p++] - '0');
            *out += static_cast<char>(value);
            continue;
        }
        switch (e) {
            case 'n':
                *out += '\n';
                break;
            case 't':
                *out += '\t';
                break;
            case 'r':
                *out += '\r';
                break;
            case 'a':
                *out += '\a';
                break;
            case 'e':
                *out += '\x1B';
                break;
            case 's':
                *out += ' ';
                break;
            case 'x':
                return false;  // hex escapes never occur; refuse rather than guess
            default:
                *out += e;
                break;  // \" \\ \/ and the like stand for themselves
        }
        ++p;
    }
    // The text ran out before a closing quote.
    if (p >= s.size()) return false;
    *i = p + 1;
    return true;
}

// Joins the literals by letting each one append to *text: (concat "a" "b") gives "ab". Apart from
// spaces, string literals are the one kind of argument accepted, so a nested call or a symbol
// fails. *text means nothing after a false return.
bool decode_concat(const std::string& field, std::string* text) {
    static const std::string head = "(concat";
    text->clear();
    // An empty field already fails the compare, so back() is not reached on it.
    if (field.compare(0, head.size(), head) != 0 || field.back() != ')') return false;
    size_t i = head.size();
    bool any = false;
    for (;;) {
        while (i < field.size() && field[i] == ' ') ++i;
        if (i >= field.size()) return false;
        if (field[i] == ')') break;
        if (field[i] != '"' || !read_string_literal(field, &i, text)) return false;
        any = true;
    }
    // The ')' that ended the loop must be the field's last byte; (concat) and (concat "") are
    // refused as well.
    if (i + 1 != field.size() || !any || text->empty()) return false;
    for (char c : *text) {
        uint8_t b = static_cast<uint8_t>(c);
        // Escapes can bring in bytes that a plain field could not hold, such as '/' from \057 or
        // ';' from \073. The control test uses the unsigned b because EUC-JP bytes would be
        // negative in a signed char and look smaller than 0x20.
        if (c == '/' || c == ';' || c == ' ' || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// The reading must be hiragana (and ー); okuri-ari readings add one letter.
static bool is_kana_reading(const std::string& sjis, bool okuri_ari) {
    size_t body = sjis.size();
    if (okuri_ari) {
        // The shortest okuri-ari reading is one two-byte kana and its letter: "かk" is 3 bytes,
        // which leaves a body of 2.
        if (body < 3) return false;
        char letter = sjis.back();
        if (letter < 'a' || letter > 'z') return false;
        --body;
    }
    if (body == 0 || body % 2 != 0) return false;
    for (size_t i = 0; i < body; i += 2) {
        uint16_t code =
            static_cast<uint16_t>((static_cast<uint8_t>(sjis[i]) << 8) | static_cast<uint8_t>(sjis[i + 1]));
        if (!is_hiragana(code) && code != SJIS_LONG_VOWEL) return false;
    }
    return true;
}

// Returns true when at least one candidate is left. Each false return adds to exactly one headword
// counter, while the per-candidate counters keep what they gathered even if the line is refused at
// the end.
bool parse_source_line(const std::string& euc_line, bool okuri_ari, EucToSjis& conv, SourceEntry* entry,
                       SourceCounts* counts) {
    size_t space = euc_line.find(' ');
    if (space == std::string::npos || space == 0 || euc_line.compare(space, 2, " /") != 0) {
        ++counts->other_headwords;
        return false;
    }
    std::string euc_reading = euc_line.substr(0, space);
    // Tested before the ASCII check, since '>' is itself ASCII and ">かん" would otherwise be
    // counted there.
    if (euc_reading.front() == '>' || euc_reading.back() == '>') {
        ++counts->affix_headwords;
        return false;
    }
    if (static_cast<uint8_t>(euc_reading[0]) < 0x80) {
        ++counts->ascii_headwords;
        return false;
    }
    if (euc_reading.find('#') != std::string::npos) {
        ++counts->numeric_headwords;
        return false;
    }
    entry->candidates.clear();
    entry->okuri_ari = okuri_ari;
    if (!conv.convert(euc_reading, &entry->reading) || !is_kana_reading(entry->reading, okuri_ari)) {
        ++counts->other_headwords;
        return false;
    }

    // Fields between slashes; whatever follows the last one is not a candidate.
    std::set<std::string> seen;
    // Skips the " /" checked above. From "かん /缶/感;x/" the loop takes the fields "缶" and "感;x".
    size_t start = space + 2;
    bool in_block = false;
    for (size_t slash; (slash = euc_line.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string field = euc_line.substr(start, slash - start);
        // Personal dictionaries repeat candidates per okurigana, "/[く/書/]/":
        // the block's words are already in the line before it.
        if (okuri_ari && !in_block && field.size() > 1 && field[0] == '[') {
            // A field that is just "[" fails the size test above and is treated as an ordinary
            // candidate.
            in_block = true;
            continue;
        }
        if (in_block) {
            // The closing "]" ends the block but is itself skipped too.
            in_block = field != "]";
            continue;
        }
        // The cut must come before the Lisp test, which wants ')' as the last byte: (concat
        // "a");note passes only once the note is gone.
        std::string text = cut_annotation(field);
        if (text.size() != field.size()) ++counts->annotations_cut;
        if (is_lisp_candidate(text)) {
            std::string decoded;
            if (!decode_concat(text, &decoded)) {
                ++counts->lisp_dropped;
                continue;
            }
            ++counts->lisp_decoded;
            text = decoded;
        }
        std::string sjis;
        if (text.empty() || text.find(' ') != std::string::npos) {
            ++counts->other_dropped;
            continue;
        }
        if (!conv.convert(text, &sjis)) {
            ++counts->not_jis_dropped;
            continue;
        }
        // Compares the converted text, so "缶;x" and "缶;y" count as duplicates. The first one keeps
        // its place, and candidates stay in source order.
        if (!seen.insert(sjis).second) {
            ++counts->other_dropped;
            continue;
        }
        entry->candidates.push_back(sjis);
    }
    if (entry->candidates.empty()) {
        ++counts->other_headwords;
        return false;
    }
    return true;
}

bool read_source(const std::string& path, std::vector<SourceEntry>* entries, SourceCounts* counts,
                 std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    // The constructor throws std::runtime_error when iconv lacks the conversion; that failure does
    // not come back through *error.
    EucToSjis conv;
    enum { header, ari, nasi } section = header;
    std::string line;
    SourceEntry entry;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Section markers are comment lines themselves, so they are looked for here. They match as
        // prefixes, and text after them is ignored.
        if (line[0] == ';') {
            if (line.compare(0, 21, ";; okuri-ari entries.") == 0) section = ari;
            if (line.compare(0, 22, ";; okuri-nasi entries.") == 0) section = nasi;
            continue;
        }
        // Lines ahead of the first marker are skipped without being counted.
        if (section == header) continue;
        // entry is reused from line to line; parse_source_line clears its candidates before
        // filling it, and push_back stores a copy.
        if (!parse_source_line(line, section == ari, conv, &entry, counts)) continue;
        ++counts->entries;
        if (entry.okuri_ari) ++counts->okuri_ari;
        counts->candidates += static_cast<int>(entry.candidates.size());
        entries->push_back(entry);
    }
    // The okuri-nasi marker has to be the last one seen, so a file with okuri-ari entries alone
    // fails here. Entries and counts gathered by then stay in the caller's objects.
    if (section != nasi) {
        *error = path + " has no \";; okuri-nasi entries.\" line: not an SKK dictionary";
        return false;
    }
    return true;
}

}  // namespace dicbuild
