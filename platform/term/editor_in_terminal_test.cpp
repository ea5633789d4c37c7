// The real editor in a terminal: tmux shows what a user would see (its
// screen text, whether the alternate screen is on, the shell afterwards), a
// raw pseudo-terminal counts the bytes the editor writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/term/pty_support.h"
#include "platform/term/tmux_support.h"
#include "test_support.h"

namespace {

// The editor on name in dir, then what the shell sees afterwards: the exit
// status and whether the terminal is back in its line mode.
std::string editor_command(const std::string& dir, const std::string& name) {
    return "cd " + quoted(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY TERM=tmux-256color ./miv-" +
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

TEST_F(EditorInTmux, AmbiguousWidthCharactersKeepTheirCells) {
    // ★※α→x: tmux answers the width question itself and draws these one
    // column wide, so each is followed by a blank and x stays in its cell.
    write_file(dir / "memo.txt", "\x81\x9a\x81\xa6\x83\xbf\x81\xa8x\r\n");
    Tmux t(dir.path(), editor_command(dir.path(), "memo.txt"));
    ASSERT_TRUE(t.wait_for("【memo.txt】を開きました")) << t.screen();
    std::string screen = t.screen();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), " ★ ※ α → x◂") << screen;
    // The question's ○ on line 2 is gone again.
    EXPECT_EQ(screen.find("○"), std::string::npos) << screen;
    t.keys("End");
    EXPECT_EQ(t.pane("#{cursor_x},#{cursor_y}"), "10,0");
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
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
    // Ctrl+Z is one of the editor's keys; a stop comes from outside.
    kill(std::stoi(editor), SIGTSTP);
    ASSERT_TRUE(t.wait_for("Stopped")) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    t.text("fg");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for(" abc")) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    t.keys("F10");
    t.text("z");
    ASSERT_TRUE(t.wait_for(" zabc")) << t.screen();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for("y/n/Esc")) << t.screen();
    t.keys("y");
    ASSERT_TRUE(t.wait_for("$ ")) << t.screen();
    EXPECT_EQ(read_file(dir / "memo.txt"), "zabc\r\n");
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

}  // namespace
