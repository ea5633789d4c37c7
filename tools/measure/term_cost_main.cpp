// miv-term-cost: what a terminal editor costs as a whole process, in a
// pseudo-terminal, for miv, nano and vim side by side: processor
// instructions per key (callgrind, the difference between a run of N keys and
// one of 2N, so that start-up and quitting cancel out), the time to the first
// screen, peak memory and the shared libraries loaded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/measure/editor_pty.h"

namespace {

constexpr int START_RUNS = 21;

// Reads until the child has been quiet for quiet_ms, answering the queries a
// terminal answers (cursor position, device attributes) unless the terminal
// is to stay silent. The time of the last byte read, from start.
double settle(const PtyEditor& c, int quiet_ms, std::chrono::steady_clock::time_point start,
              bool answering = true) {
    double last = 0;
    std::string tail;
    for (;;) {
        pollfd p = {c.master, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return last;
        char buf[65536];
        ssize_t n = read(c.master, buf, sizeof buf);
        if (n <= 0) return last;
        last = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (answering && !answer_queries(c, tail, std::string(buf, static_cast<size_t>(n)))) return last;
    }
}

void send(const PtyEditor& c, const std::string& keys) {
    if (write(c.master, keys.data(), keys.size()) < 0) return;
}

int finish(PtyEditor& c, int timeout_ms) {
    int status = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        char buf[4096];
        pollfd p = {c.master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(c.master, buf, sizeof buf) <= 0) {
        }
        if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
            close(c.master);
            return status;
        }
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
    close(c.master);
    return -1;
}

struct EditorRun {
    std::string name;
    std::vector<std::string> argv;  // the file name is appended
    std::string setup;              // keys after start (miv: kana off; vim: insert mode)
    std::string quit;               // keys that leave without saving
    std::string suffix;             // of the text file: Shift-JIS for miv, UTF-8 for the others
};

struct Scenario {
    const char* name;
    std::string file;     // base name, without the suffix
    std::string before;   // keys that bring the cursor there, once
    std::string key;      // the key measured
    std::string vim_key;  // vim's form of it, where it differs (normal-mode keys)
};

const std::string DOWN = "\x1b[B", RIGHT = "\x1b[C", PGDN = "\x1b[6~";

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Instructions of a whole run under callgrind: start, the setup keys, keys
// one by one (each given time to be drawn), quit.
long long instructions(const EditorRun& e, const Scenario& s, int keys, const std::string& dir,
                       const std::string& home, int quiet_ms) {
    std::string out = dir + "/callgrind.out";
    std::remove(out.c_str());
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out};
    argv.insert(argv.end(), e.argv.begin(), e.argv.end());
    argv.push_back(s.file + e.suffix);
    PtyEditor c = spawn_editor(argv, home, dir);
    auto start = std::chrono::steady_clock::now();
    settle(c, quiet_ms * 3, start);
    std::string setup = e.setup;
    bool vim = e.name == "vim";
    if (vim && !s.vim_key.empty()) setup = "";  // vim's normal mode for this key
    for (const std::string& k : {setup, s.before})
        if (!k.empty()) {
            send(c, k);
            settle(c, quiet_ms, start);
        }
    std::string key = vim && !s.vim_key.empty() ? s.vim_key : s.key;
    for (int i = 0; i < keys; ++i) {
        send(c, key);
        settle(c, quiet_ms, start);
    }
    std::string quit = e.quit;
    if (vim && !s.vim_key.empty()) quit = ":q!\r";
    send(c, quit);
    settle(c, quiet_ms, start);
    if (e.name.rfind("miv", 0) == 0) send(c, "n");  // the quit prompt after an edit
    finish(c, 30000);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            return std::atoll(line.c_str() + 8);
    return -1;
}

struct StartFigures {
    double first_screen_ms;  // median time to the last byte of the first screen
    long peak_kib;           // VmHWM after the first screen
    int libraries;           // shared objects mapped
};

