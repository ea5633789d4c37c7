// The real editor in a terminal: tmux shows what a user would see (its
// screen text, whether the alternate screen is on, the shell afterwards), a
// raw pseudo-terminal counts the bytes the editor writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/term/pty_support.h"
#include "platform/term/tmux_support.h"
#include "terminal_model.h"
#include "test_support.h"

namespace {

// The editor on name in dir, then what the shell sees afterwards: the exit
// status and whether the terminal is back in its line mode.
std::string editor_command(const std::string& dir, const std::string& name,
                           const std::string& term = "tmux-256color") {
    return "cd " + quoted(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY TERM=" + term + " ./miv-" +
           variant() + " " + name +
           "; echo \"[exit $?]\"; stty -a | grep -o -- '-\\?icanon' | sed 's/^/[mode /;s/$/]/'; " +
           "exec sleep 600";
}

class EditorInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        install_copy(dir.path());
    }
    TempDir dir;
};

TEST_F(EditorInTmux, TypeSaveAndQuit) {
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("\xE3\x80\x90memo.txt\xE3\x80\x91\xE6\x96\xB0\xE8\xA6\x8F"))
        << t.screen();  // 【memo.txt】新規
    EXPECT_NE(t.screen().find("【memo.txt】新規ファイルです"), std::string::npos) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    // The status row is terminal line 8.
    EXPECT_EQ(t.pane("#{cursor_y}"), "0");

    t.keys("F10");
    ASSERT_TRUE(t.wait_for("【直接】")) << t.screen();
    t.text("Hello, world");
    t.keys("Enter");
    t.text("second");
    ASSERT_TRUE(t.wait_for("second")) << t.screen();
    std::string screen = t.screen();
    EXPECT_NE(screen.find(" Hello, world\xE2\x97\x82\n"), std::string::npos) << screen;  // the paragraph mark
    // The cursor stands behind "second" on line 2: column 1 + 6.
    EXPECT_EQ(t.pane("#{cursor_x},#{cursor_y}"), "7,1");

    t.keys("F2");
    ASSERT_TRUE(t.wait_for("テキストを保存しますか？（y/n/Esc）")) << t.screen();
    t.keys("y");
    // The prompt empties the type-ahead once answered: F3 comes after that.
    ASSERT_TRUE(t.wait_for("保存しますか", 5000, true)) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), "Hello, world\r\nsecond");

    // The terminal is as it was: the main screen, the cursor on, line mode back.
    EXPECT_TRUE(t.wait_for("[mode icanon]")) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_EQ(t.pane("#{cursor_flag}"), "1");
    EXPECT_EQ(t.screen().find("Hello"), std::string::npos) << "the editor's screen stayed on";
}

TEST_F(EditorInTmux, HelpScreenAndSizeDisplay) {
    write_file(dir / "memo.txt", "abc\r\n");
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    t.keys("F1");
    ASSERT_TRUE(t.wait_for("<MIV for Orvitask Pro")) << t.screen();
    std::string help = t.screen();
    EXPECT_NE(help.find("Ｆ１        ：ヘルプ表示       Ｃｔｒｌ＋Ｃ：１行コピー"), std::string::npos)
        << help;
    EXPECT_NE(help.find("Ｆ１０      ：かな／直接切替   <MIV for Orvitask Pro v0.4r>"), std::string::npos)
        << help;
    t.keys("Space");
    ASSERT_TRUE(t.wait_for(" abc")) << t.screen();
    EXPECT_EQ(t.screen().find("Orvitask"), std::string::npos) << t.screen();

    // tmux hands Ctrl+I on as a tab, so Alt+I stands in for it.
    t.keys("M-i");
    ASSERT_TRUE(t.wait_for("【テキストサイズ = 5 : 0%】")) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), "abc\r\n");
}

// The keys the palmtop left unbound, in a real terminal: Ctrl+F asks in the
// status row, and takes a composition (Tab to katakana) and a bracketed
// paste; Enter moves the cursor to the text, Delete takes a character there,
// Ctrl+Z and Ctrl+Y take it back and make it again, Ctrl+G finds nothing
// more. Undone to the text as opened, F3 quits without asking.
TEST_F(EditorInTmux, SearchDeleteUndoAndRedo) {
    write_file(dir / "memo.txt", sjis("日本語のテキスト\r\nsecond line\r\n"));
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    t.keys("C-f");
    ASSERT_TRUE(t.wait_for("検索（次はCtrl+G）：＿")) << t.screen();
    t.text("tekisuto");
    t.keys("Tab");
    ASSERT_TRUE(t.wait_for("検索（次はCtrl+G）：テキスト＿")) << t.screen();
    t.keys("Enter Enter");
    // Four full-width characters before it, behind the one-column margin.
    ASSERT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "9,0")) << t.screen();
    t.keys("DC");
    ASSERT_TRUE(t.wait_for(" 日本語のキスト◂")) << t.screen();
    t.keys("C-z");
    ASSERT_TRUE(t.wait_for(" 日本語のテキスト◂")) << t.screen();
    t.keys("C-y");
    ASSERT_TRUE(t.wait_for(" 日本語のキスト◂")) << t.screen();
    t.keys("C-g");
    ASSERT_TRUE(t.wait_for("【テキスト】が見つかりません")) << t.screen();

    write_file(dir / "pasted", "line");
    t.tmux("load-buffer -b pasted " + quoted(dir / "pasted"));
    t.keys("C-f");
    ASSERT_TRUE(t.wait_for("検索（次はCtrl+G）：＿")) << t.screen();
    t.tmux("paste-buffer -p -b pasted -t miv");
    ASSERT_TRUE(t.wait_for("検索（次はCtrl+G）：line＿")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "8,1")) << t.screen();
    t.keys("DC DC");
    ASSERT_TRUE(t.wait_for(" second ne◂")) << t.screen();
    t.keys("C-z C-z");
    ASSERT_TRUE(t.wait_for(" 日本語のテキスト◂")) << t.screen();
    EXPECT_NE(t.screen().find(" second line◂"), std::string::npos) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("日本語のテキスト\r\nsecond line\r\n"));
}

TEST_F(EditorInTmux, AmbiguousWidthCharactersKeepTheirCells) {
    // ★※α→x: tmux answers the width question itself and draws these one
    // column wide, so each is followed directly by the next character.
    write_file(dir / "memo.txt", "\x81\x9a\x81\xa6\x83\xbf\x81\xa8x\r\n");
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    std::string screen = t.screen();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), " ★※α→x◂") << screen;
    // The question's ○ on line 2 is gone again.
    EXPECT_EQ(screen.find("○"), std::string::npos) << screen;
    // The cursor stands on the character it is on in the editor: behind x,
    // then on α, and a letter typed there goes in front of α.
    t.keys("End");
    EXPECT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "6,0")) << t.pane("#{cursor_x},#{cursor_y}");
    t.keys("Left Left Left");
    EXPECT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "3,0")) << t.pane("#{cursor_x},#{cursor_y}");
    t.keys("F10");
    ASSERT_TRUE(t.wait_for("【直接】")) << t.screen();
    t.text("q");
    ASSERT_TRUE(t.wait_for(" ★※qα→x◂")) << t.screen();
    EXPECT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "4,0")) << t.pane("#{cursor_x},#{cursor_y}");
    // Deleted again, the row closes up and nothing is left behind.
    t.keys("BSpace");
    ASSERT_TRUE(t.wait_for(" ★※α→x◂\n")) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("保存しますか")) << t.screen();
    t.keys("n");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
}

