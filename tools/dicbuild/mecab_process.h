// mecab over a file of lines with the UTF-8 IPA dictionary, as the tools
// that read Japanese text with it (the dictionary builder's word counts, the
// measurement's units) run it. Needs nothing else.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

constexpr const char* MECAB_UTF8_DICTIONARY = "/var/lib/mecab/dic/ipadic-utf8";

struct MecabProcess {
    pid_t pid = -1;
    int output = -1;  // the read end of mecab's standard output
};

// Starts mecab with input_path as its standard input; false, with error
// set, when it cannot be started.
inline bool start_mecab(const std::string& input_path, MecabProcess& mecab, std::string& error) {
    int out[2];
    if (pipe(out) != 0) {
        error = "cannot make a pipe for mecab";
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen(input_path.c_str(), "rb", stdin) == nullptr) _exit(126);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execlp("mecab", "mecab", "-b", "1048576", "-d", MECAB_UTF8_DICTIONARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        error = "cannot start mecab";
        return false;
    }
    mecab = {pid, out[0]};
    return true;
}

// Waits for mecab to end, once its output is read and closed; true when it
// ended well (it did not when it or its dictionary is missing).
inline bool finish_mecab(const MecabProcess& mecab) {
    int status = 0;
    waitpid(mecab.pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
