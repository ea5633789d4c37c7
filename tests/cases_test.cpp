// Runs every case folder under tests/cases (a folder with a keys file, in a
// folder of its subsystem) as one test: the keys go to this build's scripted
// runner in a fresh copy of the program, and the exit status, the standard
// output, the files left behind, the dictionary and the screens at the marks
// are compared with the folder's expectations (see tests/cases/README).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string cases_dir() { return source_dir() + "/tests/cases"; }

// The case folders, as paths below tests/cases ("text/cut-last-line").
std::vector<std::string> case_names() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(cases_dir(), error))
        if (entry.is_regular_file() && entry.path().filename() == "keys")
            names.push_back(fs::relative(entry.path().parent_path(), cases_dir()).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool is_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (extra == 9 || (extra == 1 && c < 0xC2) || i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Files are written readably in UTF-8 and mean their Shift-JIS bytes; a file
// that is not valid UTF-8 already holds the exact bytes.
std::string document_bytes(const std::string& file_content) {
    return is_utf8(file_content) ? sjis(file_content) : file_content;
}

// The non-empty lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string w; in >> w;) list.push_back(w);
    return list;
}

// Shows bytes so that a difference in control or Shift-JIS bytes is visible.
std::string shown(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void copy_tree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::path target = to / entry.path().filename();
        if (entry.is_directory())
            copy_tree(entry.path(), target);
        else
            write_file(target.string(), document_bytes(read_file(entry.path().string())));
    }
}

class Cases : public ::testing::TestWithParam<std::string> {};

TEST_P(Cases, Run) {
    const fs::path folder = fs::path(cases_dir()) / GetParam();
    TempDir dir;
    install_copy(dir.path());
    const std::string work = dir / "work", home = dir / "home", snap = dir / "snap";
    mkdir(work.c_str(), 0755);
    mkdir(home.c_str(), 0755);
    mkdir(snap.c_str(), 0755);
    if (fs::is_directory(folder / "before")) copy_tree(folder / "before", work);
    if (fs::exists(folder / "dictionary"))
        write_fixture_dictionary(dir / "dic", lines_of(read_file((folder / "dictionary").string())));

    ASSERT_TRUE(fs::exists(folder / "keys")) << "a case needs a keys file";
    write_file(dir / "keys", document_bytes(read_file((folder / "keys").string())));
    std::vector<std::string> editor_args{"memo.txt"};
    if (fs::exists(folder / "args")) editor_args = words(read_file((folder / "args").string()));

    std::vector<std::string> args{"--keys", dir / "keys", "--snapshot", snap + "/s", "--"};
    args.insert(args.end(), editor_args.begin(), editor_args.end());
    ProcessResult result = run_process(dir / ("miv-" + variant() + "-script"), args, work, home);

    // The last screen helps to see what went wrong in any of the checks.
    std::string last_screen = "(none)";
    if (file_exists_on_disk(snap + "/s-end.txt")) last_screen = read_file(snap + "/s-end.txt");
    SCOPED_TRACE("screen when the keys ran out:\n" + last_screen + "standard error: " + result.errors);

    int expected_status = 0;
    if (fs::exists(folder / "status")) expected_status = std::stoi(read_file((folder / "status").string()));
    EXPECT_EQ(result.status, expected_status);

    std::string expected_stdout;
    if (fs::exists(folder / "stdout")) expected_stdout = read_file((folder / "stdout").string());
    EXPECT_EQ(shown(result.output), shown(expected_stdout)) << "standard output";

    if (fs::is_directory(folder / "after"))
        for (const auto& entry : fs::recursive_directory_iterator(folder / "after")) {
            if (entry.is_directory()) continue;
            std::string relative = fs::relative(entry.path(), folder / "after").string();
            SCOPED_TRACE("file " + relative);
            std::string on_disk = work + "/" + relative;
            ASSERT_TRUE(file_exists_on_disk(on_disk));
            EXPECT_EQ(shown(read_file(on_disk)), shown(document_bytes(read_file(entry.path().string()))));
        }

    // The dictionary file, line by line in file order, after learning.
    if (fs::exists(folder / "dictionary-after")) {
        std::string expected;
        for (const std::string& line : lines_of(read_file((folder / "dictionary-after").string())))
            expected += line + "\r\n";
        EXPECT_EQ(utf8(read_file(dir / "dic/jisyo.dic")), expected) << "the dictionary";
    }

    if (fs::exists(folder / "absent")) {
        for (const std::string& name : words(read_file((folder / "absent").string()))) {
            EXPECT_FALSE(file_exists_on_disk(work + "/" + name)) << name << " must not exist";
        }
    }

    // screen-NAME.txt holds the screen at mark @NAME; screen-NAME.<build>.txt
    // replaces it for one build.
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string file = entry.path().filename().string();
        if (file.rfind("screen-", 0) != 0 || entry.path().extension() != ".txt") continue;
        std::string name = file.substr(7, file.size() - 7 - 4);
        size_t dot = name.find('.');
        if (dot != std::string::npos) {
            if (name.substr(dot + 1) != variant()) continue;
            name = name.substr(0, dot);
        } else if (fs::exists(folder / ("screen-" + name + "." + variant() + ".txt"))) {
            continue;
        }
        SCOPED_TRACE("screen at @" + name);
        std::string snapshot = snap + "/s-" + name + ".txt";
        ASSERT_TRUE(file_exists_on_disk(snapshot)) << "the mark @" << name << " was not reached";
        EXPECT_EQ(read_file(snapshot), read_file(entry.path().string()));
    }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(KeyCases, Cases, ::testing::ValuesIn(case_names()), test_name);

}  // namespace