// A UTF-8 file with Windows' codes and characters without any Shift-JIS
// code: each shows as itself in the columns tmux gives it (①, —, é, € one,
// 髙 and 😀 two), the cursor stands on the character it is on, and a letter
// typed among them saves the rest back byte for byte.
TEST_F(EditorInTmux, Utf8CharactersWithoutJisCodesShowAsThemselves) {
    const std::string line =
        "a\xE2\x91\xA0"        // ①
        "b\xE9\xAB\x99"        // 髙
        "c\xE2\x80\x94"        // —
        "d\xC3\xA9"            // é
        "e\xE2\x82\xAC"        // €
        "f\xF0\x9F\x98\x80g";  // 😀
    // The second line's 〜 and − are JIS X 0208's own forms, shown as the file has them.
    write_file(dir / "memo.txt", line + "\n\xC3\xA9\xE2\x82\xAC〜−\n");
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt UTF-8 LF】を開きました")) << t.screen();
    std::string screen = t.screen();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), " " + line + "◂") << screen;
    EXPECT_NE(screen.find("\n \xC3\xA9\xE2\x82\xAC〜−◂\n"), std::string::npos) << screen;
    // Behind é: column 1 + a ① b (3) + 髙 (2) + c — d é (4).
    t.keys("Right Right Right Right Right Right Right Right");
    EXPECT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "10,0")) << t.pane("#{cursor_x},#{cursor_y}");
    t.keys("F10");
    ASSERT_TRUE(t.wait_for("【直接】")) << t.screen();
    t.text("X");
    ASSERT_TRUE(t.wait_for(" a①b髙c—déXe€f😀g◂")) << t.screen();
    // Behind g: 😀 takes two columns, € one.
    t.keys("End");
    EXPECT_TRUE(t.wait_for_pane("#{cursor_x},#{cursor_y}", "17,0")) << t.pane("#{cursor_x},#{cursor_y}");
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("保存しますか")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), "a①b髙c—déXe€f😀g\n\xC3\xA9\xE2\x82\xAC〜−\n");
}

TEST_F(EditorInTmux, BufferFullMessageHasNoGaps) {
    // A full document: the next letter typed is refused with a message whose
    // ★ tmux draws one column wide.
    write_file(dir / "memo.txt", std::string(16000, 'a'));
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    t.keys("F10");
    ASSERT_TRUE(t.wait_for("【直接】")) << t.screen();
    t.text("x");
    ASSERT_TRUE(t.wait_for("★作成限界です★(Press a key)")) << t.screen();
    std::string screen = t.screen();
    std::vector<std::string> lines;
    for (size_t at = 0; at < screen.size();) {
        size_t end = screen.find('\n', at);
        if (end == std::string::npos) end = screen.size();
        lines.push_back(screen.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 8u) << screen;
    EXPECT_EQ(lines[7], " ★作成限界です★(Press a key)") << screen;
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("作成限界", 5000, true)) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), std::string(16000, 'a'));
}

TEST_F(EditorInTmux, FatalMessageAppearsOnTheRestoredScreen) {
    // A directory of that name exists but cannot be read as a document.
    ASSERT_EQ(mkdir((dir / "memo.txt").c_str(), 0755), 0);
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    std::string screen = t.screen();
    EXPECT_NE(screen.find("Illegal filename [memo.txt]"), std::string::npos) << screen;
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_TRUE(t.wait_for("[mode icanon]")) << t.screen();
}

std::string first_child(const std::string& pid) {
    std::string children = read_file("/proc/" + pid + "/task/" + pid + "/children");
    return children.substr(0, children.find(' '));
}

TEST_F(EditorInTmux, StoppedFromTheShellAndBroughtBack) {
    if (std::system("bash --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
    write_file(dir / "memo.txt", "abc\r\n");
    Tmux t(dir.path(), "cd " + quoted(dir.path()) + " && PS1='$ ' exec bash --noprofile --norc -i");
    t.text("env -u DISPLAY -u WAYLAND_DISPLAY ./miv-" + variant() + " memo.txt");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    std::string editor = first_child(t.pane("#{pane_pid}"));
    ASSERT_FALSE(editor.empty());
    // Ctrl+Z is one of the editor's keys; a stop comes from outside. Each
    // stop signal hands the shell its terminal, and bash reports one more stop.
    auto stops_reported = [&t]() {
        std::string screen = t.screen();
        size_t count = 0;
        for (size_t at = screen.find("Stopped"); at != std::string::npos; at = screen.find("Stopped", at + 1))
            ++count;
        return count;
    };
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        size_t before = stops_reported();
        kill(std::stoi(editor), sig);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (stops_reported() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_GT(stops_reported(), before) << t.screen();
        EXPECT_EQ(t.pane("#{alternate_on}"), "0");
        t.text("fg");
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for(" abc")) << t.screen();
        EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    }
    t.keys("F10");
    t.text("z");
    ASSERT_TRUE(t.wait_for(" zabc")) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("y/n/Esc")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("$ ")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), "zabc\r\n");
}

// ---- Endings that are not the user's ---------------------------------------

