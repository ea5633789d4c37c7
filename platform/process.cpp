// Memory blocks, standard output and the end of the process.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/front_end.h"
#include "platform/private/host_paths.h"

void close_all_files();

void* reserve_block(uint32_t size) { return std::calloc(1, size); }

void print_line(const char* format, const char* arg) {
    std::string out(format);
    size_t at = out.find("%s");
    if (at != std::string::npos) {
        // The argument came in with "/" turned into a backslash; show it as it was typed.
        std::string shown(arg != nullptr ? arg : "");
        for (char& c : shown)
            if (c == '\\') c = '/';
        out.replace(at, 2, shown);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void end_process(int status) {
    close_all_files();
    std::fflush(stdout);
    front_end_exit(status & 0xFF);
}

// Both programs pass here before the editor starts. A write past the file
// size limit (ulimit -f) must fail as on a full disk, so that a save or a
// dictionary write-back takes its failure path instead of the signal ending
// the editor with the edits.
DosArguments dos_arguments(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    // The program's own path becomes A:\<name>; A: is its directory.
    static std::vector<std::string> args;
    static std::vector<char*> dos_argv;
    const char* exe = argc > 0 ? argv[0] : "miv";
    const char* slash = std::strrchr(exe, '/');
    args.assign(1, std::string(1, PROGRAM_DRIVE) + ":\\" + (slash != nullptr ? slash + 1 : exe));
    for (int i = 1; i < argc; ++i) {
        std::string a(argv[i]);
        for (char& c : a)
            if (c == '/') c = '\\';
        args.push_back(a);
    }
    dos_argv.clear();
    for (auto& a : args) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);
    return {static_cast<int>(args.size()), dos_argv.data()};
}
