// Memory blocks, standard output and the end of the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/front_end.h"
#include "platform/private/host_paths.h"

void close_all_files();

namespace {

struct ReservedBlock {
    uint32_t size;
    void* block;
    bool in_use;
};
std::vector<ReservedBlock> reserved_blocks;

}  // namespace

// Blocks are never released. A test harness that starts the editor many times
// in one process hands the same blocks out again (recycle_reserved_blocks), so
// that a fuzz run does not grow by a text buffer and a window every time.
void* reserve_block(uint32_t size) {
    for (ReservedBlock& b : reserved_blocks)
        if (!b.in_use && b.size == size) {
            b.in_use = true;
            std::memset(b.block, 0, size);
            return b.block;
        }
    void* block = std::calloc(1, size);
    if (block != nullptr) reserved_blocks.push_back({size, block, true});
    return block;
}

void recycle_reserved_blocks() {
    for (ReservedBlock& b : reserved_blocks) b.in_use = false;
}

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