// Waits until the process is gone (or left as a zombie for its parent).
bool ended(pid_t pid, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool file_filled(const std::string& path, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_file(path).empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits until the process has taken every signal sent to it and sleeps in
// its wait for a key again.
bool waiting_again(pid_t pid, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::string proc = "/proc/" + std::to_string(pid);
    for (;;) {
        std::string status = read_file(proc + "/status");
        bool idle = status.find("State:\tS") != std::string::npos &&
                    status.find("SigPnd:\t0000000000000000") != std::string::npos &&
                    status.find("ShdPnd:\t0000000000000000") != std::string::npos &&
                    read_file(proc + "/wchan").find("poll") != std::string::npos;
        if (idle) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The editor on doc/memo.txt with the terminal's modes noted before and
// after it, its standard error kept, and no core file from a crash.
std::string ending_command(const std::string& dir) {
    return "cd " + quoted(dir) + " && ulimit -c 0 && stty -g > stty.before && " +
           "env -u DISPLAY -u WAYLAND_DISPLAY TERM=tmux-256color ./miv-" + variant() +
           " doc/memo.txt 2> errors.txt; echo \"[exit $?]\"; stty -g > stty.after; exec sleep 600";
}

const std::string HELD = "abc\r\n";
const std::string EDITED = "xyzabc\r\n";

TEST_F(EditorInTmux, EveryEndingFromOutsideLeavesTheEditsInACopy) {
    struct Case {
        const char* ending;  // a signal for kill, or a tmux command
        int signal;
        bool edit;
    };
    const Case cases[] = {
        {"HUP", SIGHUP, true},    {"TERM", SIGTERM, true}, {"INT", SIGINT, true},
        {"QUIT", SIGQUIT, true},  {"USR1", SIGUSR1, true}, {"SEGV", SIGSEGV, true},
        {"TERM", SIGTERM, false}, {"kill-pane", 0, true},  {"kill-server", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ending) + (c.edit ? " after an edit" : " unchanged"));
        TempDir run;
        install_copy(run.path());
        ASSERT_EQ(mkdir((run / "doc").c_str(), 0755), 0);
        write_file(run / "doc/memo.txt", HELD);
        Tmux t(run.path(), ending_command(run.path()));
        ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
        if (c.edit) {
            t.keys("F10");
            t.text("xyz");
            ASSERT_TRUE(t.wait_for(" xyzabc")) << t.screen();
        }
        std::string editor = first_child(t.pane("#{pane_pid}"));
        ASSERT_FALSE(editor.empty());
        pid_t pid = std::stoi(editor);

        if (c.signal != 0) {
            kill(pid, c.signal);
            // The shell shows 128 + the signal for an exit with that status and
            // for an end by the signal alike (the crash).
            ASSERT_TRUE(t.wait_for("[exit " + std::to_string(128 + c.signal) + "]")) << t.screen();
            ASSERT_TRUE(file_filled(run / "stty.after"));
            EXPECT_EQ(read_file(run / "stty.after"), read_file(run / "stty.before"));
            EXPECT_EQ(t.pane("#{alternate_on}"), "0");
        } else {
            t.tmux(std::string(c.ending) + (std::strcmp(c.ending, "kill-pane") == 0 ? " -t miv" : ""));
        }
        EXPECT_TRUE(ended(pid)) << "the editor is still running";

        EXPECT_EQ(read_file(run / "doc/memo.txt"), HELD);
        if (c.edit) {
            EXPECT_EQ(names_in(run / "doc"), (std::vector<std::string>{"memo.txt", "memo.txt.save"}));
            EXPECT_EQ(read_file(run / "doc/memo.txt.save"), EDITED);
            EXPECT_EQ(read_file(run / "errors.txt"), "Unsaved text written to [doc/memo.txt.save]\n");
        } else {
            EXPECT_EQ(names_in(run / "doc"), std::vector<std::string>{"memo.txt"});
            EXPECT_EQ(read_file(run / "errors.txt"), "");
        }
    }
}

TEST_F(EditorInTmux, StopsSentToAnOrphanedEditorLeaveItRunningRaw) {
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    write_file(dir / "doc/memo.txt", HELD);
    // The pane's shell runs without job control: nobody could continue a
    // stopped editor, so the system does not stop it, and the editor must
    // not go on with the terminal given back to cooked mode.
    Tmux t(dir.path(), ending_command(dir.path()));
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    pid_t pid = std::stoi(first_child(t.pane("#{pane_pid}")));
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        kill(pid, sig);
        // Keys typed while a stop is handled would be flushed with the
        // terminal given back; the next keys come once it waits again.
        ASSERT_TRUE(waiting_again(pid)) << strsignal(sig);
    }
    t.keys("F10");
    t.text("xyz");
    ASSERT_TRUE(t.wait_for(" xyzabc")) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    std::string modes = run_capture("stty -a -F " + t.pane("#{pane_tty}"));
    EXPECT_NE(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find("-echo "), std::string::npos) << modes;
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("y/n/Esc")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "doc/memo.txt"), EDITED);
    ASSERT_TRUE(file_filled(dir / "stty.after"));
    EXPECT_EQ(read_file(dir / "stty.after"), read_file(dir / "stty.before"));
}

// The editor on doc/memo.txt (HELD) in pty, standard error to errors, run
// by "sh -c" after before_editor (and under launcher, a command that runs
// the rest of its line); "xyz" is then typed at the start.
void start_with_an_edit(Pty& pty, const TempDir& dir, const std::string& before_editor,
                        const std::string& errors, const std::string& launcher = "") {
    pty.spawn(
        "/bin/sh",
        {"-c", before_editor + "exec " + launcher + "./miv-" + variant() + " doc/memo.txt 2> " + errors},
        dir.path());
    ASSERT_TRUE(pty.wait_for("abc")) << pty.output();
    size_t before = pty.output().size();
    pty.send("\x1b[21~xyz");  // F10, then the letters as they are
    ASSERT_TRUE(pty.wait_for("z", 5000, before)) << pty.output().substr(before);
    pty.drain(100);
}

TEST(EditorInTerminal, ATerminalClosedUnderTheEditorLeavesTheEditsInACopy) {
    // With SIGHUP ignored (nohup) the closed terminal is seen as the end of
    // its input; either way the editor ends at once, as after a hang-up.
    for (const char* hang_up : {"", "trap '' HUP; "}) {
        SCOPED_TRACE(*hang_up != '\0' ? "SIGHUP ignored" : "SIGHUP handled");
        TempDir dir;
        install_copy(dir.path());
        ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
        write_file(dir / "doc/memo.txt", HELD);
        Pty pty;
        ASSERT_NO_FATAL_FAILURE(start_with_an_edit(pty, dir, hang_up, "errors.txt"));
        pty.hang_up();
        int status = pty.wait_exit(10000);
        ASSERT_NE(status, -1) << "the editor did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
        EXPECT_EQ(read_file(dir / "doc/memo.txt"), HELD);
        EXPECT_EQ(read_file(dir / "doc/memo.txt.save"), EDITED);
        EXPECT_EQ(names_in(dir / "doc"), (std::vector<std::string>{"memo.txt", "memo.txt.save"}));
        EXPECT_EQ(read_file(dir / "errors.txt"), "Unsaved text written to [doc/memo.txt.save]\n");
    }
}

