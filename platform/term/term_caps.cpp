// The terminal's description from the terminfo database (ncurses' tinfo
// library), and the built-in one used where the database has no entry.
#include "platform/term/term_caps.h"

// term.h defines a macro for every capability's long name (clear_screen,
// lines, columns ...): it comes last, and nothing below uses those names.
#include <term.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

TermCaps make_builtin() {
    TermCaps c;
    // The column is left out where it is the first, and the whole position
    // where it is the top left, as every ANSI terminal allows.
    c.cup = "\x1b[%i%p1%d%?%p2%{1}%>%t;%p2%d%;H";
    c.home = "\x1b[H";
    c.clear = "\x1b[H\x1b[2J";
    c.ed = "\x1b[J";
    c.el = "\x1b[K";
    c.csr = "\x1b[%i%p1%d;%p2%dr";
    c.ind = "\n";
    c.ri = "\x1bM";
    c.cr = "\r";
    c.cud1 = "\n";
    c.cuu1 = "\x1b[A";
    c.cuf1 = "\x1b[C";
    c.cub1 = "\b";
    c.cud = "\x1b[%p1%dB";
    c.cuu = "\x1b[%p1%dA";
    c.cuf = "\x1b[%p1%dC";
    c.cub = "\x1b[%p1%dD";
    c.ich1 = "\x1b[@";
    c.ich = "\x1b[%p1%d@";
    c.dch1 = "\x1b[P";
    c.dch = "\x1b[%p1%dP";
    c.il1 = "\x1b[L";
    c.dl1 = "\x1b[M";
    c.sc =
        "\x1b"
        "7";
    c.rc =
        "\x1b"
        "8";
    c.civis = "\x1b[?25l";
    c.cnorm = "\x1b[?25h";
    c.smcup = "\x1b[?1049h";
    c.rmcup = "\x1b[?1049l";
    c.rmam = "\x1b[?7l";
    c.smam = "\x1b[?7h";
    c.Ss = "\x1b[%p1%d q";
    c.Se = "\x1b[0 q";
    c.BE = "\x1b[?2004h";
    c.BD = "\x1b[?2004l";
    c.u7 = "\x1b[6n";
    c.u9 = "\x1b[c";
    c.XT = true;
    return c;
}

// tigetstr gives null for a capability the entry lacks and (char*)-1 for a
// name that is no string capability.
std::string string_cap(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::string();
    return without_padding(value);
}

// Every string the struct holds, by its terminfo name.
struct StringCap {
    const char* name;
    std::string TermCaps::*field;
};
constexpr StringCap STRING_CAPS[] = {
    {"cup", &TermCaps::cup},     {"home", &TermCaps::home},   {"clear", &TermCaps::clear},
    {"ed", &TermCaps::ed},       {"el", &TermCaps::el},       {"csr", &TermCaps::csr},
    {"ind", &TermCaps::ind},     {"ri", &TermCaps::ri},       {"cr", &TermCaps::cr},
    {"cud1", &TermCaps::cud1},   {"cuu1", &TermCaps::cuu1},   {"cuf1", &TermCaps::cuf1},
    {"cub1", &TermCaps::cub1},   {"cud", &TermCaps::cud},     {"cuu", &TermCaps::cuu},
    {"cuf", &TermCaps::cuf},     {"cub", &TermCaps::cub},     {"hpa", &TermCaps::hpa},
    {"ich1", &TermCaps::ich1},   {"ich", &TermCaps::ich},     {"dch1", &TermCaps::dch1},
    {"dch", &TermCaps::dch},     {"il1", &TermCaps::il1},     {"il", &TermCaps::il},
    {"dl1", &TermCaps::dl1},     {"dl", &TermCaps::dl},       {"sc", &TermCaps::sc},
    {"rc", &TermCaps::rc},       {"civis", &TermCaps::civis}, {"cnorm", &TermCaps::cnorm},
    {"smcup", &TermCaps::smcup}, {"rmcup", &TermCaps::rmcup}, {"rmam", &TermCaps::rmam},
    {"smam", &TermCaps::smam},   {"smkx", &TermCaps::smkx},   {"rmkx", &TermCaps::rmkx},
    {"Ss", &TermCaps::Ss},       {"Se", &TermCaps::Se},       {"BE", &TermCaps::BE},
    {"BD", &TermCaps::BD},       {"u7", &TermCaps::u7},       {"u9", &TermCaps::u9},
};

struct KeyCap {
    const char* name;
    BiosKey key;
};
constexpr KeyCap KEY_CAPS[] = {
    {"kf1", function_key(1)}, {"kf2", function_key(2)},   {"kf3", function_key(3)}, {"kf4", function_key(4)},
    {"kf5", function_key(5)}, {"kf6", function_key(6)},   {"kf7", function_key(7)}, {"kf8", function_key(8)},
    {"kf9", function_key(9)}, {"kf10", function_key(10)}, {"kcuu1", KEY_UP},        {"kcud1", KEY_DOWN},
    {"kcuf1", KEY_RIGHT},     {"kcub1", KEY_LEFT},        {"khome", KEY_HOME},      {"kend", KEY_END},
    {"kpp", KEY_PGUP},        {"knp", KEY_PGDN},          {"kich1", KEY_INSERT},    {"kdch1", KEY_DELETE},
    {"kcbt", KEY_SHIFT_TAB},  {"kent", KEY_ENTER},
};

}  // namespace

