// Word counts from Japanese text in Debian's documentation, read with mecab
// and mapped onto the dictionary's keys like ipadic's rows.
#include <glob.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_set>

#include "tools/dicbuild/dicbuild.h"
#include "tools/dicbuild/mecab_process.h"

namespace dicbuild {

namespace {

// Counted by japanese_chars, which takes 。 as a character too: 犬が走る。 has five and is kept, while
// 犬が走る has four and is dropped.
constexpr int MIN_JAPANESE_CHARS = 5;  // shorter lines are mostly headings and options

// The code of the Shift-JIS character at byte i.
uint16_t code_at(const std::string& s, size_t i) {
    return static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]));
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test must come first: with a tail longer than s the subtraction would wrap round,
    // and compare would throw for a position past the end.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool read_text_file(const std::string& path, std::string* text) {
    text->clear();
    if (ends_with(path, ".gz")) {
        gzFile in = gzopen(path.c_str(), "rb");
        if (in == nullptr) return false;
        char buf[65536];
        int n;
        while ((n = gzread(in, buf, sizeof buf)) > 0) text->append(buf, static_cast<size_t>(n));
        // gzread gives 0 at the end of the data and a negative number on an error, so the loop's
        // last n tells a file read through from a broken one.
        bool ok = n == 0;
        gzclose(in);
        return ok;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Japanese characters in a UTF-8 line: U+3000 to U+9FFF, three bytes each.
int japanese_chars(const std::string& line) {
    int n = 0;
    // These are the lead bytes of that range: U+3000 is E3 80 80 and U+9FFF is E9 BF BF.
    // Continuation bytes lie in 80 to BF, so no character counts twice. Full-width letters and
    // half-width katakana start with EF and are not counted.
    for (unsigned char c : line) n += (c >= 0xE3 && c <= 0xE9) ? 1 : 0;
    return n;
}

// A man page's text without requests, comments and font escapes.
std::string roff_text_line(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        // Steps on to the character after the backslash. A backslash that ends the line has none
        // and is dropped.
        if (++i >= line.size()) break;
        char e = line[i];
        if (e == '"') break;                     // comment to the end of the line
        if (e == 'f' || e == '*' || e == 'n') {  // \fB \f(CW \f[B] \*x \nx
            if (i + 1 < line.size() && line[i + 1] == '(') {
                // Each branch leaves i on the last character of the escape, and the loop's own ++i
                // then steps past it. For \f(CW, i goes from the f by three to the W; for \fB by
                // one to the B.
                i += 3;
            } else if (i + 1 < line.size() && line[i + 1] == '[') {
                size_t close = line.find(']', i);
                i = close == std::string::npos ? line.size() : close;
            } else {
                ++i;
            }
        } else if (e == '(') {  // \(xx: a special character
            i += 2;
        } else if (e == '-' || e == 'e') {
            out += e == '-' ? '-' : '\\';
        }  // \& \, \/ \| \^ and the rest print nothing
    }
    return out;
}

