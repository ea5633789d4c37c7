// miv-term-bytes: bytes a terminal editor writes for one typed character and
// for one line of scrolling, in a pseudo-terminal of a fixed size; the same
// edit in miv, nano and vim, each on the same text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/measure/editor_pty.h"

namespace {

constexpr int QUIET_MS = 150;    // no output for this long: the screen is settled
constexpr int SETTLE_MS = 5000;  // at most this long for one key
constexpr int SAMPLES = 20;

// Reads what the editor writes until it has been quiet for QUIET_MS; answers
// a cursor-position or device-attributes query as a terminal would.
long settle(const PtyEditor& e) {
    long bytes = 0;
    std::string tail;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        pollfd p = {e.master, POLLIN, 0};
        int r = poll(&p, 1, QUIET_MS);
        if (r <= 0) return bytes;
        char buf[65536];
        ssize_t n = read(e.master, buf, sizeof buf);
        if (n <= 0) return bytes;
        bytes += n;
        if (!answer_queries(e, tail, std::string(buf, static_cast<size_t>(n)))) return bytes;
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(SETTLE_MS)) return bytes;
    }
}

long key(const PtyEditor& e, const std::string& bytes) {
    if (write(e.master, bytes.data(), bytes.size()) < 0) return -1;
    return settle(e);
}

void stop(PtyEditor& e) {
    if (e.pid > 0) {
        kill(e.pid, SIGKILL);
        waitpid(e.pid, nullptr, 0);
    }
    if (e.master >= 0) close(e.master);
}

struct Result {
    double per_char = 0;
    double per_scroll = 0;
};

const std::string DOWN = "\x1b[B", RIGHT = "\x1b[C";

// The same edit for each editor: from the top, three lines down and eight
// characters right, type SAMPLES letters; then, from the top of the other
// file, go down past the screen's height and count SAMPLES scrolling Downs.
Result measure(const std::vector<std::string>& type_argv, const std::vector<std::string>& scroll_argv,
               const std::string& setup, const std::string& home) {
    Result r;
    PtyEditor e = spawn_editor(type_argv, home);
    settle(e);
    if (!setup.empty()) key(e, setup);
    for (int i = 0; i < 3; ++i) key(e, DOWN);
    for (int i = 0; i < 8; ++i) key(e, RIGHT);
    long total = 0;
    for (int i = 0; i < SAMPLES; ++i) total += key(e, "x");
    r.per_char = static_cast<double>(total) / SAMPLES;
    stop(e);

    e = spawn_editor(scroll_argv, home);
    settle(e);
    if (!setup.empty()) key(e, setup);
    for (int i = 0; i < PTY_ROWS + 2; ++i) key(e, DOWN);
    total = 0;
    for (int i = 0; i < SAMPLES; ++i) total += key(e, DOWN);
    r.per_scroll = static_cast<double>(total) / SAMPLES;
    stop(e);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(
            stderr,
            "usage: miv-term-bytes MIV PAGE.TXT(Shift-JIS) PAGE-UTF8.TXT LONG.TXT(Shift-JIS) LONG-UTF8.TXT\n"
            "Prints a Markdown table of bytes written per typed character and per scrolled line,\n"
            "in a %dx%d pseudo-terminal, for miv, nano and vim.\n",
            PTY_COLUMNS, PTY_ROWS);
        return 2;
    }
    std::string miv = argv[1], page = argv[2], page_utf8 = argv[3], lng = argv[4], long_utf8 = argv[5];
    char home[] = "/tmp/miv-term-bytes-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    struct Row {
        const char* name;
        Result r;
    };
    std::vector<Row> rows;
    // miv: kana input off (F10), so that letters go into the text as they are.
    rows.push_back({"miv (terminal)", measure({miv, page}, {miv, lng}, "\x1b[21~", home)});
    rows.push_back({"nano", measure({"nano", "--ignorercfiles", page_utf8},
                                    {"nano", "--ignorercfiles", long_utf8}, "", home)});
    // vim as installed, without a vimrc of its own (Debian's defaults.vim); i enters insert mode.
    rows.push_back(
        {"vim", measure({"vim", "-i", "NONE", page_utf8}, {"vim", "-i", "NONE", long_utf8}, "i", home)});
    std::printf("| editor | bytes per typed character | bytes per scrolled line |\n|---|---:|---:|\n");
    for (const auto& row : rows)
        std::printf("| %s | %.1f | %.1f |\n", row.name, row.r.per_char, row.r.per_scroll);
    std::system((std::string("rm -rf '") + home + "'").c_str());
    return 0;
}