// The copy goes through the directory held since the start, as a save would:
// a directory swapped for a link under the running editor (by someone who
// may write its parent) sends it nowhere else, and the closing line names
// where that directory is now, not the path that leads elsewhere.
TEST(EditorInTerminal, AnEndingAfterTheDirectoryWasSwappedWritesTheCopyInTheHeldOne) {
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "chosen").c_str(), 0755), 0);
    write_file(dir / "doc/memo.txt", HELD);
    Pty pty;
    ASSERT_NO_FATAL_FAILURE(start_with_an_edit(pty, dir, "", "errors.txt"));
    ASSERT_EQ(rename((dir / "doc").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(symlink("chosen", (dir / "doc").c_str()), 0);
    pty.hang_up();
    int status = pty.wait_exit(10000);
    ASSERT_NE(status, -1) << "the editor did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
    EXPECT_EQ(read_file(dir / "moved/memo.txt.save"), EDITED);
    EXPECT_TRUE(names_in(dir / "chosen").empty());
    char* real = realpath(dir.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string moved = std::string(real) + "/moved/memo.txt.save";
    free(real);
    EXPECT_EQ(read_file(dir / "errors.txt"), "Unsaved text written to [" + moved + "]\n");
}

// timeout(1) and systemd follow their SIGTERM with a SIGCONT. Arriving while
// the editor is ending, the continue must not take the terminal over again:
// standard error on a full pipe holds the editor in its ending meanwhile.
TEST(EditorInTerminal, AContinueDuringAnEndingLeavesTheTerminalGivenBack) {
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    write_file(dir / "doc/memo.txt", HELD);
    ASSERT_EQ(mkfifo((dir / "errors").c_str(), 0600), 0);
    int errors = open((dir / "errors").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(errors, 0);
    int pipe_size = fcntl(errors, F_SETPIPE_SZ, 4096);
    ASSERT_GT(pipe_size, 0);
    const std::string filler(static_cast<size_t>(pipe_size), '.');
    ASSERT_EQ(write(errors, filler.data(), filler.size()), pipe_size);
    Pty pty;
    ASSERT_NO_FATAL_FAILURE(start_with_an_edit(pty, dir, "", "errors"));

    kill(pty.pid(), SIGTERM);
    const std::string wchan = "/proc/" + std::to_string(pty.pid()) + "/wchan";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_file(wchan).find("pipe_write") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the editor never wrote its closing line";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pty.pid(), SIGCONT);
    pty.drain(200);
    std::string written;
    char chunk[4096];
    for (ssize_t n; (n = read(errors, chunk, sizeof chunk)) > 0;)
        written.append(chunk, static_cast<size_t>(n));
    int status = pty.wait_exit(10000);
    for (ssize_t n; (n = read(errors, chunk, sizeof chunk)) > 0;)
        written.append(chunk, static_cast<size_t>(n));
    close(errors);
    ASSERT_NE(status, -1) << "the editor did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(read_file(dir / "doc/memo.txt.save"), EDITED);
    EXPECT_EQ(written, filler + "Unsaved text written to [doc/memo.txt.save]\n");
    termios modes = {};
    ASSERT_EQ(tcgetattr(pty.master(), &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    const std::string& out = pty.output();
    size_t last_on = out.rfind("\x1b[?1049h");
    ASSERT_NE(last_on, std::string::npos);
    EXPECT_NE(out.find("\x1b[?1049l", last_on), std::string::npos) << "the alternate screen is left on";
}

// A stop hands the terminal back; where the terminal takes no output for a
// while (a stalled connection), an ending that comes meanwhile still gives
// the terminal back whole rather than leaving it as the stop found it.
TEST(EditorInTerminal, AnEndingDuringAStopStillGivesTheTerminalBack) {
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    write_file(dir / "doc/memo.txt", HELD);
    Pty pty;
    ASSERT_NO_FATAL_FAILURE(start_with_an_edit(pty, dir, "", "errors.txt"));

    int slave = open(ptsname(pty.master()), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcflow(slave, TCOOFF), 0);
    kill(pty.pid(), SIGTSTP);
    const std::string syscall = "/proc/" + std::to_string(pty.pid()) + "/syscall";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_file(syscall).rfind("1 0x1 ", 0) != 0) {  // write(1, ...): the stop's give-back waits
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the stop never wrote to the terminal";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pty.pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(tcflow(slave, TCOON), 0);
    int status = pty.wait_exit(10000);
    termios modes = {};
    ASSERT_EQ(tcgetattr(slave, &modes), 0);
    close(slave);
    ASSERT_NE(status, -1) << "the editor did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(read_file(dir / "doc/memo.txt.save"), EDITED);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

// A long document with a second name is rewritten in place, over the file
// its bytes past the held text are read from. An ending that cannot wait
// (a second signal) in the middle of that save still copies those bytes as
// they were read: strace sends SIGTERM as the save syncs the rewritten file
// and SIGHUP as it cuts the file to its new length.
TEST(EditorInTerminal, ASecondSignalDuringAnInPlaceSaveLeavesAWholeCopy) {
    std::string rest;
    for (int i = 0; rest.size() < 16100; ++i)
        rest += std::to_string(10000 + i) + " abcdefghijklmnopqrstuvwxyz\r\n";
    const std::string file = "first line\r\n" + rest + "END";
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    write_file(dir / "doc/memo.txt", file);
    ASSERT_EQ(link((dir / "doc/memo.txt").c_str(), (dir / "doc/other.txt").c_str()), 0);
    Pty pty;
    pty.spawn(
        "/usr/bin/strace",
        {"-f", "-o", "/dev/null", "-e", "trace=fsync,ftruncate", "-e", "inject=fsync:signal=TERM:when=3",
         "-e", "inject=ftruncate:signal=HUP:when=1", "./miv-" + variant(), "doc/memo.txt"},
        dir.path());
    ASSERT_TRUE(pty.wait_for("memo.txt")) << pty.output();
    pty.drain(100);
    size_t before = pty.output().size();
    pty.send("\x04");  // Ctrl+D cuts the first line
    ASSERT_TRUE(pty.wait_for("abcdefghijklmnopqrstuvwxyz", 5000, before)) << pty.output().substr(before);
    pty.drain(100);
    before = pty.output().size();
    pty.send("\x1bOQ");  // F2, then y
    ASSERT_TRUE(pty.wait_for("y/n/Esc", 5000, before)) << pty.output().substr(before);
    pty.send("y");
    int status = pty.wait_exit(10000);
    ASSERT_NE(status, -1) << "the editor did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
    EXPECT_EQ(read_file(dir / "doc/memo.txt.save"), rest + "END");
}

// A save writes a new file beside the document, then puts it in the
// document's place. An ending that cannot wait for the save (a second
// signal: strace sends SIGTERM as the new file is made and SIGHUP as it is
// synced) leaves the old document and the copy, and no half-made file.
TEST(EditorInTerminal, ASecondSignalDuringASaveLeavesNoNewFileBehind) {
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    write_file(dir / "doc/memo.txt", HELD);
    Pty pty;
    ASSERT_NO_FATAL_FAILURE(start_with_an_edit(pty, dir, "", "errors.txt",
                                               "/usr/bin/strace -f -o /dev/null -e trace=fchmod,fsync "
                                               "-e inject=fchmod:signal=TERM:when=1 "
                                               "-e inject=fsync:signal=HUP:when=1 "));
    pty.send("\x1bOQ");  // F2, then y
    ASSERT_TRUE(pty.wait_for("y/n/Esc")) << pty.output();
    pty.send("y");
    int status = pty.wait_exit(10000);
    ASSERT_NE(status, -1) << "the editor did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
    EXPECT_EQ(read_file(dir / "doc/memo.txt"), HELD);
    EXPECT_EQ(read_file(dir / "doc/memo.txt.save"), EDITED);
    EXPECT_EQ(names_in(dir / "doc"), (std::vector<std::string>{"memo.txt", "memo.txt.save"}));
}

TEST(EditorInTerminal, TheCopyIsTheDocumentAsASaveWouldWriteIt) {
    // A UTF-8 document with LF line ends keeps its form; a long document
    // keeps its bytes past the part held.
    std::string filler;
    while (filler.size() < 16100) filler += "0123456789abcdefghijklmnopqrstuvwxyz\r\n";
    struct Case {
        const char* name;
        std::string file;
        std::string keys;  // after which the screen shows `shows`
        std::string shows;
        std::string copy;
    };
    const Case cases[] = {
        {"UTF-8 with LF", "\xE3\x81\x82\xE3\x81\x84\nabc\n", "\x1b[21~x", "x",
         "x\xE3\x81\x82\xE3\x81\x84\nabc\n"},
        {"longer than the text buffer", "first line\r\n" + filler + "END", "\x04", "0123",
         filler + "END"},  // Ctrl+D cuts the first line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", c.file);
        Pty pty;
        pty.spawn("/bin/sh", {"-c", "exec ./miv-" + variant() + " memo.txt 2> errors.txt"}, dir.path());
        ASSERT_TRUE(pty.wait_for("memo.txt")) << pty.output();
        pty.drain(100);
        size_t before = pty.output().size();
        pty.send(c.keys);
        ASSERT_TRUE(pty.wait_for(c.shows, 5000, before)) << pty.output().substr(before);
        pty.drain(100);
        kill(pty.pid(), SIGTERM);
        int status = pty.wait_exit(10000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        EXPECT_EQ(read_file(dir / "memo.txt"), c.file);
        EXPECT_EQ(read_file(dir / "memo.txt.save"), c.copy);
        EXPECT_EQ(read_file(dir / "errors.txt"), "Unsaved text written to [memo.txt.save]\n");
    }
}

TEST(EditorInTerminal, ClosedStandardOutputAndErrorLeaveTheDictionaryAlone) {
    // Closed by the caller, their numbers would go to the font and the
    // dictionary, and the line naming the copy would be written into the
    // dictionary; the screen goes to the terminal itself.
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", HELD);
    std::string dictionary = read_file(dir / "dic/jisyo.dic");
    Pty pty;
    pty.spawn("/bin/sh", {"-c", "exec ./miv-" + variant() + " memo.txt >&- 2>&-"}, dir.path());
    ASSERT_TRUE(pty.wait_for("abc")) << pty.output();
    pty.drain(100);
    size_t before = pty.output().size();
    pty.send("\x1b[21~x");
    ASSERT_TRUE(pty.wait_for("x", 5000, before)) << pty.output().substr(before);
    pty.drain(100);
    kill(pty.pid(), SIGTERM);
    int status = pty.wait_exit(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(read_file(dir / "memo.txt.save"), "x" + HELD);
    EXPECT_EQ(read_file(dir / "dic/jisyo.dic"), dictionary);
}

TEST(EditorInTerminal, NoTerminalMeansNoScreen) {
    TempDir dir;
    install_copy(dir.path());
    ProcessResult r = run_process(dir / ("miv-" + variant()), {"memo.txt"}, dir.path(), dir.path());
    EXPECT_EQ(r.output, "This video card does not support CGA B/W mode.\n");
    EXPECT_EQ(r.status, 0);
}

// Bytes the editor writes for one key, once the screen has settled.
size_t bytes_for(Pty& pty, const std::string& key, const std::string& shows) {
    pty.drain(150);
    size_t before = pty.output().size();
    pty.send(key);
    EXPECT_TRUE(pty.wait_for(shows, 3000, before)) << pty.output().substr(before);
    pty.drain(150);
    return pty.output().size() - before;
}

TEST(EditorInTerminal, TypingInTheMiddleOfALineWritesLittle) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", "The quick brown fox jumps\r\nover the lazy dog\r\n");
    Pty pty;
    pty.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path());
    ASSERT_TRUE(pty.wait_for("lazy dog")) << pty.output();
    pty.send("\x1b[21~");  // F10: direct input
    pty.drain(150);
    for (int i = 0; i < 10; ++i) pty.send("\x1b[C");
    size_t n = bytes_for(pty, "Q", "Q");
    // One inserted cell with "Q" in it: the rest of the line is moved by the
    // terminal, not sent, and the terminal's cursor ends where it should.
    EXPECT_LE(n, 8u) << pty.output().substr(pty.output().size() - n);
    // A cursor move alone is a backspace.
    EXPECT_EQ(bytes_for(pty, "\x1b[D", "\b"), 1u);
    pty.send("\x1b[13~");  // F3, then n: leave without saving
    ASSERT_TRUE(pty.wait_for("y/n/Esc"));
    pty.send("n");
    int status = pty.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir / "memo.txt"), "The quick brown fox jumps\r\nover the lazy dog\r\n");
}

// The editor in a terminal that answers the width question narrow or wide,
// as a model of that terminal shows it: ★※α→ take one column each or two,
// the cursor stands on the character the editor's does, and a letter typed
// in front of α goes in there.
TEST(EditorInTerminal, AmbiguousWidthCharactersTakeTheColumnsTheTerminalSays) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", "\x81\x9a\x81\xa6\x83\xbf\x81\xa8x\r\n");
        Pty pty;
        pty.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path());
        ASSERT_TRUE(pty.wait_for("\x1b[6n")) << pty.output();
        pty.send(wide ? "\x1b[2;3R" : "\x1b[2;2R");
        ASSERT_TRUE(pty.wait_for("を開きました")) << pty.output();
        TerminalModel terminal(80, 24, wide ? "★※α→" : "");
        size_t fed = 0;
        auto settle = [&](const std::string& keys) {
            pty.send(keys);
            pty.drain(150);
            terminal.feed(pty.output().substr(fed));
            fed = pty.output().size();
        };
        int column = wide ? 2 : 1;  // of each of ★※α→
        settle("\x1b[21~");         // F10: direct input
        EXPECT_EQ(terminal.line(0), " ★※α→x◂");
        EXPECT_EQ(terminal.cell(0, 1 + 4 * column), "x");
        settle("\x1b[F");  // End: behind x
        EXPECT_EQ(terminal.cursor_x(), 2 + 4 * column);
        settle("\x1b[D\x1b[D\x1b[D");  // on α
        EXPECT_EQ(terminal.cursor_x(), 1 + 2 * column);
        settle("q");
        EXPECT_EQ(terminal.line(0), " ★※qα→x◂");
        EXPECT_EQ(terminal.cell(0, 1 + 2 * column), "q");
        EXPECT_EQ(terminal.cell(0, 2 + 4 * column), "x");
        EXPECT_EQ(terminal.cursor_x(), 2 + 2 * column);
        settle("\x1b[13~");  // F3, then n: leave without saving
        pty.send("n");
        int status = pty.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(EditorInTerminal, CtrlIShowsTheSizeWhereTheTerminalTellsItFromTab) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", "abc");
    Pty pty;
    pty.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path());
    ASSERT_TRUE(pty.wait_for("abc")) << pty.output();
    pty.send("\x1b[27;5;105~");  // Ctrl+I, as xterm's modifyOtherKeys reports it
    // Only what differs from the message before it is written: 【 stays.
    EXPECT_TRUE(pty.wait_for("テキストサイズ = 3 : 0%】")) << pty.output();
    pty.send("\x1b[21~\t");  // F10, then Tab, which inserts a tab
    pty.send("\x1b[12~");    // F2
    ASSERT_TRUE(pty.wait_for("y/n/Esc"));
    pty.send("y");
    // The prompt empties the type-ahead once answered: F3 comes after the save.
    for (int i = 0; i < 100 && read_file(dir / "memo.txt") != "\tabc"; ++i) pty.drain(50);
    pty.drain(100);
    pty.send("\x1b[13~");
    int status = pty.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir / "memo.txt"), "\tabc");
}

