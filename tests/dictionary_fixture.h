// Test fixture for the dictionary and conversion tests: a temporary directory
// standing for the program's drive, with dic/jisyo.idx and dic/jisyo.dic.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "test_support.h"

inline uint16_t first_char_of(const std::string& utf8_text) {
    std::string s = sjis(utf8_text);
    return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]));
}

struct OpenResult {
    bool opened;
    int status;          // exit status when the program was ended
    std::string output;  // what went to standard output
};

class DictionaryFiles : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        headless_reset();
        reset_editor();
        // The fallback on C: must not find a dictionary of the user's.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        override_program_directory(dir.path());
        form_resource_paths("A:\\miv");
        mkdir((dir / "dic").c_str(), 0755);
        headless_catch_exit(true);
    }

    void TearDown() override {
        headless_catch_exit(false);
        close_all_files();
        reset_input();
        override_program_directory("");
    }

    std::string dic_path() const { return dir / "dic/jisyo.dic"; }
    std::string idx_path() const { return dir / "dic/jisyo.idx"; }

    void write_raw(const std::string& dic, const std::string& idx) {
        write_file(dic_path(), dic);
        write_file(idx_path(), idx);
    }

    OpenResult open() {
        OpenResult result{true, 0, ""};
        testing::internal::CaptureStdout();
        try {
            open_dictionary();
        } catch (const HeadlessExit& exit) {
            result.opened = false;
            result.status = exit.status;
        }
        result.output = testing::internal::GetCapturedStdout();
        return result;
    }

    // Writes the files from UTF-8 lines (sorted and indexed) and opens them.
    void open_lines(const std::vector<std::string>& utf8_lines) {
        write_fixture_dictionary(dir / "dic", utf8_lines);
        ASSERT_TRUE(open().opened);
    }

    void open_raw(const std::string& dic, const std::string& idx) {
        write_raw(dic, idx);
        ASSERT_TRUE(open().opened);
    }
};