long status_field(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

int libraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            names.insert(line.substr(slash));
    }
    return static_cast<int>(names.size());
}

// One start of an editor: the time to the last byte of its first screen;
// its peak memory and libraries into f.
double start_once(const EditorRun& e, const std::string& file, const std::string& dir,
                  const std::string& home, bool answering, StartFigures& f) {
    std::vector<std::string> argv = e.argv;
    argv.push_back(file + e.suffix);
    auto start = std::chrono::steady_clock::now();
    PtyEditor c = spawn_editor(argv, home, dir);
    double t = settle(c, 400, start, answering);
    f.peak_kib = std::max(f.peak_kib, status_field(c.pid, "VmHWM:"));
    f.libraries = libraries(c.pid);
    send(c, e.quit);
    finish(c, 5000);
    return t;
}

// The editors are started in turn, so that a machine busy with other work
// slows each of them alike.
std::vector<StartFigures> start_figures(const std::vector<EditorRun>& editors, const std::string& file,
                                        const std::string& dir, const std::string& home, int runs,
                                        bool answering) {
    std::vector<StartFigures> figures(editors.size());
    std::vector<std::vector<double>> times(editors.size());
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < editors.size(); ++k)
            times[k].push_back(start_once(editors[k], file, dir, home, answering, figures[k]));
    for (size_t k = 0; k < editors.size(); ++k) {
        std::sort(times[k].begin(), times[k].end());
        figures[k].first_screen_ms = times[k][times[k].size() / 2];
    }
    return figures;
}

std::string thousands(long long n) {
    std::string s = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
    return (n < 0 ? "-" : "") + s;
}

// The miv programs to measure, "LABEL=PATH" or PATH (labelled miv), apart
// by commas; each path made absolute, as every editor starts in the text's
// directory.
bool parse_programs(const std::string& list, std::vector<EditorRun>& editors) {
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t eq = item.find('=');
        std::string label = eq == std::string::npos ? "miv" : item.substr(0, eq);
        std::string path = eq == std::string::npos ? item : item.substr(eq + 1);
        char* absolute = realpath(path.c_str(), nullptr);
        if (absolute == nullptr) {
            std::perror(path.c_str());
            return false;
        }
        // miv: kana input off (F10), so that letters go into the text as they are.
        editors.push_back({label, {absolute}, "\x1b[21~", "\x1bOR", ".TXT"});
        std::free(absolute);
    }
    return !editors.empty();
}

void print_header(const char* first, const std::vector<EditorRun>& editors) {
    std::printf("| %s |", first);
    for (const EditorRun& e : editors) std::printf(" %s |", e.name.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < editors.size(); ++i) std::printf("---:|");
    std::printf("\n");
}

