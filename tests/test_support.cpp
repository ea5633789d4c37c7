#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

std::string variant() { return MIV_VARIANT; }
bool is_14_dot() { return variant() == "m14" || variant() == "d14"; }
bool is_resident() { return variant()[0] == 'm'; }
std::string binary_dir() { return MIV_BINARY_DIR; }
std::string source_dir() { return MIV_SOURCE_DIR; }
std::string program_path() { return binary_dir() + "/miv-" + variant(); }
std::string runner_path() { return binary_dir() + "/miv-" + variant() + "-script"; }

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/miv-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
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
    return lstat(path.c_str(), &st) == 0;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::string& home) {
    TempDir capture;
    std::string out_path = capture / "out", err_path = capture / "err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_DATA_HOME");
        if (!home.empty()) setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ProcessResult result;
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
    return run_process(dir + "/miv-" + variant() + "-script", args, dir, dir);
}

std::string sjis(const std::string& utf8_text) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(utf8_text.size() * 2 + 4, '\0');
    char* in_p = const_cast<char*>(utf8_text.data());
    size_t in_left = utf8_text.size();
    char* out_p = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("not convertible to Shift-JIS: " + utf8_text);
    out.resize(out.size() - out_left);
    return out;
}

std::string utf8(const std::string& sjis_bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(sjis_bytes.size() * 3 + 4, '\0');
    char* in_p = const_cast<char*>(sjis_bytes.data());
    size_t in_left = sjis_bytes.size();
    char* out_p = out.data();
    size_t out_left = out.size();
    iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

void write_fixture_font(const std::string& path, int glyph_height, int records) {
    std::string bytes;
    for (int k = 0; k < records; ++k) {
        std::string record(static_cast<size_t>(glyph_height) * 2, '\0');
        record[0] = static_cast<char>(0x80 | (k >> 8));
        record[1] = static_cast<char>(k & 0xFF);
        record[2] = static_cast<char>(0xFF);
        record[3] = static_cast<char>(0xFE);
        for (int row = 2; row < glyph_height - 1; ++row) {
            record[2 * row] = static_cast<char>(0x80);
            record[2 * row + 1] = static_cast<char>(0x02);
        }
        record[2 * (glyph_height - 1)] = static_cast<char>(0xFF);
        record[2 * (glyph_height - 1) + 1] = static_cast<char>(0xFE);
        bytes += record;
    }
    write_file(path, bytes);
}

void write_fixture_dictionary(const std::string& dic_dir, const std::vector<std::string>& utf8_lines) {
    std::vector<std::string> lines;
    for (const auto& l : utf8_lines) lines.push_back(sjis(l) + "\r\n");
    // Grouped by first character (two bytes), each group sorted by bytes.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    std::string dic, idx;
    auto put_record = [&idx](unsigned first_char, uint32_t offset) {
        idx += static_cast<char>(first_char & 0xFF);
        idx += static_cast<char>(first_char >> 8);
        for (int i = 0; i < 4; ++i) idx += static_cast<char>((offset >> (8 * i)) & 0xFF);
    };
    unsigned current = 0x10000;
    for (const auto& line : lines) {
        unsigned first = (static_cast<unsigned char>(line[0]) << 8) | static_cast<unsigned char>(line[1]);
        if (first != current) {
            put_record(first, static_cast<uint32_t>(dic.size()));
            current = first;
        }
        dic += line;
    }
    put_record(0x0000, static_cast<uint32_t>(dic.size()));
    mkdir(dic_dir.c_str(), 0755);
    write_file(dic_dir + "/jisyo.dic", dic);
    write_file(dic_dir + "/jisyo.idx", idx);
}

const std::vector<std::string>& fixture_dictionary_lines() {
    static const std::vector<std::string> lines = {
        "かんじ /漢字/感じ/幹事/", "かん /缶/巻/",      "かk /書/", "かく /角/核/",
        "にほんご /日本語/",       "とうきょう /東京/",
    };
    return lines;
}

void install_copy(const std::string& dir, Resources font, Resources dictionary) {
    std::string command = "cp '" + runner_path() + "' '" + program_path() + "' '" + dir + "/'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("install_copy failed: " + command);
    if (font != Resources::none) mkdir((dir + "/font").c_str(), 0755);
    if (font == Resources::fixture) {
        write_fixture_font(dir + "/font/font.16", 16);
        write_fixture_font(dir + "/font/font.14", 14);
    } else if (font == Resources::built) {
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