// The answer to a prompt and a paste in one write, as over a fast link, and
// the same with the rest of the paste a moment later: the prompt's flush
// keeps the paste whole, and none of it is composed, converted or learned.
TEST(EditorInTerminal, APasteThatCameWithAPromptsAnswerGoesInWhole) {
    std::string text;
    while (text.size() < 6000) text += "kanji henkan ";
    for (size_t first_write : {text.size(), size_t{2000}}) {
        SCOPED_TRACE(first_write);
        TempDir dir;
        install_copy(dir.path());
        const std::string dictionary = read_file(dir / "dic/jisyo.dic");
        Pty pty;
        pty.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path());
        ASSERT_TRUE(pty.wait_for("新規ファイルです")) << pty.output();
        pty.send("\x1bOQ");  // F2
        ASSERT_TRUE(pty.wait_for("y/n/Esc")) << pty.output();
        size_t before = pty.output().size();
        pty.send("y\x1b[200~" + text.substr(0, first_write));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty.send(text.substr(first_write) + "\x1b[201~");
        ASSERT_TRUE(pty.wait_for("henkan", 5000, before)) << pty.output().substr(before);
        pty.drain(300);
        pty.send("\x1bOR");  // F3, then y
        ASSERT_TRUE(pty.wait_for("y/n/Esc", 5000, before)) << pty.output().substr(before);
        pty.send("y");
        int status = pty.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(read_file(dir / "memo.txt") == text);
        EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == dictionary) << "the dictionary was changed";
    }
}

}  // namespace

