// Memory blocks, standard output and the end of the process.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "platform/private/front_end.h"
#include "platform/private/host_paths.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIV_ADDRESS_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define MIV_ADDRESS_SANITIZER 1
#endif

namespace {

// The arguments as the user typed them, beside the DOS form the editor got.
struct HostArgument {
    std::string typed;
    std::string dos;
};
std::vector<HostArgument> host_arguments;

// Length of the UTF-8 character at p (at most n bytes), 0 when it is not
// one; C1 controls (U+0080 to U+009F) count as not one.
size_t utf8_printable_length(const unsigned char* p, size_t n) {
    size_t length = p[0] >= 0xC2 && p[0] <= 0xDF   ? 2
                    : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                    : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > n) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (p[0] == 0xC2 && p[1] < 0xA0) return 0;
    if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0)) return 0;
    if ((p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] >= 0x90)) return 0;
    return length;
}

}  // namespace

std::string printable_text(const std::string& s) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            out += static_cast<char>(p[i++]);
            continue;
        }
        size_t length = p[i] >= 0x80 ? utf8_printable_length(p + i, n - i) : 0;
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        out.append(s, i, length);
        i += length;
    }
    return out;
}

// Zero pages straight from the system, which cost nothing until they are
// written: calloc clears with writes every part of a block that the heap had
// already taken from the system, so that the font block was written twice
// and the dictionary window once before any conversion. Under
// AddressSanitizer the heap's red zones around each block are worth more.
void* reserve_block(uint32_t size) {
#ifdef MIV_ADDRESS_SANITIZER
    return std::calloc(1, size);
#else
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
#endif
}

void print_line(const char* format, const char* arg) {
    std::string out(format);
    size_t at = out.find("%s");
    if (at != std::string::npos) {
        // An argument of the command line is shown as it was typed, before
        // "/" became a backslash; nothing shown can be a control byte.
        // A path that came from elsewhere is shown in the host's form.
        std::string shown(arg != nullptr ? arg : "");
        bool typed = false;
        for (const HostArgument& a : host_arguments)
            if (a.dos == shown) {
                shown = a.typed;
                typed = true;
                break;
            }
        if (!typed)
            for (char& c : shown)
                if (c == '\\') c = '/';
        out.replace(at, 2, printable_text(shown));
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

// Both programs pass here before the editor starts. A write past the file
// size limit (ulimit -f) must fail as on a full disk, so that a save or a
// dictionary write-back takes its failure path instead of the signal ending
// the editor with the edits. Standard input, output and error closed by the
// caller are opened on /dev/null: otherwise the dictionary or a document
// would take their numbers, and a message would be written into it.
DosArguments dos_arguments(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);
    // The program's own path becomes A:\<name>; A: is its directory.
    static std::vector<std::string> args;
    static std::vector<char*> dos_argv;
    const char* exe = argc > 0 ? argv[0] : "miv";
    const char* slash = std::strrchr(exe, '/');
    args.assign(1, std::string(1, PROGRAM_DRIVE) + ":\\" + (slash != nullptr ? slash + 1 : exe));
    host_arguments.clear();
    for (int i = 1; i < argc; ++i) {
        std::string a(argv[i]);
        for (char& c : a)
            if (c == '/') c = '\\';
        args.push_back(a);
        host_arguments.push_back({argv[i], a});
    }
    dos_argv.clear();
    for (auto& a : args) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);
    return {static_cast<int>(args.size()), dos_argv.data()};
}
