// A small model of a terminal for the tests: it takes what a program writes
// and keeps the text of each line, as a terminal that draws East Asian
// ambiguous-width characters narrow would show it. It knows the sequences
// the editor writes (cursor position, column and steps, clear, insert and delete
// characters and lines, scroll region, index and reverse index, saving and
// restoring the cursor) and skips any other. Limited to a terminfo entry, it
// also notes every sequence that the entry does not name.
#pragma once

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

// A terminfo entry as infocmp shows it: its strings with their escapes
// undone and padding left out, and its flags.
struct TermEntry {
    std::string name;
    std::map<std::string, std::string> strings;
    std::set<std::string> flags;

    static TermEntry load(const std::string& name) {
        TermEntry entry;
        entry.name = name;
        std::string text = run_capture("infocmp -1 -x " + name + " 2>/dev/null");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.empty() || line[0] != '\t' || line.back() != ',') continue;
            line = line.substr(1, line.size() - 2);
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                entry.strings[line.substr(0, eq)] = unescape(line.substr(eq + 1));
            else if (line.find('#') == std::string::npos)
                entry.flags.insert(line);
        }
        return entry;
    }
    bool found() const { return !strings.empty(); }
    std::string get(const std::string& cap) const {
        auto it = strings.find(cap);
        return it == strings.end() ? std::string() : it->second;
    }

    static std::string unescape(const std::string& v) {
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            char c = v[i];
            if (c == '^' && i + 1 < v.size()) {
                char n = v[++i];
                out += n == '?' ? '\x7f' : static_cast<char>(n & 0x1F);
            } else if (c == '\\' && i + 1 < v.size()) {
                char n = v[++i];
                switch (n) {
                    case 'E':
                    case 'e':
                        out += '\x1b';
                        break;
                    case 'n':
                    case 'l':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 's':
                        out += ' ';
                        break;
                    default:
                        if (n >= '0' && n <= '7') {
                            int code = 0;
                            for (int k = 0; k < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7'; ++k, ++i)
                                code = code * 8 + (v[i] - '0');
                            --i;
                            out += static_cast<char>(code == 0 ? 0x80 : code);
                        } else {
                            out += n;  // \\ \, \: \^
                        }
                }
            } else if (c == '$' && i + 1 < v.size() && v[i + 1] == '<' &&
                       v.find('>', i) != std::string::npos) {
                i = v.find('>', i);  // padding
            } else {
                out += c;
            }
        }
        return out;
    }
};

class TerminalModel {
public:
    // The characters in wide_ambiguous (UTF-8, one after another) are drawn
    // two columns wide, as a terminal set up to draw East Asian ambiguous
    // width wide would.
    TerminalModel(int cols, int rows, std::string wide_ambiguous = "")
        : cols_(cols), rows_(rows), bottom_(rows - 1), wide_ambiguous_(std::move(wide_ambiguous)) {
        clear();
    }

    // A terminal of that entry: every sequence it is sent must be part of
    // one of the entry's strings (keys and the terminal's own answers left
    // out), or of xterm's key protocols where the entry has the XT flag.
    TerminalModel(const TermEntry& entry, int cols, int rows) : TerminalModel(cols, rows) {
        limited_ = true;
        for (const auto& [name, value] : entry.strings)
            if (name[0] != 'k' && name != "u6" && name != "u8") add_allowed(value);
        if (entry.flags.count("XT") != 0)
            for (const char* s : {"\x1b[>4;2m", "\x1b[>4m", "\x1b[?u", "\x1b[>1u", "\x1b[<u"}) add_allowed(s);
    }

    // The sequences sent that the entry does not name, each once.
    const std::set<std::string>& foreign_sequences() const { return foreign_; }

    void feed(const std::string& bytes) {
        for (char ch : bytes) take(static_cast<unsigned char>(ch));
    }

    // Where the cursor stands: column and line, from 0.
    int cursor_x() const { return x_; }
    int cursor_y() const { return y_; }

    // What terminal column c of line r holds: "" for the second column of a
    // wide character.
    std::string cell(int r, int c) const {
        return screen_[static_cast<size_t>(r)][static_cast<size_t>(c)].text;
    }