// An HTML page as plain text: tags go, a block's tag ends its paragraph
// (a blank line), scripts and styles go whole, and the common entities are
// decoded. Text inside a paragraph keeps its line breaks, which the plain
// text reader joins.
std::string html_text(const std::string& html) {
    static const char* const blocks[] = {"p",       "br",      "div", "li",    "ul",    "ol",    "h1",
                                         "h2",      "h3",      "h4",  "h5",    "h6",    "tr",    "td",
                                         "th",      "dt",      "dd",  "pre",   "table", "title", "blockquote",
                                         "section", "caption", "hr",  "tbody", "thead"};
    std::string out;
    for (size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            size_t close = html.find('>', i);
            // A < with no > after it drops the rest of the page; what was gathered so far is still
            // returned.
            if (close == std::string::npos) break;
            std::string tag = html.substr(i + 1, close - i - 1);
            // The name is taken without the slash, the attributes and the case, so <H2 id="x"> and
            // </h2> both give h2. start is 1 for a closing tag, which the script test below relies
            // on.
            size_t start = tag[0] == '/' ? 1 : 0, end = start;
            while (end < tag.size() && std::isalnum(static_cast<unsigned char>(tag[end]))) ++end;
            std::string name = tag.substr(start, end - start);
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // Only an opening tag starts a skip. The skip stops at the closing tag, not after it,
            // so that tag goes round the loop as an ordinary one and must not start another skip.
            // With no closing tag the rest of the page is dropped.
            if ((name == "script" || name == "style") && start == 0) {
                size_t stop = html.find("</" + name, close);
                i = stop == std::string::npos ? html.size() : stop;
                continue;
            }
            // Opening and closing tags both add the blank line, at which text_lines ends a
            // paragraph. Other tags leave nothing behind, not even a space, so 日<b>本</b> stays the
            // one word 日本.
            for (const char* b : blocks)
                if (name == b) out += "\n\n";
            i = close + 1;
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {{"&amp;", "&"},  {"&lt;", "<"},
                                                                           {"&gt;", ">"},   {"&quot;", "\""},
                                                                           {"&nbsp;", " "}, {"&#160;", " "}};
            bool done = false;
            for (const auto& [name, text] : entities) {
                size_t n = std::strlen(name);
                // The match is made in html and the result goes to out, so decoded text is not
                // read again: &amp;lt; becomes &lt; and not <. An entity outside the list is
                // copied as it stands, from its & on.
                if (html.compare(i, n, name) == 0) {
                    out += text;
                    i += n;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// A joined paragraph as sentences, each ending after "。".
void split_sentences(const std::string& paragraph, std::vector<std::string>* lines) {
    // Its three bytes are the 3 added to stop below, which keeps the mark with its sentence and
    // starts the next one after it.
    static const std::string full_stop = "\xE3\x80\x82";  // 。 in UTF-8
    size_t start = 0;
    for (size_t stop; (stop = paragraph.find(full_stop, start)) != std::string::npos; start = stop + 3)
        lines->push_back(paragraph.substr(start, stop + 3 - start));
    // Text after the last 。, such as a heading, becomes a line of its own. An empty paragraph adds
    // nothing, so several blank lines in a row do no harm.
    if (start < paragraph.size()) lines->push_back(paragraph.substr(start));
}

// The translations of a gettext message catalogue (.mo), each one a
// paragraph of its own (the forms of a plural one too); the header entry,
// the one of the empty message, is no text. A catalogue that is cut short or
// not one at all gives what could be read of it.
std::string catalogue_text(const std::string& mo) {
    auto word = [&mo](size_t at, bool swapped) -> uint32_t {
        if (at + 4 > mo.size()) return 0;
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t b = static_cast<uint8_t>(mo[at + static_cast<size_t>(i)]);
            w |= swapped ? b << (8 * (3 - i)) : b << (8 * i);
        }
        return w;
    };
    constexpr uint32_t MAGIC = 0x950412de;
    bool swapped = word(0, true) == MAGIC;
    if (!swapped && word(0, false) != MAGIC) return "";
    uint32_t count = word(8, swapped), originals = word(12, swapped), translations = word(16, swapped);
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        size_t original = originals + 8 * size_t{i}, translation = translations + 8 * size_t{i};
        if (translation + 8 > mo.size() || original + 8 > mo.size()) break;
        if (word(original, swapped) == 0) continue;  // the header
        size_t length = word(translation, swapped), start = word(translation + 4, swapped);
        if (start > mo.size() || length > mo.size() - start) break;
        std::string message = mo.substr(start, length);
        std::replace(message.begin(), message.end(), '\0', '\n');
        out += message + "\n\n";
    }
    return out;
}

// Text lines of one file: paragraphs of plain text are joined (the text is
// wrapped at a width, even inside words); man pages lose their markup.
std::vector<std::string> text_lines(const std::string& path, const std::string& text) {
    std::vector<std::string> lines;
    bool roff = path.find("/man/") != std::string::npos;
    bool html = ends_with(path, ".html") || ends_with(path, ".htm") || ends_with(path, ".html.gz");
    bool catalogue = ends_with(path, ".mo");
    std::istringstream in(html ? html_text(text) : catalogue ? catalogue_text(text) : text);
    std::string paragraph;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (roff) {
            if (line.empty() || line[0] == '.' || line[0] == '\'') continue;
            lines.push_back(roff_text_line(line));
            continue;
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            split_sentences(paragraph, &lines);
            paragraph.clear();
            continue;
        }
        paragraph += line.substr(start);
    }
    split_sentences(paragraph, &lines);
    return lines;
}

// A verb or adjective and the endings typed on after it in one composition
// (書か + なかっ + た): the forms up to each kana of its okurigana and
// endings are counted by the reading they stand for (書か, 書かな, 書かなか,
// 書かなかっ, 書かなかった), and each also with the letter of the kana that
// follows it (かかn 書か), since the conversion looks up the longest reading
// first and a line of any of them would show before the verb's own.
class InflectedRun {
public:
    void clear() {
        reading_.clear();
        surface_.clear();
    }
    // pos and detail are mecab's first two part-of-speech fields (UTF-8).
    void count(const std::string& pos, const std::string& detail, const IpadicRow& row, WordCounts& forms) {
        std::string tail;
        if (pos == "動詞" || pos == "形容詞") {
            // The stem up to the last kanji, then each kana of the okurigana.
            if (!split_okurigana(row, &reading_, &surface_, &tail)) {
                clear();
                return;
            }
            at_boundary_ = true;
            if (tail.empty()) ++forms[weight_key(reading_, surface_)];
            add_kana(tail, forms);
            return;
        }
        if (reading_.empty() || !is_ending(pos, detail, row.surface)) {
            clear();
            return;
        }
        add_kana(row.surface, forms);
    }

private:
    void add_kana(const std::string& kana, WordCounts& forms) {
        add_typed_kana(reading_, surface_, at_boundary_, kana,
                       [&forms](const std::string& key, const std::string& surface) {
                           ++forms[weight_key(key, surface)];
                       });
    }
    static bool is_kana_text(const std::string& sjis) {
        if (sjis.size() % 2 != 0) return false;
        for (size_t i = 0; i < sjis.size(); i += 2)
            if (!is_sjis_lead(static_cast<uint8_t>(sjis[i])) || !is_hiragana(code_at(sjis, i))) return false;
        return true;
    }
    // Auxiliaries (ない, た, ます) and the conjunctive endings, in hiragana.
    static bool is_ending(const std::string& pos, const std::string& detail, const std::string& sjis) {
        if (sjis.empty() || !is_kana_text(sjis)) return false;
        if (pos == "助動詞") return true;
        if (pos != "助詞" || detail != "接続助詞") return false;
        static const char* const endings[] = {"\x82\xc4", "\x82\xc5", "\x82\xce", "\x82\xbd\x82\xe8",
                                              "\x82\xbe\x82\xe8"};  // て で ば たり だり
        return std::find(std::begin(endings), std::end(endings), sjis) != std::end(endings);
    }

    std::string reading_;  // Shift-JIS hiragana; empty outside a run
    std::string surface_;
    bool at_boundary_ = false;  // whether a reading may end where reading_ does
};

// Adds each package's counts to the total, scaled so that a package of
// fewer tokens counts for more than its size (see PACKAGE_BALANCE).
void add_balanced(const std::vector<WordCounts>& by_package, WordCounts* total) {
    std::vector<double> tokens(by_package.size());
    double most = 0;
    for (size_t p = 0; p < by_package.size(); ++p) {
        for (const auto& [key, n] : by_package[p]) tokens[p] += n;
        most = std::max(most, tokens[p]);
    }
    for (size_t p = 0; p < by_package.size(); ++p) {
        double scale = tokens[p] > 0 ? std::pow(most / tokens[p], PACKAGE_BALANCE) : 1;
        for (const auto& [key, n] : by_package[p]) (*total)[key] += static_cast<int>(std::lround(n * scale));
    }
}

// Runs mecab on a file of lines and counts the dictionary keys of its
// tokens; line_packages gives the package of each line, in order, and tokens
// gets the number counted.
bool count_with_mecab(const std::string& input_path, const std::vector<int>& line_packages,
                      WordCounts* counts, WordCounts* forms, long* tokens, std::string* error) {
    int packages = 1;
    for (int p : line_packages) packages = std::max(packages, p + 1);
    std::vector<WordCounts> package_counts(static_cast<size_t>(packages));
    std::vector<WordCounts> package_forms(static_cast<size_t>(packages));
    size_t line_number = 0;
    MecabProcess mecab;
    if (!start_mecab(input_path, mecab, *error)) return false;
    iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
    auto to_sjis = [cd](const std::string& utf8, std::string* sjis) {
        sjis->assign(utf8.size() + 8, '\0');
        char* in = const_cast<char*>(utf8.data());
        char* o = &(*sjis)[0];
        size_t in_left = utf8.size(), out_left = sjis->size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
        sjis->resize(sjis->size() - out_left);
        return is_strict_sjis(*sjis);
    };
    FILE* from = fdopen(mecab.output, "r");
    char* buf = nullptr;
    size_t cap = 0;
    InflectedRun run;
    // The tokens of one line: each counted when the line ends, once its
    // neighbours are known.
    struct Token {
        bool unknown = false;  // not in mecab's dictionary: no reading, passed over
        bool known = false;    // converted, with a reading; otherwise it ends an inflected run
        IpadicRow row;
        std::string pos, detail;  // mecab's first two part-of-speech fields (UTF-8)
        bool one_kanji_noun = false;
    };
    std::vector<Token> sentence;
    auto count_sentence = [&](size_t package) {
        for (size_t i = 0; i < sentence.size(); ++i) {
            const Token& t = sentence[i];
            if (t.unknown) continue;
            if (!t.known) {
                run.clear();
                continue;
            }
            // mecab cuts a compound it does not know into one-kanji nouns
            // (通婚 into 通 + 婚); a writer types the compound whole, never
            // such a piece, so the pieces are not counted.
            bool piece = t.one_kanji_noun && ((i > 0 && sentence[i - 1].one_kanji_noun) ||
                                              (i + 1 < sentence.size() && sentence[i + 1].one_kanji_noun));
            if (!piece) {
                for (const auto& key : ipadic_keys(t.row)) {
                    ++package_counts[package][weight_key(key.first, key.second)];
                    ++*tokens;
                }
            }
            if (forms != nullptr) run.count(t.pos, t.detail, t.row, package_forms[package]);
        }
        sentence.clear();
        run.clear();
    };
    for (ssize_t n; (n = getline(&buf, &cap, from)) > 0;) {
        std::string line(buf, static_cast<size_t>(n));
        if (line.back() == '\n') line.pop_back();
        size_t tab = line.find('\t');
        if (tab == std::string::npos) {  // EOS: mecab ends each line with one
            count_sentence(
                line_number < line_packages.size() ? static_cast<size_t>(line_packages[line_number]) : 0);
            ++line_number;
            continue;
        }
        std::vector<std::string> f;
        size_t start = tab + 1;
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            f.push_back(line.substr(start, comma - start));
        f.push_back(line.substr(start));
        if (f.size() < 8) {  // unknown words have no reading; they part their neighbours
            sentence.push_back(Token{});
            sentence.back().unknown = true;
            continue;
        }
        Token t;
        t.known = to_sjis(line.substr(0, tab), &t.row.surface) && to_sjis(f[0], &t.row.pos) &&
                  to_sjis(f[7], &t.row.reading);
        t.pos = f[0];
        t.detail = f[1];
        t.one_kanji_noun = t.known && f[0] == "名詞" && f[1] == "一般" && t.row.surface.size() == 2 &&
                           is_kanji_like(code_at(t.row.surface, 0));
        sentence.push_back(std::move(t));
    }
    std::free(buf);
    std::fclose(from);
    iconv_close(cd);
    if (!finish_mecab(mecab)) {
        *error = "mecab failed (is it installed, with mecab-ipadic-utf8?)";
        return false;
    }
    add_balanced(package_counts, counts);
    if (forms != nullptr) add_balanced(package_forms, forms);
    return true;
}

// Adds the paths that dpkg lists for an installed package (of any
// architecture); false if it lists none.
bool read_package_files(const std::string& name, std::unordered_set<std::string>* paths) {
    glob_t g;
    std::string pattern = "/var/lib/dpkg/info/" + name + ".list";
    int r = glob(pattern.c_str(), 0, nullptr, &g);
    if (r != 0) r = glob(("/var/lib/dpkg/info/" + name + ":*.list").c_str(), 0, nullptr, &g);
    bool found = false;
    for (size_t i = 0; r == 0 && i < g.gl_pathc; ++i) {
        std::ifstream in(g.gl_pathv[i]);
        for (std::string path; std::getline(in, path);) {
            paths->insert(path);
            found = true;
        }
    }
    globfree(&g);
    return found;
}

}  // namespace

