// The terminal front end in a real pseudo-terminal: a child opens it, draws a
// little into video memory and reports the keys it reads through a pipe.
#include "platform/term/terminal.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "platform/private/emergency.h"
#include "platform/term/pty_support.h"
#include "terminal_model.h"

namespace {

constexpr uint8_t F3_SCAN = 0x3D;

constexpr uint16_t JIS_A = 0x2422;       // あ
constexpr uint16_t JIS_CIRCLE = 0x217B;  // ○, of ambiguous width

// A glyph shape for a JIS code: any pattern the screen reader can match,
// different for each code.
void draw_glyph(uint16_t jis, int x, int row) {
    uint8_t record[32];
    for (int i = 0; i < 32; ++i) record[i] = static_cast<uint8_t>(0x81 + i * 7 + jis);
    uint8_t* video = video_memory();
    for (int i = 0; i < 16; ++i) {
        int y = row * 16 + i;
        int offset = (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8;
        video[offset] = record[2 * i];
        video[offset + 1] = record[2 * i + 1];
    }
    note_glyph_drawn(jis, x, row * 16, 16);
}

// The child: "hello", あ, ○ and z in row 0, the bar in front of the first
// character, then every key as four hex digits on the pipe until F3 (a
// paste followed by "=" and its text). The key '!' waits a moment and then
// flushes the type-ahead.
int key_reporter(int report_fd) {
    if (!terminal_open()) return 2;
    // Nothing is edited here: every signal may end the child at once, as
    // while the editor waits for a key.
    waiting_for_key = 1;
    set_colour(1);
    set_text_position(2, 2);
    output_text("hello");
    draw_glyph(JIS_A, 56, 0);
    draw_glyph(JIS_CIRCLE, 80, 0);
    set_text_position(2, 13);
    output_text("z");
    move_to(7, 0);
    line_to(7, 14);
    for (;;) {
        terminal_present();
        BiosKey key = terminal_read_key();
        char line[8];
        std::snprintf(line, sizeof line, "%02X%02X\n", key.scan, key.ascii);
        std::string report = line;
        if (key == KEY_PASTE) {
            uint8_t text[256];
            size_t length = take_pasted_text(text, sizeof text - 1);
            report.insert(
                4, "=" + std::string(reinterpret_cast<char*>(text), std::min(length, sizeof text - 1)));
        }
        if (write(report_fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) return 3;
        if (key.ascii == '!') {
            usleep(300 * 1000);
            terminal_flush();
        }
        if (key.scan == F3_SCAN && key.ascii == 0) break;
    }
    terminal_close();
    std::printf("bye\n");
    std::fflush(stdout);
    return 0;
}

// The next n keys a child reported on fd, as "SSAA" each (a report is one
// line, so whole lines are read one byte at a time).
std::vector<std::string> read_reports(int fd, size_t n) {
    std::vector<std::string> got;
    std::string line;
    while (got.size() < n) {
        pollfd p = {fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 3000) <= 0 || read(fd, &c, 1) != 1) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        got.push_back(line);
        line.clear();
    }
    return got;
}

// Starts key_reporter in pty, with ESCDELAY set to escdelay (unset for
// nullptr); returns the read end of the pipe it reports on.
int start_reporter(Pty& pty, const char* escdelay = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    int fd = fds[1];
    pty.start([fd, escdelay]() {
        // No TERM: the built-in description, whose sequences the tests look for.
        unsetenv("TERM");
        if (escdelay != nullptr)
            setenv("ESCDELAY", escdelay, 1);
        else
            unsetenv("ESCDELAY");
        return key_reporter(fd);
    });
    close(fds[1]);
    return fds[0];
}

// Every report left on fd once the child has ended; fd is closed.
std::string remaining_reports(int fd) {
    std::string reported;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) reported.append(buffer, static_cast<size_t>(n));
    close(fd);
    return reported;
}

class TerminalPty : public ::testing::Test {
protected:
    Pty pty;
    int report = -1;