// A bracketed paste from tmux (paste-buffer -p, which tmux brackets only
// once the editor has asked for it) goes in as text in kana input: the
// space and the letters are not composed, tmux's CR line end becomes CR LF,
// and the emoji, which has no code, becomes 〓 with the count shown.
TEST_F(EditorInTmux, BracketedPasteGoesInAsText) {
    const std::string dictionary = read_file(dir / "dic/jisyo.dic");
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】新規ファイルです")) << t.screen();
    write_file(dir / "pasted", "日本 語\nka 😀");
    t.tmux("load-buffer -b pasted " + quoted(dir / "pasted"));
    t.tmux("paste-buffer -p -b pasted -t miv");
    ASSERT_TRUE(t.wait_for("【1文字を〓にしました】")) << t.screen();
    EXPECT_NE(t.screen().find(" ka 〓"), std::string::npos) << t.screen();
    t.text("x");  // kana input is still on: a composition starts, Esc drops it
    t.keys("Escape F3");
    ASSERT_TRUE(t.wait_for("修正テキストを保存しますか")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("日本 語\r\nka 〓"));
    EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == dictionary);
}

// tmux passes a CSI 201 ~ in the pasted text on, so the paste seems to end
// there and what follows would be keys: here F3 and n, which would quit
// without saving. All of it is text of the paste, the marks included.
TEST_F(EditorInTmux, AnEndMarkInsidePastedTextIsText) {
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】新規ファイルです")) << t.screen();
    t.keys("F10");
    t.text("abc");
    ASSERT_TRUE(t.wait_for("abc")) << t.screen();
    write_file(dir / "pasted", "\x1b[201~\x1bORn");
    t.tmux("load-buffer -b pasted " + quoted(dir / "pasted"));
    t.tmux("paste-buffer -p -b pasted -t miv");
    ASSERT_TRUE(t.wait_for("ORn")) << t.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(t.screen().find("保存しますか"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("[exit"), std::string::npos) << t.screen();
    t.keys("F2");
    ASSERT_TRUE(t.wait_for("テキストを保存しますか")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("保存しますか", 5000, true)) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), "abc\x1b[201~\x1bORn");
}

// Nothing pasted vanishes: a paste during a composition ends it as Enter
// would and goes in behind it; one while a prompt waits answers nothing and
// goes in once the prompt is answered.
TEST_F(EditorInTmux, APasteDuringACompositionOrAPromptGoesIn) {
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】新規ファイルです")) << t.screen();
    write_file(dir / "pasted", "xy");
    t.text("ka");
    ASSERT_TRUE(t.wait_for("か＿")) << t.screen();
    t.tmux("load-buffer -b pasted " + quoted(dir / "pasted"));
    t.tmux("paste-buffer -p -b pasted -t miv");
    ASSERT_TRUE(t.wait_for(" かxy◂")) << t.screen();
    t.keys("F2");
    ASSERT_TRUE(t.wait_for("テキストを保存しますか")) << t.screen();
    t.tmux("paste-buffer -p -b pasted -t miv");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(t.screen().find("テキストを保存しますか"), std::string::npos) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for(" かxyxy◂")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("かxy"));
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("修正テキストを保存しますか")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("かxyxy"));
}

