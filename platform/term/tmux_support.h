// A tmux server of the tests' own, to see what a user of a real terminal
// would see: the pane's text and state.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "test_support.h"

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline bool have_tmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// One tmux server of its own, with one 80x24 pane running a shell command.
class Tmux {
public:
    Tmux(const std::string& dir, const std::string& command) : socket_(dir + "/tmux.sock") {
        tmux("-f /dev/null new-session -d -x 80 -y 24 -s miv " + quoted(command));
        tmux("set-option -s escape-time 10");
    }
    ~Tmux() { tmux("kill-server"); }

    std::string tmux(const std::string& args) const {
        return run_capture("tmux -S " + quoted(socket_) + " " + args + " 2>&1");
    }
    void keys(const std::string& names) const {
        tmux("send-keys -t miv " + names);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void text(const std::string& literal) const {
        tmux("send-keys -t miv -l " + quoted(literal));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::string screen() const { return tmux("capture-pane -p -t miv"); }
    std::string pane(const std::string& format) const {
        std::string s = tmux("display-message -p -t miv " + quoted(format));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Waits until the pane shows text (or, with gone, no longer shows it);
    // false when that does not happen within the time.
    bool wait_for(const std::string& text, int timeout_ms = 5000, bool gone = false) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while ((screen().find(text) == std::string::npos) != gone) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return true;
    }
    // Waits until the pane's format (a cursor position, say) gives value.
    bool wait_for_pane(const std::string& format, const std::string& value, int timeout_ms = 5000) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (pane(format) != value) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return true;
    }

private:
    std::string socket_;
};
