// Helpers shared by the tests: temporary directories, files, running the
// real programs as processes, and an editor set up in-process.
#pragma once

#include <string>
#include <vector>

// The build under test ("m14", "m16", "d16", "d14") and its programs.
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

std::string read_file(const std::string& path);
bool file_exists_on_disk(const std::string& path);
// The names of the files a directory holds, sorted.
std::vector<std::string> names_in(const std::string& directory);
void write_file(const std::string& path, const std::string& bytes);

struct ProcessResult {
    int status;          // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program with the given arguments in directory cwd, with standard
// input from /dev/null, no DISPLAY, and HOME set to home (when not empty).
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

// A font file in which every record has its own shape: record k has the
// 16-bit number k in its top rows and a frame below, so that a screen reader
// tells every glyph apart. records defaults to the full 6,879.
void write_fixture_font(const std::string& path, int glyph_height, int records = 6879);

// Writes jisyo.dic and jisyo.idx into dic_dir from dictionary lines given as
// UTF-8 text ("かんじ /漢字/感じ/"): converted to Shift-JIS, ended with CR LF,
// grouped by first character, sorted by bytes, with a closing index record.
void write_fixture_dictionary(const std::string& dic_dir, const std::vector<std::string>& utf8_lines);

// The small dictionary install_copy uses for Resources::fixture.
const std::vector<std::string>& fixture_dictionary_lines();

// Shift-JIS bytes of a UTF-8 string (CP932), for writing fixtures readably.
std::string sjis(const std::string& utf8);
// UTF-8 of Shift-JIS bytes.
std::string utf8(const std::string& sjis_bytes);