// Esc and a key typed within the Esc wait arrive as Alt with that key, which
// nothing binds: they are Esc and then the key, and the key is not lost.
// Esc drops the composition か, and n a then compose な; in direct input Esc
// does nothing and y goes in; Esc before F3 leaves F3 to ask.
TEST_F(EditorInTmux, EscThenAKeyWithinTheEscWaitIsEscAndTheKey) {
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】新規ファイルです")) << t.screen();
    auto quickly = [&t](const std::string& first, const std::string& then) {
        t.tmux("send-keys -t miv " + first);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        t.tmux("send-keys -t miv " + then);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    t.text("ka");
    quickly("Escape", "n");
    t.text("a");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for(" な◂")) << t.screen();
    t.keys("F10");
    t.text("x");
    quickly("Escape", "y");
    t.tmux("send-keys -t miv Escape z");  // in one write
    ASSERT_TRUE(t.wait_for(" なxyz◂")) << t.screen();
    quickly("Escape", "F3");
    ASSERT_TRUE(t.wait_for("修正テキストを保存しますか")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("なxyz"));
}

namespace {

// ---- Each terminal by its own description -----------------------------------

// The editor under TERM=entry in a pseudo-terminal, its output fed to a model
// of a terminal that knows only that entry's sequences; keys are sent as the
// entry says the terminal sends them.
class EditorUnderEntry {
public:
    EditorUnderEntry(const TempDir& dir, const TermEntry& entry) : entry_(entry), terminal_(entry, 80, 24) {
        pty_.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path(), entry.name);
    }
    // Sends bytes and feeds the model with what comes once the editor has
    // read them and waits for a key again (and the screen shows text).
    bool send(const std::string& bytes, const std::string& text = "") {
        long before = bytes_read();
        pty_.send(bytes);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (before >= 0 && bytes_read() < before + static_cast<long>(bytes.size()) &&
               std::chrono::steady_clock::now() < end)
            pty_.drain(5);
        if (bytes_read() >= 0) waiting_again(pty_.pid(), 5000);
        bool shown = text.empty() || pty_.wait_for(text, 3000, fed_);
        pty_.drain(30);
        terminal_.feed(pty_.output().substr(fed_));
        fed_ = pty_.output().size();
        return shown;
    }
    bool key(const std::string& cap, int times = 1, const std::string& text = "") {
        std::string bytes;
        for (int i = 0; i < times; ++i) bytes += entry_.get(cap);
        return send(bytes, text);
    }
    Pty& pty() { return pty_; }
    const TerminalModel& terminal() const { return terminal_; }

private:
    // What the editor has read so far (its terminal and its files), -1 once it has ended.
    long bytes_read() const {
        std::string io = read_file("/proc/" + std::to_string(pty_.pid()) + "/io");
        size_t at = io.find("rchar: ");
        return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
    }

    const TermEntry& entry_;
    Pty pty_;
    TerminalModel terminal_;
    size_t fed_ = 0;
};

// Each row of the window as the terminal shows it (the status row too, or
// not), the cursor as "@row,col".
std::string window_of(const TerminalModel& t, bool with_status = true) {
    std::string s;
    for (int r = 0; r < (with_status ? 8 : 7); ++r) s += t.line(r) + "\n";
    return s + "@" + std::to_string(t.cursor_y()) + "," + std::to_string(t.cursor_x());
}

// A terminal that cannot place its cursor gets the message of a display that
// cannot show the editor; one the terminfo database does not know gets the
// sequences of xterm, and the editor works there.
TEST(EditorInTerminal, ADumbTerminalIsRefusedAnUnknownOneGetsXtermsSequences) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", HELD);
    Pty dumb;
    dumb.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path(), "dumb");
    int status = dumb.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dumb.output(), "This video card does not support CGA B/W mode.\r\n");

    Pty unknown;
    unknown.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path(), "no-such-terminal");
    ASSERT_TRUE(unknown.wait_for("を開きました")) << unknown.output();
    EXPECT_NE(unknown.output().find("\x1b[?1049h"), std::string::npos) << unknown.output();
    unknown.send("\x1b[13~");  // F3
    status = unknown.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir / "memo.txt"), HELD);
}

TEST(EditorInTerminal, EachTerminalGetsOnlyTheSequencesOfItsEntry) {
    std::string document = "abc\r\n";
    for (int i = 2; i <= 12; ++i) document += "line " + std::to_string(i) + "\r\n";
    auto rows = [](const std::string& first, int from) {
        std::string s = " " + first + "\xE2\x97\x82\n";  // the paragraph mark
        for (int i = from; i < from + 6; ++i) s += " line " + std::to_string(i) + "\xE2\x97\x82\n";
        return s;
    };
    const std::string help_line = "Ｆ１        ：ヘルプ表示       Ｃｔｒｌ＋Ｃ：１行コピー";
    for (const char* name : {"linux", "vt100", "vt220", "xterm", "screen", "tmux-256color"}) {
        SCOPED_TRACE(name);
        TermEntry entry = TermEntry::load(name);
        ASSERT_TRUE(entry.found()) << "no terminfo entry " << name;
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", document);
        EditorUnderEntry e(dir, entry);
        ASSERT_TRUE(e.send("", "を開きました")) << e.pty().output();
        const TerminalModel& t = e.terminal();
        EXPECT_EQ(window_of(t), rows("abc", 2) + " 【memo.txt】を開きました\n@0,1");

        ASSERT_TRUE(e.key("kf10", 1, "直接"));
        e.send("Hi");  // typed in front of abc: inserted cells, or the row written again
        EXPECT_EQ(window_of(t), rows("Hiabc", 2) + " 【直接】\n@0,3");
        e.key("kcub1", 2);
        e.key("kcuf1");
        EXPECT_EQ(t.cursor_x(), 2);
        if (!entry.get("khome").empty() && !entry.get("kend").empty()) {
            e.key("kend");
            EXPECT_EQ(t.cursor_x(), 6);
            e.key("khome");
            EXPECT_EQ(t.cursor_x(), 1);
            e.key("kcuf1");
        }
        if (!entry.get("kdch1").empty()) {  // Delete takes the i, which comes back
            e.key("kdch1");
            EXPECT_EQ(t.line(0), " Habc\xE2\x97\x82");
            e.send("i");
        } else {
            e.key("kcuf1");
        }
        // A line opened and closed again: the rows below move down and back.
        e.send("\r");
        EXPECT_EQ(t.line(0), " Hi\xE2\x97\x82");
        EXPECT_EQ(t.line(1), " abc\xE2\x97\x82");
        EXPECT_EQ(t.line(6), " line 6\xE2\x97\x82");
        e.send(entry.get("kbs"));
        EXPECT_EQ(window_of(t, false), rows("Hiabc", 2) + "@0,3");
        // Down past the last row scrolls the text one line; up again, back.
        e.key("kcud1", 7);
        EXPECT_EQ(t.line(0), " line 2\xE2\x97\x82");
        EXPECT_EQ(t.line(6), " line 8\xE2\x97\x82");
        EXPECT_EQ(t.cursor_y(), 6);
        e.key("kcuu1", 7);
        EXPECT_EQ(window_of(t, false), rows("Hiabc", 2) + "@0,3");
        if (!entry.get("knp").empty() && !entry.get("kpp").empty()) {
            e.key("knp");
            EXPECT_EQ(t.line(0), " line 7\xE2\x97\x82");
            e.key("kpp");
            EXPECT_EQ(t.line(0), " Hiabc\xE2\x97\x82");
        }
        ASSERT_TRUE(e.key("kf1", 1, "Orvitask"));
        EXPECT_NE(window_of(t).find(help_line), std::string::npos) << window_of(t);
        e.send(" ");
        EXPECT_EQ(t.line(0), " Hiabc\xE2\x97\x82");
        ASSERT_TRUE(e.key("kf3", 1, "y/n/Esc"));
        e.send("n");
        int status = e.pty().wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        e.send("");
        EXPECT_EQ(read_file(dir / "memo.txt"), document);
        std::string foreign;
        for (const std::string& s : t.foreign_sequences()) foreign += " " + s.substr(s[0] == '\x1b' ? 1 : 0);
        EXPECT_EQ(foreign, "") << "sequences " << name << " does not have";
    }
}

