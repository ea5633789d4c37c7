// Helpers shared by the tests: temporary directories, files, running the
// real programs as processes, reading the screens they leave.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

// The build under test ("m14", "m16", "d16", "d14"), from the environment
// variable MIV_BUILD, and its programs.
std::string variant();
bool is_14_dot();
bool is_resident();
std::string program_path();  // build/miv-<variant>
std::string runner_path();   // build/miv-<variant>-script
std::string binary_dir();
std::string source_dir();

// A directory that is removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    // Made in parent instead of $TMPDIR or /tmp (for paths that must stay short).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable for the test's lifetime (unsets it for nullptr).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

bool file_exists_on_disk(const std::string& path);
// The names of the files a directory holds, sorted.
std::vector<std::string> names_in(const std::string& directory);

// The screen text the runner wrote at mark @mark (PREFIX-MARK.txt).
std::string screen_at(const std::string& snapshot_prefix, const std::string& mark);
// Whether pixel (x, y) is lit in a video memory snapshot (PREFIX-MARK.vram:
// the CGA layout, even scan lines first, 80 bytes a line).
bool vram_pixel(const std::string& vram, int x, int y);
// Row `row` (0 to 7) of a screen text as the runner writes it ("" past the
// end), and the status row, row 7.
std::string screen_row(const std::string& screen_text, int row);
std::string status_row(const std::string& screen_text);
// A row without the blanks before and after its text, and the status row of
// a screen text so (as status_row_utf8 reads it from the screen itself).
std::string without_blanks(const std::string& row);
std::string status_text(const std::string& screen_text);

// Runs a shell command and returns its standard output; its wait status
// goes to status when given.
std::string run_capture(const std::string& command, int* status = nullptr);

struct ProcessResult {
    int status;          // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program with the given arguments in directory cwd, with standard
// input from /dev/null, no controlling terminal, no DISPLAY, and HOME set to
// home (when not empty).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::string& home = "");

// Runs the scripted runner of this build on the editor's arguments with keys.
// The snapshot prefix, when given, gets PREFIX-NAME files at "@NAME" marks.
ProcessResult run_script(const std::string& keys, const std::vector<std::string>& editor_args,
                         const std::string& cwd, const std::string& snapshot_prefix = "");

// The same with the copy of the runner that install_copy put into dir, so
// that the editor takes its font and dictionary from dir (never from the build).
ProcessResult run_installed_script(const std::string& dir, const std::string& keys,
                                   const std::vector<std::string>& editor_args,
                                   const std::string& snapshot_prefix = "");

// Where install_copy takes the resource files from.
enum class Resources {
    none,     // nothing: the program must report the missing file
    fixture,  // the small test font and dictionary below
    built,    // the real font and dictionary made by the build
};

// Copies this build's runner and program into dir with resources beside them
// (dir/font/font.14 and font.16, dir/dic/jisyo.dic and jisyo.idx).
void install_copy(const std::string& dir, Resources font = Resources::fixture,
                  Resources dictionary = Resources::fixture);