const TermCaps& builtin_term_caps() {
    static const TermCaps caps = make_builtin();
    return caps;
}

std::string without_padding(const std::string& cap) {
    std::string out;
    for (size_t i = 0; i < cap.size(); ++i) {
        if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
            size_t end = cap.find('>', i + 2);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

namespace {

// The moves of the cursor are filled in many times for every key, and even
// filling in without tiparm (fill_simply) costs more than a look-up: short
// capabilities and what they gave are kept, the capability itself part of
// the key, in a table of fixed size (no allocation).
// One that sets or reads tiparm's variables (%P, %g) may give something else
// the next time, and is filled in every time.
struct FilledParams {
    char cap[40];
    char filled[24];
    uint8_t cap_length;  // 0: the slot holds nothing
    uint8_t filled_length;
    int p1, p2;
};
FilledParams filled_params[256] = {};

}  // namespace

bool fill_simply(const std::string& cap, int p1, int p2, std::string& out) {
    int params[2] = {p1, p2};
    int stack[4];
    int depth = 0;
    // Gathered a character at a time in a buffer, appended to out when it
    // fills and at the end.
    char text[64];
    size_t length = 0;
    const char* c = cap.data();
    const size_t size = cap.size();
    for (size_t i = 0; i < size; ++i) {
        // The most one step adds: a sign and the ten digits of an int.
        if (length + 11 > sizeof text) {
            out.append(text, length);
            length = 0;
        }
        if (c[i] != '%') {
            text[length++] = c[i];
            continue;
        }
        if (++i == size) return false;
        char op = c[i];
        if (op == '%') {
            text[length++] = '%';
        } else if (op == 'i') {
            ++params[0];
            ++params[1];
        } else if (op == 'p' && i + 1 < size && (c[i + 1] == '1' || c[i + 1] == '2') && depth < 4) {
            stack[depth++] = params[c[++i] - '1'];
        } else if (op == 'd' && depth > 0) {
            long value = stack[--depth];
            if (value < 0) {
                text[length++] = '-';
                value = -value;
            }
            char digits[12];
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value > 0);
            while (count > 0) text[length++] = digits[--count];
        } else {
            return false;
        }
    }
    out.append(text, length);
    return true;
}

bool has_variables(const std::string& cap) {
    return cap.find("%P") != std::string::npos || cap.find("%g") != std::string::npos;
}

void append_with_params(std::string& out, const std::string& cap, int p1, int p2) {
    if (cap.empty()) return;
    // The capabilities of a description stay where they are: the slot is
    // found by where the string lies, and holds it only if it is the same.
    uint64_t hash = reinterpret_cast<uintptr_t>(cap.data());
    hash = (hash ^ static_cast<uint32_t>(p1)) * 0x100000001B3u;
    hash = (hash ^ static_cast<uint32_t>(p2)) * 0x100000001B3u;
    FilledParams& slot = filled_params[(hash >> 8) % std::size(filled_params)];
    bool keeps = cap.size() < sizeof slot.cap;
    if (keeps && slot.cap_length == cap.size() && slot.p1 == p1 && slot.p2 == p2 &&
        std::memcmp(slot.cap, cap.data(), cap.size()) == 0) {
        out.append(slot.filled, slot.filled_length);
        return;
    }
    size_t start = out.size();
    // What fill_simply takes has no variables.
    bool variables = false;
    if (!fill_simply(cap, p1, p2, out)) {
        out.resize(start);
        const char* filled = tiparm(cap.c_str(), p1, p2);
        if (filled != nullptr) out += filled;
        variables = has_variables(cap);
    }
    size_t length = out.size() - start;
    if (keeps && !variables && length < sizeof slot.filled) {
        std::memcpy(slot.cap, cap.data(), cap.size());
        std::memcpy(slot.filled, out.data() + start, length);
        slot.cap_length = static_cast<uint8_t>(cap.size());
        slot.filled_length = static_cast<uint8_t>(length);
        slot.p1 = p1;
        slot.p2 = p2;
    }
}

std::string with_params(const std::string& cap, int p1, int p2) {
    std::string result;
    append_with_params(result, cap, p1, p2);
    return result;
}

bool load_term_caps(const char* term, TermCaps& caps) {
    int error = 0;
    if (term == nullptr || *term == '\0' || setupterm(term, -1, &error) != 0) return false;
    TermCaps c;
    for (const StringCap& cap : STRING_CAPS) c.*cap.field = string_cap(cap.name);
    c.XT = tigetflag(const_cast<char*>("XT")) > 0;
    for (const KeyCap& k : KEY_CAPS) {
        std::string bytes = string_cap(k.name);
        // Only escape sequences: single bytes (a Backspace of ^H or ^?) are
        // read as they always are.
        if (bytes.size() > 1 && bytes[0] == '\x1b') c.keys.push_back({bytes, k.key});
    }
    std::stable_sort(c.keys.begin(), c.keys.end(), [](const TermKeySequence& a, const TermKeySequence& b) {
        return a.bytes.size() > b.bytes.size();
    });
    del_curterm(cur_term);
    caps = c;
    return true;
}
