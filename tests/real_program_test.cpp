// The real program (not the scripted runner) in a pseudo-terminal: keys go
// in as a terminal sends them, the file and the exit status come out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/term/pty_support.h"
#include "test_support.h"

namespace {

// Reads whatever the program writes for a while, so that it never blocks on
// a full terminal, and returns it.
std::string drain(int fd, int milliseconds) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(left);
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

struct TerminalRun {
    int status = -1;
    std::string output;
};

// How the program's standard streams are set up in its terminal.
struct Streams {
    std::string stdout_path;  // standard output redirected to this file, if set
    bool stdin_from_null;     // standard input from /dev/null
    int signal_after_keys;    // sent to the program after the last chunk, if not 0
};

// Starts program in a 24x80 terminal in cwd, types each chunk after a pause,
// and waits up to ten seconds for the program to end.
TerminalRun run_in_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::vector<std::string>& chunks,
                            const Streams& streams = {}) {
    Pty pty;
    pty.start([&]() {
        if (!streams.stdout_path.empty()) {
            int out = open(streams.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
        }
        if (streams.stdin_from_null) dup2(open("/dev/null", O_RDONLY), 0);
        if (chdir(cwd.c_str()) != 0) return 126;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_DATA_HOME");
        setenv("TERM", "xterm", 1);
        setenv("HOME", cwd.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 127;
    });
    const int master = pty.master();
    TerminalRun run;
    // Keys typed before the program has its terminal in raw mode would be
    // thrown away, so wait for its screen first. A terminal that is asked
    // what it is answers as a plain VT220, without the newer key protocols.
    const std::string device_attributes = "\x1b[?62;1c";
    bool answered = false;
    auto read_and_answer = [&](int milliseconds) {
        std::string more = drain(master, milliseconds);
        run.output += more;
        if (!answered && run.output.find("\x1b[c") != std::string::npos)
            answered = write(master, device_attributes.data(), device_attributes.size()) ==
                       static_cast<ssize_t>(device_attributes.size());
        return !more.empty();
    };
    for (int i = 0; i < 50 && run.output.find("\x1b[?1049h") == std::string::npos; ++i) read_and_answer(100);
    for (int i = 0; i < 20 && read_and_answer(300); ++i) {
    }
    for (const std::string& chunk : chunks) {
        if (write(master, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
        run.output += drain(master, 200);
    }
    if (streams.signal_after_keys != 0) kill(pty.pid(), streams.signal_after_keys);
    // What comes until the program ends (ten seconds at most) is read into
    // pty's output; a program still running then is killed as pty goes.
    int wstatus = pty.wait_exit(10000);
    run.output += pty.output();
    if (wstatus != -1) run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

TEST(RealProgram, TypesSavesAndQuitsInATerminal) {
    TempDir dir;
    install_copy(dir.path());
    std::string work = dir / "work";
    mkdir(work.c_str(), 0755);
    write_file(work + "/memo.txt", "abc\r\n");
    // F10 (kana input off), two letters, End, Enter, F3 and the answer y.
    TerminalRun run = run_in_terminal(dir / ("miv-" + variant()), {"memo.txt"}, work,
                                      {"\x1b[21~", "x", "y", "\x1b[F", "\r", "\x1bOR", "y"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(work + "/memo.txt"), "xyabc\r\n\r\n");
    if (run.status != 0)
        ADD_FAILURE() << run.output.substr(run.output.size() > 600 ? run.output.size() - 600 : 0);
}

TEST(RealProgram, RunsWithStandardOutputRedirectedWhileATerminalIsReachable) {
    // Through standard input (open for reading and writing), or through
    // /dev/tty when standard input is redirected too. Messages still go to
    // standard output: the second document cannot be read.
    for (bool stdin_from_null : {false, true}) {
        SCOPED_TRACE(stdin_from_null ? "standard input from /dev/null" : "standard input the terminal");
        TempDir dir;
        install_copy(dir.path());
        std::string work = dir / "work";
        mkdir(work.c_str(), 0755);
        write_file(work + "/memo.txt", "abc\r\n");
        write_file(work + "/many.txt", utf8_file_past_the_user_area());
        Streams streams{dir / "out", stdin_from_null, 0};
        TerminalRun run = run_in_terminal(dir / ("miv-" + variant()), {"memo.txt"}, work,
                                          {"\x1b[21~", "x", "\x1bOR", "y"}, streams);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(work + "/memo.txt"), "xabc\r\n");
        EXPECT_EQ(read_file(dir / "out"), "");
        run = run_in_terminal(dir / ("miv-" + variant()), {"many.txt"}, work, {}, streams);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir / "out"), PAST_THE_USER_AREA_MESSAGE);
        EXPECT_NE(run.output.find("\x1b[?1049l"), std::string::npos)
            << "the terminal was taken and given back";
    }
}

// A copy made as the program is ended is in the document's own form, as a
// save would write it.
TEST(RealProgram, TheEmergencyCopyOfAUtf8DocumentIsUtf8) {
    TempDir dir;
    install_copy(dir.path());
    std::string work = dir / "work";
    mkdir(work.c_str(), 0755);
    write_file(work + "/memo.txt", "日本\n");
    Streams streams{"", false, SIGTERM};
    TerminalRun run =
        run_in_terminal(dir / ("miv-" + variant()), {"memo.txt"}, work, {"\x1b[21~", "x"}, streams);
    EXPECT_EQ(read_file(work + "/memo.txt"), "日本\n");
    EXPECT_EQ(read_file(work + "/memo.txt.save"), "x日本\n");
}

TEST(RealProgram, WithoutATerminalOrWindowThereIsNoScreen) {
    TempDir dir;
    install_copy(dir.path());
    ProcessResult r = run_process(dir / ("miv-" + variant()), {"memo.txt"}, dir.path(), dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "This video card does not support CGA B/W mode.\n");
    EXPECT_FALSE(file_exists_on_disk(dir / "memo.txt"));
}

}  // namespace

// In a terminal the program loads no graphics, windowing or sound library:
// those come with the window module, loaded only when a display is reachable.
TEST(RealProgram, InATerminalNoWindowLibraryIsLoaded) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", "abc\r\n");
    Pty pty;
    pty.spawn(dir / ("miv-" + variant()), {"memo.txt"}, dir.path());
    ASSERT_TRUE(pty.wait_for("abc")) << pty.output();
    std::string maps = read_file("/proc/" + std::to_string(pty.pid()) + "/maps");
    for (const char* library :
         {"miv-window", "libSDL2", "libX11", "libxcb", "libwayland", "libasound", "libpulse", "libdbus"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    pty.send("\x1bOR");  // F3
    EXPECT_EQ(pty.wait_exit(), 0);
}