// Instructions per key: the difference between a run of n keys and one of
// 2n, divided by n.
void per_key_row(const Scenario& s, const std::vector<EditorRun>& editors, int n, const std::string& dir,
                 const std::string& home) {
    std::printf("| %s |", s.name);
    for (const EditorRun& e : editors) {
        std::fprintf(stderr, "callgrind: %s, %s, %d and %d keys\n", e.name.c_str(), s.name, n, 2 * n);
        long long once = instructions(e, s, n, dir, home, 250);
        long long twice = instructions(e, s, 2 * n, dir, home, 250);
        if (once < 0 || twice < 0)
            std::printf(" (failed) |");
        else
            std::printf(" %s |", thousands((twice - once) / n).c_str());
        std::fflush(stdout);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: miv-term-cost MIV[,MIV...] DIR [KEYS [STARTS]]\n"
            "MIV is PATH or LABEL=PATH. DIR holds PAGE, PARA, WIDE, NARROW, SMALL and FULL, each\n"
            "as .TXT (Shift-JIS, CR LF) and .utf8 (the same text in UTF-8). Prints Markdown tables of\n"
            "instructions per key (callgrind, runs of KEYS and 2 x KEYS keys, default 8; 0 leaves\n"
            "them out), of a start and quit, time to the first screen (the terminal answering its\n"
            "queries, and silent), peak memory and the libraries loaded, for each miv, nano and\n"
            "vim in a %dx%d pseudo-terminal.\n",
            PTY_COLUMNS, PTY_ROWS);
        return 2;
    }
    std::vector<EditorRun> editors;
    if (!parse_programs(argv[1], editors)) return 2;
    std::string dir = argv[2];
    int n = argc > 3 ? std::atoi(argv[3]) : 8;
    int starts = argc > 4 ? std::max(1, std::atoi(argv[4])) : START_RUNS;
    std::string home = dir + "/home";
    std::system(("mkdir -p '" + home + "'").c_str());
    editors.push_back({"nano", {"nano", "--ignorercfiles"}, "", "\x18n", ".utf8"});
    // vim as installed, without a vimrc of its own (Debian's defaults.vim).
    editors.push_back({"vim", {"vim", "-i", "NONE"}, "i", "\x1b:q!\r", ".utf8"});
    const std::string IN_PARAGRAPH = DOWN + repeat(RIGHT, 60);
    const std::vector<Scenario> scenarios = {
        {"a letter typed in the middle of a line", "PAGE", repeat(DOWN, 3) + repeat(RIGHT, 8), "x", ""},
        {"a letter typed inside a paragraph that wraps over several rows", "PARA", IN_PARAGRAPH, "x", ""},
        {"a letter at column 8 of a 100-column line", "NARROW", repeat(RIGHT, 8), "x", ""},
        {"a letter at column 8 of a 400-column line", "WIDE", repeat(RIGHT, 8), "x", ""},
        {"\"x\" + Enter at the top of a 1 KB document", "SMALL", "", "x\r", ""},
        {"\"x\" + Enter at the top of a 15 KB document", "FULL", "", "x\r", ""},
        {"Enter at the top of a full document", "FULL", "", "\r", ""},
        {"PgDn in the full document", "FULL", "", PGDN, PGDN},
    };
    // Each editor is started once first: miv's first start in a new home
    // makes the user's copy of the dictionary, which no later start does.
    for (const EditorRun& e : editors) {
        StartFigures ignored = {};
        start_once(e, "FULL", dir, home, true, ignored);
    }
    if (n > 0) {
        print_header("instructions per key", editors);
        for (const Scenario& s : scenarios) per_key_row(s, editors, n, dir, home);
        // A start, the first screen and quitting, with no key between.
        std::printf("| start, first screen and quit, 15 KB document |");
        for (const EditorRun& e : editors) {
            std::fprintf(stderr, "callgrind: %s, start and quit\n", e.name.c_str());
            long long all = instructions(e, {"", "FULL", "", "", ""}, 0, dir, home, 250);
            std::printf(all < 0 ? " (failed) |" : " %s |", thousands(all).c_str());
            std::fflush(stdout);
        }
        std::printf("\n\n");
    }
    print_header("start-up", editors);
    std::fprintf(stderr, "start-up: %d starts of each editor\n", starts);
    std::vector<StartFigures> figures = start_figures(editors, "FULL", dir, home, starts, true);
    std::vector<StartFigures> silent = start_figures(editors, "FULL", dir, home, starts, false);
    std::printf("| first screen of the full document (ms, median of %d) |", starts);
    for (const StartFigures& f : figures) std::printf(" %.1f |", f.first_screen_ms);
    std::printf("\n| the same, in a terminal that never answers (ms, median of %d) |", starts);
    for (const StartFigures& f : silent) std::printf(" %.1f |", f.first_screen_ms);
    std::printf("\n| peak memory (VmHWM, KiB) |");
    for (const StartFigures& f : figures) std::printf(" %s |", thousands(f.peak_kib).c_str());
    std::printf("\n| shared objects loaded |");
    for (const StartFigures& f : figures) std::printf(" %d |", f.libraries);
    std::printf("\n");
    return 0;
}