    void SetUp() override {
        report = start_reporter(pty);
        ASSERT_GE(report, 0);
        // The child asks for the kitty protocol, the cursor position and the
        // attributes; this terminal answers only the attributes, as a plain
        // xterm with its position reports disallowed would.
        ASSERT_TRUE(pty.wait_for("\x1b[c")) << pty.output();
        pty.send("\x1b[?62;22c");
        ASSERT_TRUE(pty.wait_for("hello")) << pty.output();
    }
    void TearDown() override {
        if (report >= 0) close(report);
    }

    // The next n keys the child read, as "SSAA" each.
    std::vector<std::string> keys(size_t n) { return read_reports(report, n); }

    void quit_and_check_restored() {
        pty.send("\x1b[13~");  // F3
        int status = pty.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expect_restored();
        EXPECT_NE(pty.output().find("bye"), std::string::npos);
    }

    void expect_restored() {
        const std::string& out = pty.output();
        size_t left = out.rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos) << "the alternate screen was not left";
        EXPECT_GT(left, out.find("\x1b[?1049h"));
        EXPECT_NE(out.find("\x1b[?25h", out.rfind("\x1b[?25l")), std::string::npos) << "cursor left hidden";
        EXPECT_NE(out.find("\x1b[?7h"), std::string::npos) << "autowrap left off";
        termios modes = {};
        ASSERT_EQ(tcgetattr(pty.master(), &modes), 0);
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
        EXPECT_NE(modes.c_lflag & ISIG, 0u);
    }
};

TEST_F(TerminalPty, ShowsVideoMemoryAsTextAndPlacesTheCursor) {
    const std::string& out = pty.output();
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?7l"), std::string::npos);
    EXPECT_NE(out.find("hello"), std::string::npos);
    EXPECT_NE(out.find("\xe3\x81\x82"), std::string::npos) << "the glyph was not shown as its character";
    // This terminal did not tell how wide it draws ○: one column, and z
    // (in the cell after ○'s two) right behind it.
    EXPECT_NE(out.find("\xe2\x97\x8bz"), std::string::npos) << out;
    // The bar stands in front of the first character: cell 1 of row 0.
    EXPECT_NE(out.find("\x1b[1;2H\x1b[?25h"), std::string::npos) << out;
    quit_and_check_restored();
}

TEST_F(TerminalPty, KeysArriveAsPairsWithoutSignalsOrFlowControl) {
    // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+\ are keys here, not
    // signals or terminal controls; Enter arrives as CR, not as LF.
    pty.send("a\x03\x1a\x13\x11\x16\x1c\r\x7f\t");
    EXPECT_EQ(keys(10), (std::vector<std::string>{"1E61", "2E03", "2C1A", "1F13", "1011", "2F16", "2B1C",
                                                  "1C0D", "0E08", "0F09"}));
    pty.send("\x1bOP\x1b[15~\x1b[A\x1b[27;5;105~");
    EXPECT_EQ(keys(4), (std::vector<std::string>{"3B00", "3F00", "4800", "1709"}));
    quit_and_check_restored();
}

