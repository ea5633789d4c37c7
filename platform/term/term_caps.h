// What a terminal can do, as its terminfo entry describes it: the strings
// the screen writer and the key decoder use, loaded once at start-up into a
// plain struct, so that both work on a description handed to them (a test
// hands in its own) and need no terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// A key's sequence as the terminal sends it, and the pair it stands for.
struct TermKeySequence {
    std::string bytes;
    BiosKey key;
};

// Each string is named by its terminfo capability and kept in terminfo's
// own notation (parameters as %p1%d and so on), padding removed; it is empty
// where the terminal has no such capability.
struct TermCaps {
    std::string cup;    // the cursor to row, column (from 0)
    std::string home;   // the cursor to the top left
    std::string clear;  // clears the screen, the cursor goes home
    std::string ed;     // clears to the end of the screen
    std::string el;     // clears to the end of the line
    std::string csr;    // the scrolling region: its first and last line
    std::string ind;    // on the region's last line, moves it up
    std::string ri;     // on its first line, moves it down
    std::string cr;     // to the line's start
    std::string cud1;   // one line down
    std::string cuu1;   // one line up
    std::string cuf1;   // one column right
    std::string cub1;   // one column left
    std::string cud;    // n lines down
    std::string cuu;    // n lines up
    std::string cuf;    // n columns right
    std::string cub;    // n columns left
    std::string hpa;    // to column n of the cursor's line
    std::string ich1;   // inserts a blank cell
    std::string ich;    // inserts n blank cells
    std::string dch1;   // deletes a cell
    std::string dch;    // deletes n cells
    std::string il1;    // inserts a line
    std::string il;     // inserts n lines
    std::string dl1;    // deletes a line
    std::string dl;     // deletes n lines
    std::string sc;     // saves the cursor's place
    std::string rc;     // restores it
    std::string civis;  // hides the cursor
    std::string cnorm;  // shows it
    std::string smcup;  // to the alternate screen
    std::string rmcup;  // back to the main screen
    std::string rmam;   // autowrap off
    std::string smam;   // autowrap on
    std::string smkx;   // keys send the sequences listed below
    std::string rmkx;   // keys send their other sequences
    std::string Ss;     // (extension) sets the cursor's shape
    std::string Se;     // (extension) gives it back
    std::string BE;     // (extension) bracketed paste on
    std::string BD;     // (extension) off
    std::string u7;     // asks for the cursor's place (CSI row ; column R)
    std::string u9;     // asks for the device attributes
    // XT: a terminal of xterm's kind, which takes xterm's key protocols
    // (modifyOtherKeys, and the query for the kitty keyboard protocol).
    bool XT = false;
    std::vector<TermKeySequence> keys;  // the keys' sequences, longest first
};

// The sequences of xterm and its kin, which the editor writes where the
// terminal's own entry cannot be found.
const TermCaps& builtin_term_caps();

// The entry for term (TERM) from the terminfo database into caps; false
// (caps untouched) when there is none.
bool load_term_caps(const char* term, TermCaps& caps);

// Whether a screen can be drawn at all: the cursor can be put anywhere.
inline bool can_address_cursor(const TermCaps& caps) { return !caps.cup.empty(); }

// A capability with its parameters filled in; empty for an empty one.
std::string with_params(const std::string& cap, int p1, int p2 = 0);
// The same appended to out, which where it has the room allocates nothing.
void append_with_params(std::string& out, const std::string& cap, int p1, int p2 = 0);
// Fills in a capability made of text, %p1, %p2, %d, %i and %% only (the
// cursor moves of xterm, the linux console and their kin) as tiparm would,
// without it, appended to out; false (and out as it may be) for one that
// uses anything else. append_with_params tries it first and keeps what it
// gave; a caller that keeps the results itself calls it directly.
bool fill_simply(const std::string& cap, int p1, int p2, std::string& out);
// Whether a capability sets or reads tiparm's variables (%P, %g): filled in
// again, it may give something else.
bool has_variables(const std::string& cap);

// A capability with padding ($<5>, $<2*/>) taken out: today's terminals need
// none, and one that does says so with xon flow control.
std::string without_padding(const std::string& cap);
