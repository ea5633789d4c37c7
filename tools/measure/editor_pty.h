// A terminal editor in a pseudo-terminal of its own, for the tools that
// measure it beside nano and vim: every editor is started alike, and the
// queries a real terminal answers are answered alike.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/term/pty_support.h"

constexpr int PTY_ROWS = 24;
constexpr int PTY_COLUMNS = 80;

struct PtyEditor {
    pid_t pid = -1;
    int master = -1;
};

// Starts argv (found on PATH) in a PTY_COLUMNS x PTY_ROWS terminal, in cwd
// unless it is empty, with HOME home and no display to open a window on.
inline PtyEditor spawn_editor(const std::vector<std::string>& argv, const std::string& home,
                              const std::string& cwd = "") {
    PtyEditor e;
    TerminalChild child;
    child.argv = argv;
    child.cwd = cwd;
    child.home = home;
    child.lang = "C.UTF-8";
    child.cols = PTY_COLUMNS;
    child.rows = PTY_ROWS;
    e.pid = spawn_in_terminal(child, e.master);
    return e;
}

// Answers the cursor-position and device-attributes queries in what the
// editor has just written (bytes), as a terminal would; tail keeps the last
// bytes read between calls, so that a query split over two reads is seen.
// False when the answer cannot be written.
inline bool answer_queries(const PtyEditor& e, std::string& tail, const std::string& bytes) {
    tail = tail.substr(tail.size() > 8 ? tail.size() - 8 : 0) + bytes;
    for (size_t at = 0; (at = tail.find("\x1b[6n", at)) != std::string::npos; at += 4)
        // As from a terminal that draws the ambiguous-width probe (on row 2) narrow.
        if (write(e.master, "\x1b[2;2R", 6) < 0) return false;
    for (size_t at = 0; (at = tail.find("\x1b[c", at)) != std::string::npos; at += 3)
        if (write(e.master, "\x1b[?62;22c", 9) < 0) return false;
    if (tail.find("\x1b[6n") != std::string::npos || tail.find("\x1b[c") != std::string::npos) tail.clear();
    return true;
}
