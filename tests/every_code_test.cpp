// Every full-width code the editor can draw, paged through with the real
// font: the runner's text snapshots, a pseudo-terminal and tmux must all show
// the document's own characters. The font draws several of them with the
// same glyph (〇 and ○, Ａ, Α and А, ...), codes in the gaps of its range
// table with another character's glyph, and the user-defined codes blank.
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/term/pty_support.h"
#include "platform/term/tmux_support.h"
#include "terminal_model.h"
#include "test_support.h"

namespace {

constexpr int CHARS_PER_LINE = 27;  // after a line number, with the CR on the same display line
constexpr int TEXT_ROWS = 7;

// A Shift-JIS code as UTF-8 the way a reader of the document would take it:
// CP932, then JIS X 0213 for places JIS X 0208 leaves empty; "" for the
// user-defined area, which has no character, "?" for a code without any.
std::string expected_text(const std::string& sjis_code) {
    auto convert = [&](const char* from) {
        iconv_t cd = iconv_open("UTF-8", from);
        char out[16];
        char* in_p = const_cast<char*>(sjis_code.data());
        size_t in_left = sjis_code.size();
        char* out_p = out;
        size_t out_left = sizeof out;
        size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
        iconv_close(cd);
        return r == static_cast<size_t>(-1) ? std::string() : std::string(out, sizeof out - out_left);
    };
    std::string text = convert("CP932");
    if (text.size() == 3 && static_cast<uint8_t>(text[0]) == 0xEE) return "";  // private use
    if (!text.empty()) return text;
    // From JIS X 0213 only what every terminal draws two columns wide.
    text = convert("SHIFT_JISX0213");
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::mbstate_t state = {};
    wchar_t code = 0;
    locale_t previous = uselocale(utf8);
    bool wide = !text.empty() && std::mbrtowc(&code, text.data(), text.size(), &state) <= text.size() &&
                wcwidth(code) == 2;
    uselocale(previous);
    return wide ? text : "?";
}

struct Document {
    std::string bytes;               // Shift-JIS, CR LF
    std::vector<std::string> lines;  // each line as the screen shows it, blanks left out
};

std::string without_blanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// Every code of JIS rows 1 to 84 (characters, gaps and all, the hiragana
// form of vu among them), some of the user-defined area and of the IBM
// extensions, 27 to a line, in documents below the editor's size limit.
std::vector<Document> every_code_documents() {
    std::vector<std::string> codes;
    for (int row = 0x21; row <= 0x74; ++row)
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            int s1 = (row + 1) / 2 + (row < 0x5F ? 0x70 : 0xB0);
            int s2 = (row & 1) != 0 ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E;
            codes.push_back({static_cast<char>(s1), static_cast<char>(s2)});
        }
    for (int lead : {0xF0, 0xF9, 0xFA, 0xFC})
        for (int trail = 0x40; trail < 0x4C; ++trail)
            codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    std::vector<Document> documents(1);
    for (size_t i = 0; i < codes.size(); i += CHARS_PER_LINE) {
        if (documents.back().bytes.size() > 8000) documents.emplace_back();
        Document& d = documents.back();
        // Each line starts with its number, so that no two lines look alike.
        std::string number = std::to_string(1000 + d.lines.size()).substr(1);
        d.bytes += number;
        std::string shown = number;
        for (size_t k = i; k < i + CHARS_PER_LINE && k < codes.size(); ++k) {
            d.bytes += codes[k];
            shown += expected_text(codes[k]);
        }
        d.bytes += "\r\n";
        d.lines.push_back(shown + "\xE2\x97\x82");  // the end-of-paragraph mark
    }
    // The CR LF that ends every document in memory shows as a line of its own.
    for (Document& d : documents) d.lines.push_back("\xE2\x97\x82");
    return documents;
}

size_t distinct(const Document& d) { return std::set<std::string>(d.lines.begin(), d.lines.end()).size(); }

// Checks one screen (its seven text rows, blanks left out) against the
// document: the line at the top is the one from which most rows agree (rows
// of codes without a character look alike); every row must be that line or
// one after it. Adds the lines shown right to seen.
void check_page(const Document& d, const std::vector<std::string>& rows, std::set<std::string>& seen,
                const std::string& where) {
    auto line = [&](size_t k) { return k < d.lines.size() ? d.lines[k] : std::string(); };
    size_t top = d.lines.size();
    size_t best = 0;
    for (size_t k = 0; k < d.lines.size(); ++k) {
        size_t agree = 0;
        for (size_t r = 0; r < rows.size(); ++r) agree += rows[r] == line(k + r) ? 1 : 0;
        if (rows[0] == d.lines[k] && agree > best) {
            best = agree;
            top = k;
        }
    }
    ASSERT_LT(top, d.lines.size()) << where << ": no line of the document reads\n" << rows[0];
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r], line(top + r)) << where << ", row " << r;
        if (rows[r] == line(top + r)) seen.insert(rows[r]);
    }
}

class EveryCode : public ::testing::Test {
protected:
    void SetUp() override {
        install_copy(dir.path(), Resources::built, Resources::fixture);
        documents = every_code_documents();
        for (size_t i = 0; i < documents.size(); ++i) write_file(dir / name(i), documents[i].bytes);
    }
    static std::string name(size_t i) { return "CODES" + std::to_string(i) + ".TXT"; }
    size_t pages(size_t i) const { return (documents[i].lines.size() + TEXT_ROWS - 1) / TEXT_ROWS + 1; }
    TempDir dir;
    std::vector<Document> documents;
};

