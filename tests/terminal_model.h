// A small model of a terminal for the tests: it takes what a program writes
// and keeps the text of each line, as a terminal that draws East Asian
// ambiguous-width characters narrow would show it. It knows the sequences
// the editor writes (cursor position and steps, clear, insert and delete
// characters and lines, scroll region, index and reverse index, saving and
// restoring the cursor) and skips any
// other.
#pragma once

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

class TerminalModel {
public:
    // The characters in wide_ambiguous (UTF-8, one after another) are drawn
    // two columns wide, as a terminal set up to draw East Asian ambiguous
    // width wide would.
    TerminalModel(int cols, int rows, std::string wide_ambiguous = "")
        : cols_(cols), rows_(rows), bottom_(rows - 1), wide_ambiguous_(std::move(wide_ambiguous)) {
        clear();
    }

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
                } else if (b == '(' || b == ')') {
                    state_ = State::other_escape;
                }
                return;
            case State::other_escape:
                state_ = State::text;
                return;
            case State::csi:
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = State::text;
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
            return;
        }
        if (b < 0x20) {
            flush_pending();
            if (b == '\r') x_ = 0;
            if (b == '\n') {
                if (y_ == bottom_)
                    scroll_up(top_, bottom_);
                else if (y_ + 1 < rows_)
                    ++y_;
            }
            if (b == '\b' && x_ > 0) --x_;
            return;
        }
        pending_ += static_cast<char>(b);
        if (complete(pending_)) flush_pending();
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
    std::string pending_;
    std::string wide_ambiguous_;
    std::vector<std::vector<Cell>> screen_;
};