TEST_F(TerminalPty, LoneEscIsEscAfterAMomentAndEscLetterIsAlt) {
    pty.send("\x1b");
    EXPECT_EQ(keys(1), std::vector<std::string>{"011B"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.send("x");
    EXPECT_EQ(keys(1), std::vector<std::string>{"2D78"});
    pty.send("\x1bi");
    EXPECT_EQ(keys(1), std::vector<std::string>{"1709"});
    quit_and_check_restored();
}

TEST_F(TerminalPty, FlushDropsTypeAhead) {
    pty.send("!xyz");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.send("uvw");
    EXPECT_EQ(keys(1), std::vector<std::string>{"0221"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pty.send("q");
    EXPECT_EQ(keys(1), std::vector<std::string>{"1071"});
    quit_and_check_restored();
}

// A flush drops typed keys but never a paste: one that came whole before it
// and one that it would cut in two both arrive whole, and no byte of either
// is a key.
TEST_F(TerminalPty, FlushKeepsPastes) {
    pty.send("!x\x1b[200~ab\x1b[201~");
    EXPECT_EQ(keys(2), (std::vector<std::string>{"0221", "FF00=ab"}));
    pty.send("!y\x1b[200~cd");
    EXPECT_EQ(keys(1), std::vector<std::string>{"0221"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pty.send("e\x1bOR\x1b[201~");
    EXPECT_EQ(keys(1), std::vector<std::string>{"FF00=cde\x1bOR"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pty.send("q");
    EXPECT_EQ(keys(1), std::vector<std::string>{"1071"});
    quit_and_check_restored();
}

TEST_F(TerminalPty, ResizeRedrawsEverything) {
    size_t before = pty.output().size();
    pty.resize(100, 30);
    ASSERT_TRUE(pty.wait_for("hello", 3000, before)) << pty.output().substr(before);
    EXPECT_NE(pty.output().find("\x1b[2J", before), std::string::npos);
    quit_and_check_restored();
}

TEST_F(TerminalPty, WaitingForAKeyUsesNoProcessorTime) {
    pty.drain(100);
    long before = cpu_ticks(pty.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    long after = cpu_ticks(pty.pid());
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, 1);
    quit_and_check_restored();
}

TEST_F(TerminalPty, EndingSignalsGiveTheTerminalBack) {
    // Each case runs its own child; the one from SetUp just quits.
    quit_and_check_restored();
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPIPE,
                    SIGRTMIN + 1, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
        SCOPED_TRACE(strsignal(sig));
        Pty other;
        int sink = start_reporter(other);
        ASSERT_GE(sink, 0);
        ASSERT_TRUE(other.wait_for("hello"));
        other.drain(50);
        kill(other.pid(), sig);
        int status = other.wait_exit();
        close(sink);
        ASSERT_NE(status, -1);
        // A signal from outside ends the program with 128 + its number; a
        // crash ends it by the signal itself (a sanitizer's own crash report
        // ends it with a failure status instead), never as a normal quit.
        bool crash = sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE;
        if (!crash) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), sig);
            }
        }
        const std::string& out = other.output();
        EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
        EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l"));
        termios modes = {};
        ASSERT_EQ(tcgetattr(other.master(), &modes), 0);
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
    }
}

TEST_F(TerminalPty, ContinuedAfterAStopTakesTheTerminalOverAgain) {
    pty.drain(50);
    kill(pty.pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(pty.pid(), &status, WUNTRACED), pty.pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    // Meanwhile the shell puts the terminal back into line mode.
    termios modes = {};
    ASSERT_EQ(tcgetattr(pty.master(), &modes), 0);
    modes.c_lflag |= ICANON | ECHO | ISIG;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &modes), 0);
    size_t before = pty.output().size();
    kill(pty.pid(), SIGCONT);
    ASSERT_TRUE(pty.wait_for("hello", 3000, before)) << pty.output().substr(before);
    EXPECT_NE(pty.output().find("\x1b[?1049h", before), std::string::npos);
    ASSERT_EQ(tcgetattr(pty.master(), &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), 0u);
    pty.send("\x03");  // Ctrl+C is a key again, not a signal
    EXPECT_EQ(keys(1), std::vector<std::string>{"2E03"});
    quit_and_check_restored();
}

// A sequence cut in two by a slow link is one key when its second half comes
// within ESCDELAY milliseconds (100 when unset), and Esc and text otherwise.
TEST(Terminal, EscWaitFollowsEscDelay) {
    const struct {
        const char* escdelay;
        int gap_ms;
        std::vector<std::string> keys;
    } cases[] = {
        {nullptr, 40, {"5000"}},
        {"1000", 400, {"5000"}},
        {"20", 300, {"011B", "1A5B", "3042"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escdelay == nullptr ? "unset" : c.escdelay);
        Pty pty;
        int sink = start_reporter(pty, c.escdelay);
        ASSERT_GE(sink, 0);
        ASSERT_TRUE(pty.wait_for("hello"));
        pty.send("\x1b[");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
        pty.send("B");
        EXPECT_EQ(read_reports(sink, c.keys.size()), c.keys);
        if (c.escdelay == nullptr) {
            // A lone Esc is decided only once the default wait is over.
            auto sent = std::chrono::steady_clock::now();
            pty.send("\x1b");
            EXPECT_EQ(read_reports(sink, 1), std::vector<std::string>{"011B"});
            EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(95));
        }
        pty.send("\x1b[13~");
        EXPECT_NE(pty.wait_exit(), -1);
        close(sink);
    }
}

// At start-up the terminal is asked how wide it draws ○ (written at the start
// of row 2, then a cursor position report asked for): the answer decides
// how many terminal columns each character of ambiguous width takes. A terminal that
// answers is not waited for and one that stays silent only briefly; an answer
// that comes after the first screen has the screen drawn again as it says,
// and no answer, early or late, arrives as a key.
TEST(Terminal, AmbiguousWidthIsAskedOfTheTerminal) {
    const struct {
        const char* name;
        std::string answer;
        int answer_after_ms;  // after the first screen (0: at once, before it)
        bool wide;            // how the editor was told this terminal draws ○
    } cases[] = {
        {"narrow", "\x1b[2;2R\x1b[?62c", 0, false},
        {"wide", "\x1b[2;3R\x1b[?62c", 0, true},
        {"no position reports", "\x1b[?62c", 0, false},
        {"silent", "", 0, false},
        {"late and wide", "\x1b[2;3R\x1b[?62c", 300, true},
        {"late and narrow", "\x1b[2;2R\x1b[?62c", 300, false},
    };
    const std::string question = "\x1b[2H\xe2\x97\x8b\x1b[6n\r\x1b[K";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        int sink = start_reporter(pty);
        ASSERT_GE(sink, 0);
        ASSERT_TRUE(pty.wait_for(question)) << pty.output();
        auto asked = std::chrono::steady_clock::now();
        if (c.answer_after_ms == 0) pty.send(c.answer);
        ASSERT_TRUE(pty.wait_for("hello", 3000)) << pty.output();
        // Generous beside the 25 ms a silent terminal is given, for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(150));
        if (c.answer_after_ms != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.answer_after_ms));
            size_t first_screen_end = pty.output().size();
            pty.send(c.answer);
            // Two keys: the screen is presented again after the first is read.
            pty.send("\x1b[15~");
            ASSERT_EQ(read_reports(sink, 1), std::vector<std::string>{"3F00"});
            pty.send("\x1b[17~");
            ASSERT_EQ(read_reports(sink, 1), std::vector<std::string>{"4000"});
            EXPECT_EQ(pty.wait_for("hello", 100, first_screen_end), c.wide)
                << "drawn again only where the answer changed it";
        }
        // Drawn as the answer said, ○ (cells 10 and 11) takes one terminal
        // column or two, and z (cell 12) follows it directly.
        const std::string& out = pty.output();
        TerminalModel terminal(80, 24, c.wide ? "\xe2\x97\x8b" : "");
        terminal.feed(out.substr(out.find(question) + question.size()));
        EXPECT_EQ(terminal.cell(0, 10), "\xe2\x97\x8b") << out;
        EXPECT_EQ(terminal.cell(0, c.wide ? 12 : 11), "z") << terminal.line(0);
        pty.send("\x1b[13~");
        ASSERT_NE(pty.wait_exit(), -1);
        EXPECT_EQ(remaining_reports(sink), "3D00\n");
    }
}

TEST(Terminal, OpenFailsWithoutATerminal) {
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        std::_Exit(terminal_open() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Terminal, KittyProtocolIsTurnedOnWhenTheTerminalAnswersItsQuery) {
    Pty pty;
    int sink = start_reporter(pty);
    ASSERT_GE(sink, 0);
    ASSERT_TRUE(pty.wait_for("\x1b[c"));
    pty.send("\x1b[?0u\x1b[?62c");
    EXPECT_TRUE(pty.wait_for("\x1b[>1u")) << pty.output();
    pty.send("\x1b[97;1u\x1b[105;5u\x1b[27u");  // a as an escape code, Ctrl+I, Esc
    pty.send("\x1b[13~");
    ASSERT_NE(pty.wait_exit(), -1);
    EXPECT_NE(pty.output().find("\x1b[<u"), std::string::npos) << "kitty protocol left on";
    EXPECT_EQ(remaining_reports(sink), "1E61\n1709\n011B\n3D00\n");
}

}  // namespace
