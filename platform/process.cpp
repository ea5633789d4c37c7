// Memory blocks, standard output and the end of the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/emergency.h"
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

// The line naming an emergency copy comes after the screen is given back,
// so that it stays readable in the terminal.
void end_process(int status) {
    close_all_files();
    std::fflush(stdout);
    front_end_close();
    report_emergency_copy();
    front_end_exit(status & 0xFF);
}

int run_with_host_arguments(int argc, char** argv) {
    // The program's own path becomes A:\<name>; A: is its directory.
    const char* exe = argc > 0 ? argv[0] : "miv";
    const char* slash = std::strrchr(exe, '/');
    std::string own = std::string(1, PROGRAM_DRIVE) + ":\\" + (slash != nullptr ? slash + 1 : exe);
    std::vector<std::string> args{own};
    for (int i = 1; i < argc; ++i) {
        std::string a(argv[i]);
        for (char& c : a)
            if (c == '/') c = '\\';
        args.push_back(a);
    }
    std::vector<char*> dos_argv;
    for (auto& a : args) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);
    int status = miv_main(static_cast<int>(args.size()), dos_argv.data());
    end_process(status);
}
