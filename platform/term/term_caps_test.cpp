// The terminal's description as loaded from the terminfo database, beside
// what infocmp shows of the same entry.
#include "platform/term/term_caps.h"

#include <gtest/gtest.h>

#include "terminal_model.h"

namespace {

TEST(TermCaps, EachEntryIsLoadedAsInfocmpShowsIt) {
    for (const char* name : {"linux", "vt100", "vt220", "xterm", "screen", "tmux-256color", "dumb"}) {
        SCOPED_TRACE(name);
        TermEntry entry = TermEntry::load(name);
        ASSERT_TRUE(entry.found());
        TermCaps caps;
        ASSERT_TRUE(load_term_caps(name, caps));
        EXPECT_EQ(caps.cup, entry.get("cup"));
        EXPECT_EQ(caps.ich, entry.get("ich"));
        EXPECT_EQ(caps.csr, entry.get("csr"));
        EXPECT_EQ(caps.el, entry.get("el"));
        EXPECT_EQ(caps.smcup, entry.get("smcup"));
        EXPECT_EQ(caps.civis, entry.get("civis"));
        EXPECT_EQ(caps.BE, entry.get("BE"));
        EXPECT_EQ(caps.u7, entry.get("u7"));
        EXPECT_EQ(caps.XT, entry.flags.count("XT") != 0);
        EXPECT_EQ(can_address_cursor(caps), std::string(name) != "dumb");
        // Every key the entry names that is an escape sequence, longest first.
        for (const auto& [cap, key] : std::vector<std::pair<std::string, BiosKey>>{{"kf1", KEY_F1},
                                                                                   {"kf10", KEY_F10},
                                                                                   {"khome", KEY_HOME},
                                                                                   {"kdch1", KEY_DELETE},
                                                                                   {"kcuu1", KEY_UP}}) {
            std::string bytes = entry.get(cap);
            bool listed = false;
            for (const TermKeySequence& k : caps.keys) listed = listed || (k.bytes == bytes && k.key == key);
            EXPECT_EQ(listed, !bytes.empty()) << cap;
        }
        for (size_t i = 1; i < caps.keys.size(); ++i)
            EXPECT_GE(caps.keys[i - 1].bytes.size(), caps.keys[i].bytes.size());
    }
    TermCaps untouched = builtin_term_caps();
    EXPECT_FALSE(load_term_caps("no-such-terminal", untouched));
    EXPECT_FALSE(load_term_caps(nullptr, untouched));
    EXPECT_EQ(untouched.cup, builtin_term_caps().cup);
}

// Parameters are filled in by terminfo's rules; padding is left out.
TEST(TermCaps, ParametersAndPadding) {
    EXPECT_EQ(with_params("\x1b[%i%p1%d;%p2%dH", 2, 9), "\x1b[3;10H");
    EXPECT_EQ(with_params(builtin_term_caps().cup, 2, 0), "\x1b[3H");
    EXPECT_EQ(with_params(builtin_term_caps().cup, 0, 4), "\x1b[1;5H");
    EXPECT_EQ(with_params("", 1), "");
    // Filled in with or without tiparm, and again from what was kept: the
    // forms of xterm's, the linux console's and vt100's moves, and ones that
    // take tiparm (an increment by a constant, a character, a condition).
    struct Case {
        const char* cap;
        int p1, p2;
        const char* filled;
    } cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", 0, 0, "\x1b[1;1H"},
        {"\x1b[%i%p1%d;%p2%dH", 23, 79, "\x1b[24;80H"},
        {"\x1b[%i%p1%d;%p2%dH$<5>", 9, 123, "\x1b[10;124H$<5>"},
        {"\x1b[%i%p1%dG", 7, 0, "\x1b[8G"},
        {"\x1b[%p1%d@", 12, 0, "\x1b[12@"},
        {"\x1b[%p1%dP", -1, 0, "\x1b[-1P"},
        {"\x1b[%i%p1%d;%p2%dr", 0, 6, "\x1b[1;7r"},
        {"100%%\x1b[%p2%dX", 1, 5, "100%\x1b[5X"},
        {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1bY\"#"},
        {"\x1b[%?%p1%{1}%>%t%p1%d%;H", 5, 0, "\x1b[5H"},
        // Longer than what is gathered before it is appended.
        {"\x1b[%p1%d;%p2%d;%p1%d;%p2%d;%p1%d;%p2%d;%p1%d;%p2%d;%p1%d;%p2%d;%p1%d;%p2%d;%p1%dm", -2147483647,
         1234567890,
         "\x1b[-2147483647;1234567890;-2147483647;1234567890;-2147483647;1234567890;-2147483647;1234567890;"
         "-2147483647;1234567890;-2147483647;1234567890;-2147483647m"},
    };
    for (const Case& c : cases)
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(std::string(c.cap) + (again ? ", kept" : ""));
            EXPECT_EQ(with_params(c.cap, c.p1, c.p2), c.filled);
        }
    EXPECT_EQ(without_padding("\x1b[H\x1b[J$<50>"), "\x1b[H\x1b[J");
    EXPECT_EQ(without_padding("\x1bM$<5*/>x"), "\x1bMx");
    EXPECT_EQ(without_padding("a$b$<"), "a$b$<");  // no padding: kept as it is
}

}  // namespace