bool read_corpus_list(const std::string& list_path, const std::string& part, std::vector<std::string>* files,
                      std::string* error, std::vector<int>* packages) {
    std::ifstream in(list_path);
    if (!in) {
        *error = "cannot read " + list_path;
        return false;
    }
    int number = 0, package = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string which, pattern;
        fields >> which >> pattern;
        if ((which != "train" && which != "heldout") || pattern.empty()) {
            *error = list_path + ":" + std::to_string(number) +
                     ": expected \"train PATTERN [PACKAGE...]\" or \"heldout PATTERN [PACKAGE...]\"";
            return false;
        }
        if (which != part) continue;
        std::unordered_set<std::string> owned;
        bool only_owned = false;
        for (std::string name; fields >> name;) {
            only_owned = true;
            if (!read_package_files(name, &owned)) {
                *error = list_path + ":" + std::to_string(number) + ": package " + name + " is not installed";
                return false;
            }
        }
        glob_t g;
        int r = glob(pattern.c_str(), 0, nullptr, &g);
        size_t before = files->size();
        for (size_t i = 0; r == 0 && i < g.gl_pathc; ++i) {
            if (only_owned && owned.count(g.gl_pathv[i]) == 0) continue;
            files->push_back(g.gl_pathv[i]);
            if (packages != nullptr) packages->push_back(package);
        }
        globfree(&g);
        if (files->size() == before) {
            *error = list_path + ":" + std::to_string(number) + ": no files match " + pattern +
                     (only_owned ? " among its packages' files" : " (is its Debian package installed?)");
            return false;
        }
        ++package;
    }
    return true;
}

