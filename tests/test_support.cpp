/*
 * Runs the programs under test as child processes and gives back what they printed, how they ended
 * and what their screens showed. The build name in MIV_BUILD selects the program files. run_script
 * and run_installed_script only assemble arguments and leave the fork, redirection and waiting to
 * run_process; the installed form needs install_copy to have filled its directory first. The
 * screen helpers cut rows and pixels out of the snapshots, while TempDir and ScopedEnv undo their
 * effects when they go out of scope.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

// The build is named at run time (CTest sets MIV_BUILD for every test), so
// that one test program serves all four builds.
std::string variant() {
    const char* build = std::getenv("MIV_BUILD");
    // An empty value counts as unset, so variant() never returns an empty string and is_resident()
    // can look at its first letter. An unknown name is passed on and ends up in the program paths.
    if (build == nullptr || *build == '\0')
        throw std::runtime_error("MIV_BUILD is not set: name the build under test (m14, m16, d16 or d14)");
    return build;
}
bool is_14_dot() { return variant() == "m14" || variant() == "d14"; }
bool is_resident() { return variant()[0] == 'm'; }
std::string binary_dir() { return MIV_BINARY_DIR; }
std::string source_dir() { return MIV_SOURCE_DIR; }
std::string program_path() { return binary_dir() + "/miv-" + variant(); }
std::string runner_path() { return binary_dir() + "/miv-" + variant() + "-script"; }

TempDir::TempDir() : TempDir(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = parent + "/miv-test-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs a writable buffer with its
    // own terminating NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // Write permission comes back first, since rm cannot empty a directory that a test made
    // read-only. The path stands in single quotes and so must not contain one.
    std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The old value is copied before setenv runs, which may invalidate the pointer from getenv.
    // had_ keeps a variable that was set but empty apart from one that was not set.
    if (had_) old_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, just as an empty one does.
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool file_exists_on_disk(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

bool vram_pixel(const std::string& vram, int x, int y) {
    // For x = 10, y = 3 this is 0x2000 + 1 * 80 + 1 = 8273, and the mask is 0x80 >> 2 = 0x20. A
    // pixel past the end of the snapshot reads as unlit.
    size_t offset = static_cast<size_t>((y % 2) * 0x2000 + (y / 2) * 80 + x / 8);
    return offset < vram.size() && (static_cast<uint8_t>(vram[offset]) & (0x80 >> (x % 8))) != 0;
}

std::string screen_at(const std::string& snapshot_prefix, const std::string& mark) {
    return read_file(snapshot_prefix + "-" + mark + ".txt");
}

std::string screen_row(const std::string& screen_text, int row) {
    size_t start = 0;
    for (int i = 0; i < row && start != std::string::npos; ++i) {
        start = screen_text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return std::string();
    // For a last row without a newline, find gives npos and substr takes what is left. After a
    // final newline start equals the size, which substr accepts and answers with "".
    return screen_text.substr(start, screen_text.find('\n', start) - start);
}

std::string status_row(const std::string& screen_text) { return screen_row(screen_text, 7); }

std::string run_capture(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // pclose waits for the command, so it comes after the pipe is read to its end. When popen
    // fails, the function has already returned and *status is untouched.
    int s = pclose(p);
    if (status != nullptr) *status = s;
    return out;
}

std::string without_blanks(const std::string& row) {
    size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

std::string status_text(const std::string& screen_text) { return without_blanks(status_row(screen_text)); }

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::string& home) {
    // Output goes to files, not pipes, so a child that writes much to both streams cannot block on
    // a parent that is only waiting. The directory lives until both files are read.
    TempDir capture;
    std::string out_path = capture / "out", err_path = capture / "err";
    // Everything the child needs is made before the fork: a test with a
    // thread of its own may fork while that thread holds the allocator's
    // lock, and the child must then not allocate (setenv does) before exec.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    // argv and envp hold pointers into program, args, home_entry and the present environment, so
    // none of these may change before the execve.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string home_entry = "HOME=" + home;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        // The "=" belongs to each prefix, so a longer name such as DISPLAY_X is kept. HOME is
        // dropped only when a new one is added below, which avoids two entries.
        bool dropped = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                       entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
                       (!home.empty() && entry.rfind("HOME=", 0) == 0);
        if (!dropped) envp.push_back(*e);
    }
    if (!home.empty()) envp.push_back(const_cast<char*>(home_entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // No controlling terminal either, so that /dev/tty gives no screen.
        setsid();
        int in = open("/dev/null", O_RDONLY);
        // The files are opened before chdir, so a relative capture path means the same place here
        // as in the parent's read_file.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // _exit skips the exit handlers and stdio buffers copied from the parent. 126 stands for a
        // failed chdir and 127 for a failed execve.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ProcessResult result;
    // A child killed by signal 11, for example, gives 139.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.output = read_file(out_path);
    result.errors = read_file(err_path);
    return result;
}

ProcessResult run_script(const std::string& keys, const std::vector<std::string>& editor_args,
                         const std::string& cwd, const std::string& snapshot_prefix) {
    std::vector<std::string> args{"--type", keys};
    if (!snapshot_prefix.empty()) {
        args.push_back("--snapshot");
        args.push_back(snapshot_prefix);
    }
    args.push_back("--");
    args.insert(args.end(), editor_args.begin(), editor_args.end());
    return run_process(runner_path(), args, cwd, cwd);
}

ProcessResult run_installed_script(const std::string& dir, const std::string& keys,
                                   const std::vector<std::string>& editor_args,
                                   const std::string& snapshot_prefix) {
    std::vector<std::string> args{"--type", keys};
    if (!snapshot_prefix.empty()) args.insert(args.end(), {"--snapshot", snapshot_prefix});
    args.push_back("--");
    args.insert(args.end(), editor_args.begin(), editor_args.end());
    // dir must be an absolute path, because the child changes into it before execve looks up the
    // program.
    return run_process(dir + "/miv-" + variant() + "-script", args, dir, dir);
}

void install_copy(const std::string& dir, Resources font, Resources dictionary) {
    std::string command = "cp '" + runner_path() + "' '" + program_path() + "' '" + binary_dir() +
                          "/miv-window.so' '" + dir + "/'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("install_copy failed: " + command);
    if (font != Resources::none) mkdir((dir + "/font").c_str(), 0755);
    if (font == Resources::fixture) {
        write_fixture_font(dir + "/font/font.16", 16);
        write_fixture_font(dir + "/font/font.14", 14);
    } else if (font == Resources::built) {
        // The pattern stands outside the quotes so that the shell expands it; font.1? covers
        // font.14 and font.16.
        command = "cp '" + binary_dir() + "'/font/font.1? '" + dir + "/font/'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("install_copy failed: " + command);
    }
    if (dictionary == Resources::fixture) {
        write_fixture_dictionary(dir + "/dic", fixture_dictionary_lines());
    } else if (dictionary == Resources::built) {
        mkdir((dir + "/dic").c_str(), 0755);
        command = "cp '" + binary_dir() + "'/dic/jisyo.??? '" + dir + "/dic/'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("install_copy failed: " + command);
    }
}