// Random keys on a document of long wrapped lines of letters, kana, kanji and
// tabs, in terminals with and without insert and delete (vt100) or a
// scrolling region and autowrap off (cons25): after every few keys the
// window shows what the help screen and back, a redraw on a cleared screen,
// then shows.
TEST(EditorInTerminal, RandomKeysShowWhatAFullRedrawShows) {
    unsigned seed = 20270101;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char* pieces[] = {"a", "b", " ", "\x82\xa0", "\x8a\xbf", "\t", "\xb1"};  // あ 漢 ｱ
    std::string document;
    for (int line = 0; line < 14; ++line) {
        for (unsigned n = next(130); n > 0; --n) document += pieces[next(std::size(pieces))];
        document += "\r\n";
    }
    const char* keys[] = {"x",      "yz",      "\x1b[200~\xe3\x81\x82\xe3\x81\x84\x1b[201~",  // あい pasted
                          "\r",     "\x7f",    "\x1b[3~",
                          "\x1b[D", "\x1b[C",  "\x1b[A",
                          "\x1b[B", "\x1b[6~", "\x1b[5~",
                          "\x1a",   "\x19",    "\x04",
                          "\x16",   "\x1b[F",  "\x1b[H",
                          "\x05",   "\x14",    "\x06" "a\r"};  // Ctrl+E, Ctrl+T, find a
    for (const char* name : {"xterm-256color", "vt100", "linux", "cons25"}) {
        SCOPED_TRACE(name);
        TermEntry entry = TermEntry::load(name);
        ASSERT_TRUE(entry.found()) << "no terminfo entry " << name;
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", document);
        EditorUnderEntry e(dir, entry);
        ASSERT_TRUE(e.send("", "を開きました")) << e.pty().output();
        ASSERT_TRUE(e.key("kf10", 1, "直接"));
        std::string sent;
        for (int round = 0; round < 15; ++round) {
            for (int k = 0; k < 6; ++k) {
                const char* key = keys[next(std::size(keys))];
                sent += std::string(key) + " ";
                e.send(key);
                if (key[0] == '\x1b' && key[2] == '2') {  // a paste ends with the pause after its end mark
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    e.send("");
                }
            }
            std::string shown = window_of(e.terminal(), false);
            ASSERT_TRUE(e.key("kf1", 1, "ヘルプ表示")) << sent << window_of(e.terminal());
            e.send(" ");
            ASSERT_EQ(window_of(e.terminal(), false), shown) << "round " << round << ": " << sent;
        }
    }
}

}  // namespace

namespace {

bool have_gnu_screen() { return std::system("screen -v >/dev/null 2>&1") == 0; }

// The same keys and screens in tmux under both of its entries, and in GNU
// screen (itself in a tmux pane, which shows what screen draws): what a user
// of each sees.
TEST_F(EditorInTmux, KeysAndScreensUnderScreenAndTmuxEntries) {
    std::string document = "abc\r\n";
    for (int i = 2; i <= 12; ++i) document += "line " + std::to_string(i) + "\r\n";
    write_file(dir / "screenrc", "startup_message off\n");
    ASSERT_EQ(mkdir((dir / "screens").c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"tmux, TERM=screen", editor_command(dir.path(), "memo.txt", "screen")},
        {"tmux, TERM=tmux-256color", editor_command(dir.path(), "memo.txt")},
        {"GNU screen", "cd " + quoted(dir.path()) + " && SCREENDIR=" + quoted(dir / "screens") +
                           " exec screen -c screenrc -T screen sh -c " +
                           quoted(editor_command(dir.path(), "memo.txt", "screen"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "GNU screen" && !have_gnu_screen()) {
            ADD_FAILURE() << "GNU screen is not installed (tools/install-deps installs it)";
            continue;
        }
        write_file(dir / "memo.txt", document);
        // A server of its own for each: the last one may still be going away.
        TempDir server;
        Tmux t(server.path(), c.command);
        ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
        EXPECT_TRUE(t.wait_for(" line 7◂")) << t.screen();
        auto cursor = [&t](const std::string& at) { return t.wait_for_pane("#{cursor_x},#{cursor_y}", at); };
        t.keys("F10");
        ASSERT_TRUE(t.wait_for("【直接】")) << t.screen();
        t.text("Hi");
        ASSERT_TRUE(t.wait_for(" Hiabc◂")) << t.screen();
        EXPECT_TRUE(cursor("3,0"));
        t.keys("End");
        EXPECT_TRUE(cursor("6,0"));
        t.keys("Home");
        EXPECT_TRUE(cursor("1,0"));
        t.keys("Down Down Down Down Down Down Down");
        EXPECT_TRUE(t.wait_for(" line 8◂")) << t.screen();
        EXPECT_EQ(screen_row(t.screen(), 0), " line 2◂");
        EXPECT_TRUE(cursor("1,6"));
        t.keys("Up Up Up Up Up Up Up");
        EXPECT_TRUE(t.wait_for(" Hiabc◂")) << t.screen();
        t.keys("NPage");
        EXPECT_TRUE(t.wait_for(" line 12◂\n ◂")) << t.screen();
        EXPECT_EQ(screen_row(t.screen(), 0), " line 7◂") << t.screen();
        t.keys("PPage");
        EXPECT_TRUE(t.wait_for(" Hiabc◂")) << t.screen();
        t.keys("F1");
        ASSERT_TRUE(t.wait_for("<MIV for Orvitask Pro")) << t.screen();
        t.keys("Space");
        ASSERT_TRUE(t.wait_for(" Hiabc◂")) << t.screen();
        t.keys("Delete");
        ASSERT_TRUE(t.wait_for(" iabc◂")) << t.screen();
        t.keys("F3");
        ASSERT_TRUE(t.wait_for("y/n/Esc")) << t.screen();
        t.keys("n");
        ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
        EXPECT_EQ(read_file(dir / "memo.txt"), document);
    }
}

}  // namespace