bool count_corpus(const std::vector<std::string>& files, const std::unordered_set<std::string>* exclude,
                  WordCounts* counts, CorpusFigures* figures, std::unordered_set<std::string>* lines_seen,
                  std::string* error, WordCounts* forms, const std::vector<int>* packages) {
    std::unordered_set<std::string> local;
    std::unordered_set<std::string>& seen = lines_seen != nullptr ? *lines_seen : local;
    char temp[] = "/tmp/miv-dicbuild-corpus-XXXXXX";
    int fd = mkstemp(temp);
    if (fd < 0) {
        *error = "cannot make a temporary file for mecab's input";
        return false;
    }
    FILE* out = fdopen(fd, "wb");
    std::string text;
    std::vector<int> line_packages;
    for (size_t n = 0; n < files.size(); ++n) {
        const std::string& path = files[n];
        if (!read_text_file(path, &text)) {
            std::fclose(out);
            std::remove(temp);
            *error = "cannot read " + path;
            return false;
        }
        ++figures->files;
        for (const auto& line : text_lines(path, text)) {
            if (japanese_chars(line) < MIN_JAPANESE_CHARS) continue;
            if (exclude != nullptr && exclude->count(line)) continue;  // also in the training text
            if (!seen.insert(line).second) continue;
            ++figures->lines;
            figures->bytes += line.size() + 1;
            line_packages.push_back(packages != nullptr && n < packages->size() ? (*packages)[n] : 0);
            std::fputs(line.c_str(), out);
            std::fputc('\n', out);
        }
    }
    bool written = std::fclose(out) == 0;
    bool ok = written && count_with_mecab(temp, line_packages, counts, forms, &figures->tokens, error);
    if (!written) *error = "cannot write mecab's input";
    std::remove(temp);
    return ok;
}

}  // namespace dicbuild
