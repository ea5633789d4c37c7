// A pseudo-terminal for the tests and the measuring tools: a child process
// on its slave side, the caller on the master side writing keys and
// collecting what the child shows.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A program to run in a terminal of its own, with no display to open a
// window on.
struct TerminalChild {
    std::vector<std::string> argv;  // argv[0]: a path, or a name found on PATH
    std::string cwd;                // where it starts ("": where the caller is)
    std::string home;               // its HOME ("": as the caller's)
    std::string term = "xterm-256color";
    std::string lang;              // its LANG ("": as the caller's)
    std::vector<std::string> env;  // more of its environment, each NAME=VALUE
    int cols = 80;
    int rows = 24;
};

// Starts the child on the slave side of a new terminal; its pid (-1 when
// the terminal cannot be made), with master set to the master side. A child
// that cannot start ends with status 127.
inline pid_t spawn_in_terminal(const TerminalChild& child, int& master) {
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(child.cols);
    size.ws_row = static_cast<unsigned short>(child.rows);
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid != 0) return pid;
    if (!child.cwd.empty() && chdir(child.cwd.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("TERM", child.term.c_str(), 1);
    if (!child.home.empty()) setenv("HOME", child.home.c_str(), 1);
    if (!child.lang.empty()) setenv("LANG", child.lang.c_str(), 1);
    for (const std::string& setting : child.env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Runs body in a child whose standard input, output and error are the
    // slave side of a new terminal of cols x rows; the child ends with
    // body's result as its exit status.
    void start(const std::function<int()>& body, int cols = 80, int rows = 24);
    // Runs a program in such a terminal, in directory cwd, with TERM set.
    void spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::string& term = "xterm-256color", int cols = 80, int rows = 24);
    void spawn(const TerminalChild& child);

    void send(const std::string& bytes);
    // Reads until the output holds needle (after from), or the time is up.
    bool wait_for(const std::string& needle, int timeout_ms = 5000, size_t from = 0);
    // Reads whatever comes within quiet_ms of silence.
    void drain(int quiet_ms = 100);
    // Waits for the child to end; its wait status, or -1 on a timeout.
    int wait_exit(int timeout_ms = 5000);
    void resize(int cols, int rows);
    // Closes the terminal under the child, as a terminal window closed or a
    // dropped connection does.
    void hang_up();

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    const std::string& output() const { return output_; }

private:
    bool read_some(int timeout_ms);
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string output_;
};

inline Pty::~Pty() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

inline void Pty::start(const std::function<int()>& body, int cols, int rows) {
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        std::_Exit(body());
    }
}

inline void Pty::spawn(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::string& term, int cols, int rows) {
    TerminalChild child;
    child.argv.push_back(program);
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.cwd = cwd;
    child.home = cwd;
    child.term = term;
    child.cols = cols;
    child.rows = rows;
    spawn(child);
}

inline void Pty::spawn(const TerminalChild& child) { pid_ = spawn_in_terminal(child, master_); }

inline void Pty::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

inline bool Pty::read_some(int timeout_ms) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

inline bool Pty::wait_for(const std::string& needle, int timeout_ms, size_t from) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(needle, from) == std::string::npos) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        read_some(static_cast<int>(std::min<long>(left.count(), 50)));
    }
    return true;
}

inline void Pty::drain(int quiet_ms) {
    while (read_some(quiet_ms)) {
    }
}

inline int Pty::wait_exit(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        read_some(10);
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            drain(20);
            return status;
        }
        if (std::chrono::steady_clock::now() > end) return -1;
    }
}

inline void Pty::hang_up() {
    close(master_);
    master_ = -1;
}

inline void Pty::resize(int cols, int rows) {
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

// The user plus system CPU time of a process, in clock ticks.
inline long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd of the line, utime the 14th, stime the 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}