TEST_F(EveryCode, RunnerSnapshotsShowTheDocumentsCharacters) {
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(name(i));
        std::string keys = "@p0";
        for (size_t p = 1; p < pages(i); ++p) keys += " PgDn @p" + std::to_string(p);
        run_installed_script(dir.path(), keys, {name(i)}, dir / "shot");
        std::set<std::string> seen;
        for (size_t p = 0; p < pages(i); ++p) {
            std::string text = read_file(dir / ("shot-p" + std::to_string(p) + ".txt"));
            std::vector<std::string> rows;
            for (size_t at = 0; rows.size() < TEXT_ROWS && at < text.size();) {
                size_t end = text.find('\n', at);
                rows.push_back(without_blanks(text.substr(at, end - at)));
                at = end + 1;
            }
            ASSERT_EQ(rows.size(), static_cast<size_t>(TEXT_ROWS));
            check_page(documents[i], rows, seen, "page " + std::to_string(p));
        }
        EXPECT_EQ(seen.size(), distinct(documents[i]));
    }
}

// An edit in one row redraws that row only; in the 14-dot builds its band
// reaches two scan lines into the row below, whose characters (brackets and
// others with one empty half among them) must still read the same. On every
// page the second line gets a D for its second digit (an edit at column 0
// redraws the rows below as well, and at the start of the top row would
// show the line above it first).
TEST_F(EveryCode, AnEditLeavesTheRowBelowReadingTheSame) {
    auto text_rows = [&](const std::string& mark) {
        std::vector<std::string> rows;
        for (int r = 0; r < TEXT_ROWS; ++r) rows.push_back(screen_row(screen_at(dir / "shot", mark), r));
        return rows;
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(name(i));
        std::string keys = "F10";
        for (size_t p = 0; p < pages(i); ++p) {
            std::string n = std::to_string(p);
            keys += (p > 0 ? " PgDn @p" : " @p") + n + " Home Down Right Right Backspace D @e" + n + " Up";
        }
        run_installed_script(dir.path(), keys, {name(i)}, dir / "shot");
        for (size_t p = 0; p + 1 < pages(i); ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            std::vector<std::string> before = text_rows("p" + std::to_string(p));
            std::vector<std::string> after = text_rows("e" + std::to_string(p));
            int edited = 0;
            for (int r = 0; r < TEXT_ROWS; ++r) {
                if (before[r] == after[r]) continue;
                ++edited;
                // The second digit, after the blank of the left margin.
                EXPECT_EQ(after[r], before[r].substr(0, 2) + "D" + before[r].substr(3)) << "row " << r;
            }
            EXPECT_EQ(edited, 1);
        }
    }
}

TEST_F(EveryCode, APseudoTerminalShowsTheDocumentsCharacters) {
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(name(i));
        Pty pty;
        pty.spawn(dir / ("miv-" + variant()), {name(i)}, dir.path());
        TerminalModel model(80, 24);
        size_t fed = 0;
        auto screen_after = [&](const std::string& keys, const std::string& old_top) {
            if (!keys.empty()) pty.send(keys);
            // Until the top row changed and the output has been quiet a moment.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::vector<std::string> rows;
            for (;;) {
                pty.drain(40);
                model.feed(pty.output().substr(fed));
                fed = pty.output().size();
                rows.clear();
                for (int r = 0; r < TEXT_ROWS; ++r) rows.push_back(without_blanks(model.line(r)));
                if ((rows[0] != old_top && !rows[0].empty()) || std::chrono::steady_clock::now() > end)
                    return rows;
            }
        };
        std::set<std::string> seen;
        std::vector<std::string> rows = screen_after("", "");
        check_page(documents[i], rows, seen, "first page");
        for (size_t p = 1; p < pages(i) && seen.size() < distinct(documents[i]) && !HasFatalFailure(); ++p) {
            rows = screen_after("\x1b[6~", rows[0]);  // PgDn
            check_page(documents[i], rows, seen, "page " + std::to_string(p));
        }
        EXPECT_EQ(seen.size(), distinct(documents[i]));
        pty.send("\x1bOR");  // F3
    }
}

TEST_F(EveryCode, TmuxShowsTheDocumentsCharacters) {
    ASSERT_TRUE(have_tmux());
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(name(i));
        // A server of its own for each document: the last one may still be going away.
        std::string socket_dir = dir / ("tmux" + std::to_string(i));
        mkdir(socket_dir.c_str(), 0700);
        Tmux t(socket_dir, "cd " + quoted(dir.path()) +
                               " && env -u DISPLAY -u WAYLAND_DISPLAY TERM=tmux-256color ./miv-" + variant() +
                               " " + name(i) + "; exec sleep 600");
        auto text_rows = [&]() {
            std::string screen = t.screen();
            std::vector<std::string> rows;
            for (int r = 0; r < TEXT_ROWS; ++r) rows.push_back(without_blanks(screen_row(screen, r)));
            return rows;
        };
        // Until the top row is another, then a moment for the rest of the page.
        auto page_after = [&](const std::string& old_top) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (text_rows()[0] == old_top && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return text_rows();
        };
        std::set<std::string> seen;
        std::vector<std::string> rows = page_after("");
        check_page(documents[i], rows, seen, "first page");
        for (size_t p = 1; p < pages(i) && seen.size() < distinct(documents[i]) && !HasFatalFailure(); ++p) {
            t.tmux("send-keys -t miv NPage");
            rows = page_after(rows[0]);
            check_page(documents[i], rows, seen, "page " + std::to_string(p));
        }
        EXPECT_EQ(seen.size(), distinct(documents[i]));
    }
}

}  // namespace