    // Line r (from 0) as UTF-8, trailing blanks left out.
    std::string line(int r) const {
        std::string s;
        for (const Cell& cell : screen_[static_cast<size_t>(r)]) s += cell.text;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

private:
    struct Cell {
        std::string text = " ";  // "" for the second column of a wide character
    };
    enum class State { text, escape, csi, other_escape };

    void clear() {
        screen_.assign(static_cast<size_t>(rows_), std::vector<Cell>(static_cast<size_t>(cols_)));
    }
    std::vector<Cell>& row() { return screen_[static_cast<size_t>(y_)]; }
    void blank_line(int r) { screen_[static_cast<size_t>(r)].assign(static_cast<size_t>(cols_), Cell{}); }

    void scroll_up(int top, int bottom) {
        for (int r = top; r < bottom; ++r)
            screen_[static_cast<size_t>(r)] = screen_[static_cast<size_t>(r + 1)];
        blank_line(bottom);
    }
    void scroll_down(int top, int bottom) {
        for (int r = bottom; r > top; --r)
            screen_[static_cast<size_t>(r)] = screen_[static_cast<size_t>(r - 1)];
        blank_line(top);
    }

    void take(unsigned char b) {
        if (state_ != State::text) sequence_ += static_cast<char>(b);
        switch (state_) {
            case State::escape:
                state_ = State::text;
                if (b == '[') {
                    state_ = State::csi;
                    params_.clear();
                } else if (b == 'M') {
                    if (y_ == top_)
                        scroll_down(top_, bottom_);
                    else if (y_ > 0)
                        --y_;
                } else if (b == '7') {  // save and restore the cursor
                    saved_x_ = x_;
                    saved_y_ = y_;
                } else if (b == '8') {
                    x_ = saved_x_;
                    y_ = saved_y_;
                } else if (b == 'D') {  // index
                    line_feed();
                } else if (b == '(' || b == ')') {
                    state_ = State::other_escape;
                }
                if (state_ == State::text) check(sequence_);
                return;
            case State::other_escape:
                state_ = State::text;
                check(sequence_);
                return;
            case State::csi:
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = State::text;
                    check(sequence_);
                    control(static_cast<char>(b));
                } else {
                    params_ += static_cast<char>(b);
                }
                return;
            case State::text:
                break;
        }
        if (b == 0x1B) {
            flush_pending();
            state_ = State::escape;
            sequence_ = "\x1b";
            return;
        }
        if (b < 0x20) {
            flush_pending();
            check(std::string(1, static_cast<char>(b)));
            if (b == '\r') x_ = 0;
            if (b == '\n') line_feed();
            if (b == '\b' && x_ > 0) --x_;
            return;
        }
        pending_ += static_cast<char>(b);
        if (complete(pending_)) flush_pending();
    }

    void line_feed() {
        if (y_ == bottom_)
            scroll_up(top_, bottom_);
        else if (y_ + 1 < rows_)
            ++y_;
    }

    // A pattern of an entry's string: bytes, and where a parameter goes,
    // any number (or any one byte for %c).
    enum : int { DIGITS = 256, ANY_BYTE = 257 };
    using Pattern = std::vector<int>;

    // Each sequence of value (an escape sequence or a control byte) becomes
    // a pattern of its own.
    void add_allowed(const std::string& value) {
        Pattern all;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '%') {
                all.push_back(static_cast<unsigned char>(value[i]));
                continue;
            }
            if (++i >= value.size()) break;
            char op = value[i];
            if (op == '%') {
                all.push_back('%');
            } else if (op == 'd' || (op >= '0' && op <= '9')) {
                while (i < value.size() && value[i] != 'd') ++i;
                all.push_back(DIGITS);
            } else if (op == 'c') {
                all.push_back(ANY_BYTE);
            } else if (op == 'p' || op == 'P' || op == 'g') {
                ++i;  // its register
            } else if (op == '{') {
                i = value.find('}', i);
            } else if (op == '\'') {
                i += 2;
            }  // the rest (%i, arithmetic, %? %t %e %;) leaves nothing in the text
        }
        for (size_t i = 0; i < all.size();) {
            size_t end = i + 1;
            if (all[i] == 0x1B) {
                if (end < all.size() && all[end] == '[') {
                    ++end;
                    while (end < all.size() && (all[end] == DIGITS || (all[end] >= 0x20 && all[end] < 0x40)))
                        ++end;
                } else {
                    while (end < all.size() && all[end] >= 0x20 && all[end] < 0x30) ++end;
                }
                if (end < all.size()) ++end;  // the final byte
            } else if (all[i] >= 0x20 || all[i] == DIGITS || all[i] == ANY_BYTE) {
                ++i;  // text between sequences
                continue;
            }
            allowed_.push_back(
                Pattern(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(end)));
            i = end;
        }
    }

    static bool matches(const Pattern& p, size_t pi, const std::string& s, size_t si) {
        if (pi == p.size()) return si == s.size();
        if (p[pi] == DIGITS) {
            size_t k = si;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
                ++k;
                if (matches(p, pi + 1, s, k)) return true;
            }
            return false;
        }
        if (si == s.size()) return false;
        if (p[pi] != ANY_BYTE && p[pi] != static_cast<unsigned char>(s[si])) return false;
        return matches(p, pi + 1, s, si + 1);
    }

    void check(const std::string& sequence) {
        if (!limited_) return;
        for (const Pattern& p : allowed_)
            if (matches(p, 0, sequence, 0)) return;
        foreign_.insert(sequence);
    }

    static bool complete(const std::string& s) {
        unsigned char lead = static_cast<unsigned char>(s[0]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        return s.size() >= length;
    }

    static int width_of(const std::string& s) {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        std::mbstate_t state = {};
        wchar_t wc = 0;
        locale_t previous = uselocale(utf8);
        std::mbrtowc(&wc, s.data(), s.size(), &state);
        int w = wcwidth(wc);
        uselocale(previous);
        return w;
    }

    void flush_pending() {
        if (pending_.empty()) return;
        std::string ch = pending_;
        pending_.clear();
        int w = wide_ambiguous_.find(ch) != std::string::npos ? 2 : width_of(ch);
        if (w == 0 && x_ > 0) {  // a combining mark joins the character before it
            int c = x_ - 1;
            while (c > 0 && row()[static_cast<size_t>(c)].text.empty()) --c;
            row()[static_cast<size_t>(c)].text += ch;
            return;
        }
        if (w < 1) w = 1;
        if (x_ + w > cols_) return;  // no autowrap
        put(x_, w, ch);
        x_ = std::min(x_ + w, cols_ - 1);
    }

    // A character w columns wide at x. Writing over half of a wide character
    // takes all of it away.
    void put(int x, int w, const std::string& text) {
        std::vector<Cell>& r = row();
        if (r[static_cast<size_t>(x)].text.empty() && x > 0) r[static_cast<size_t>(x - 1)].text = " ";
        if (x + w < cols_ && r[static_cast<size_t>(x + w)].text.empty())
            r[static_cast<size_t>(x + w)].text = " ";
        r[static_cast<size_t>(x)].text = text;
        if (w == 2) r[static_cast<size_t>(x + 1)].text = "";
    }

    std::vector<int> numbers() const {
        std::vector<int> n;
        std::string p = params_;
        if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '<' || p[0] == '=')) return {-1};
        size_t i = 0;
        n.push_back(0);
        for (; i < p.size(); ++i) {
            if (p[i] == ';')
                n.push_back(0);
            else if (p[i] >= '0' && p[i] <= '9')
                n.back() = n.back() * 10 + (p[i] - '0');
        }
        return n;
    }

    void control(char final) {
        std::vector<int> n = numbers();
        if (!n.empty() && n[0] == -1) return;  // private modes: nothing to show
        int a = n.empty() || n[0] == 0 ? 1 : n[0];
        std::vector<Cell>& r = row();
        switch (final) {
            case 'H':
                y_ = std::min(a, rows_) - 1;
                x_ = std::min(n.size() > 1 && n[1] > 0 ? n[1] : 1, cols_) - 1;
                break;
            case 'A':
                y_ = std::max(y_ - a, 0);
                break;
            case 'B':
                y_ = std::min(y_ + a, y_ <= bottom_ ? bottom_ : rows_ - 1);
                break;
            case 'C':
                x_ = std::min(x_ + a, cols_ - 1);
                break;
            case 'G':  // a column of the line (` in ECMA-48's own form)
            case '`':
                x_ = std::min(a, cols_) - 1;
                break;
            case 'D':
                x_ = std::max(x_ - a, 0);
                break;
            case 'J':
                if (n[0] == 2) clear();
                break;
            case 'K':  // from the cursor on, up to it, or the whole line
                for (int c = n[0] == 0 ? x_ : 0; c < (n[0] == 1 ? x_ + 1 : cols_); ++c)
                    r[static_cast<size_t>(c)] = Cell{};
                break;
            case '@':
                for (int k = 0; k < a; ++k) {
                    r.insert(r.begin() + x_, Cell{});
                    r.pop_back();
                }
                if (!r.back().text.empty() && width_of(r.back().text) == 2) r.back().text = " ";
                break;
            case 'P':
                for (int k = 0; k < a; ++k) {
                    r.erase(r.begin() + x_);
                    r.push_back(Cell{});
                }
                break;
            case 'r':
                top_ = n[0] > 0 ? n[0] - 1 : 0;
                bottom_ = n.size() > 1 && n[1] > 0 ? n[1] - 1 : rows_ - 1;
                x_ = y_ = 0;
                break;
            case 'L':  // insert and delete line also go to the first column
                for (int k = 0; k < a && y_ >= top_ && y_ <= bottom_; ++k) scroll_down(y_, bottom_);
                x_ = 0;
                break;
            case 'M':
                for (int k = 0; k < a && y_ >= top_ && y_ <= bottom_; ++k) scroll_up(y_, bottom_);
                x_ = 0;
                break;
            default:
                break;
        }
    }

    int cols_, rows_;
    int x_ = 0, y_ = 0;
    int saved_x_ = 0, saved_y_ = 0;
    int top_ = 0, bottom_;
    State state_ = State::text;
    std::string params_;
    std::string sequence_;  // the escape sequence under way, from its ESC
    bool limited_ = false;
    std::vector<Pattern> allowed_;
    std::set<std::string> foreign_;
    std::string pending_;
    std::string wide_ambiguous_;
    std::vector<std::vector<Cell>> screen_;
};
