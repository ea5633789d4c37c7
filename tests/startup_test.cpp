// Start-up as the user meets it: the real programs, copied with (or without)
// their resources into a fresh directory, each failure with its one line on
// standard output and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string font_message() {
    return is_14_dot() ? "ERROR --- cannot open FONT.14 !!\n" : "ERROR --- cannot open font.16 !!\n";
}
const std::string USAGE = "\nUSAGE: miv [filename to open/create]\n";

// A copy of the programs in dir, started in dir/work with HOME dir/home.
struct Installed {
    explicit Installed(Resources font = Resources::fixture, Resources dictionary = Resources::fixture) {
        install_copy(dir.path(), font, dictionary);
        mkdir(work().c_str(), 0755);
        mkdir(home().c_str(), 0755);
    }
    std::string work() const { return dir / "work"; }
    std::string home() const { return dir / "home"; }
    std::string runner() const { return dir / ("miv-" + variant() + "-script"); }
    std::string program() const { return dir / ("miv-" + variant()); }

    // Runs the scripted runner with keys and the editor's arguments.
    ProcessResult run(const std::vector<std::string>& editor_args, const std::string& keys = "F3",
                      const std::vector<std::string>& runner_options = {}) const {
        std::vector<std::string> args{"--type", keys};
        args.insert(args.end(), runner_options.begin(), runner_options.end());
        args.push_back("--");
        args.insert(args.end(), editor_args.begin(), editor_args.end());
        return run_process(runner(), args, work(), home());
    }

    TempDir dir;
};

TEST(Startup, MissingFontIsReportedFirstEvenWithoutAnArgument) {
    // The font is opened before the dictionary, and both before the argument
    // is looked at.
    for (Resources dictionary : {Resources::fixture, Resources::none}) {
        Installed both(Resources::none, dictionary);
        for (const auto& args : std::vector<std::vector<std::string>>{{"memo.txt"}, {}, {"A;B"}}) {
            SCOPED_TRACE((dictionary == Resources::none ? "no dictionary, " : "") +
                         (args.empty() ? std::string("no argument") : args[0]));
            ProcessResult r = both.run(args);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.output, font_message());
            EXPECT_FALSE(file_exists_on_disk(both.work() + "/memo.txt"));
        }
    }
    Installed copy(Resources::none, Resources::fixture);
    // The program itself, not only the runner, stops before it needs a screen.
    ProcessResult r = run_process(copy.program(), {}, copy.work(), copy.home());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, font_message());
}

TEST(Startup, MissingDictionaryFilesAreReported) {
    struct Case {
        const char* missing;
        bool empty_index;  // an index with no whole record, which alone is no fault
        const char* message;
    } cases[] = {
        {"jisyo.idx", false, "ERROR --- cannot open JISYO.IDX !!\n"},
        {"jisyo.dic", false, "ERROR --- cannot open JISYO.DIC !!\n"},
        {"jisyo.dic", true, "ERROR --- cannot open JISYO.DIC !!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.missing) + (c.empty_index ? ", index of five bytes" : ""));
        Installed copy;
        std::remove((copy.dir / "dic/" + c.missing).c_str());
        if (c.empty_index) write_file(copy.dir / "dic/jisyo.idx", std::string("\xA9\x82\0\0\0", 5));
        for (const auto& args : std::vector<std::vector<std::string>>{{"memo.txt"}, {}, {"A;B"}}) {
            ProcessResult r = copy.run(args);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.output, c.message);
        }
    }
}

TEST(Startup, HelpAndVersionAnswerBeforeAnythingIsChecked) {
    // Even without a font or a dictionary, and whatever follows the option.
    Installed bare(Resources::none, Resources::none);
    const std::string version = std::string("MIV 0.4 (miv-") + variant() + ", " +
                                (variant() == "m14"   ? "v0.3r"
                                 : variant() == "m16" ? "v0.4r"
                                 : variant() == "d16" ? "v0.4w"
                                                      : "v.0.3") +
                                ")\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"-h", "memo.txt"}, {"--version"}, {"--version", "A;B"}}) {
        SCOPED_TRACE(args[0]);
        ProcessResult r = run_process(bare.program(), args, bare.work(), bare.home());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        if (args[0] == "--version") {
            EXPECT_EQ(r.output, version);
            continue;
        }
        EXPECT_EQ(r.output.rfind("Usage: miv FILE", 0), 0u) << r.output;
        for (const char* part : {"F1 help", "F2 save", "F3 quit", "F10 kana input", "Front ends:", "miv(1)"})
            EXPECT_NE(r.output.find(part), std::string::npos) << part;
        // Where the files are: beside the program, then the user's data directory.
        EXPECT_NE(r.output.find(bare.dir.path() + "/ (the program's own directory)"), std::string::npos);
        EXPECT_NE(r.output.find(bare.home() + "/.local/share/miv/"), std::string::npos);
        EXPECT_FALSE(file_exists_on_disk(bare.work() + "/" + args[0]));
    }
}

TEST(Startup, NoArgumentWritesTheUsageLine) {
    Installed copy;
    ProcessResult r = copy.run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, USAGE);
    // The program never touches the screen for it: no terminal is needed.
    r = run_process(copy.program(), {}, copy.work(), copy.home());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, USAGE);
}

// Only what can name no file is refused; the palmtop's 8.3 rule is gone (the
// table of accepted names follows), so the names refused here are the empty
// name, "." and "..", and a part longer than 255 bytes.
TEST(Startup, BadNamesAreRefusedWithTheWholeArgument) {
    Installed copy;
    const std::string long_name(5000, 'd');
    const std::vector<std::string> arguments = {
        "sub/dir/",
        "dir/",
        "C:",
        ".",
        "notes/..",
        "back\\slash/",  // a typed backslash stays one
        long_name + "/memo.txt",
        std::string(256, 'n') + ".txt",
    };
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument.substr(0, 40));
        ProcessResult r = copy.run({argument});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "\nInvalid filename [" + argument + "]\n");
    }
    // Control bytes and what is not UTF-8 are shown as "?", so that a name
    // cannot send a sequence to the terminal; UTF-8 text stays as it is.
    const struct {
        std::string argument, shown;
    } echoed[] = {
        {"A\x1b]0;title\x07;B/", "A?]0;title?;B/"},
        {"A\x9b"
         "2J;B/",
         "A?2J;B/"},
        {"\xC2\x9B"
         "2J;B/",
         "??2J;B/"},
        {"dir\r\n\x7f/", std::string("dir") + "???" + "/"},
        {"\xE3\x83\xA1\xE3\x83\xA2/", "\xE3\x83\xA1\xE3\x83\xA2/"},
    };
    for (const auto& e : echoed) {
        SCOPED_TRACE(e.shown);
        ProcessResult r = copy.run({e.argument});
        EXPECT_EQ(r.output, "\nInvalid filename [" + e.shown + "]\n");
    }
    // Only the first argument is looked at.
    ProcessResult r = copy.run({"dir/", "memo.txt"});
    EXPECT_EQ(r.output, "\nInvalid filename [dir/]\n");
    r = copy.run({"memo.txt", "dir/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

// Any name a Linux file can have opens, shows in the status row (in its
// Shift-JIS characters, cut at a whole character where it is too long) and
// saves, new or existing; so do the DOS forms.
TEST(Startup, AnyLinuxFileNameOpensAndSaves) {
    const std::string long_name = std::string(60, 'l') + ".txt";
    const std::string longest = std::string(251, 'm') + ".txt";
    const std::string long_japanese = "\xE6\x97\xA5\xE8\xA8\x98";  // 日記
    const std::string ELLIPSIS = "\xE2\x80\xA6";
    auto repeated = [](const std::string& s, int times) {
        std::string r;
        for (int i = 0; i < times; ++i) r += s;
        return r;
    };
    const std::string diary = repeated(long_japanese, 20) + ".txt";
    const struct {
        std::string argument;        // as typed
        std::string file;            // where it is read and saved, from the working directory
        std::string shown;           // between 【 and 】 in the status row
        std::string shown_new = "";  // the same for a new document, where it differs
        bool after_dashes = false;   // given after "--", which ends the options
    } names[] = {
        {"MEMO.TXT", "work/MEMO.TXT", "MEMO.TXT"},
        {"a:MEMO.TXT", "MEMO.TXT", "MEMO.TXT"},  // A: is the program's directory
        {"C:\\DIR\\NAME.TXT", "home/.local/share/miv/DIR/NAME.TXT", "NAME.TXT"},
        {"notes/MEMO.TXT", "work/notes/MEMO.TXT", "MEMO.TXT"},
        {".bashrc", "work/.bashrc", ".bashrc"},
        {"my-notes.2026.txt", "work/my-notes.2026.txt", "my-notes.2026.txt"},
        {"my notes.txt", "work/my notes.txt", "my notes.txt"},
        {"A;B+C=D,E.txt", "work/A;B+C=D,E.txt", "A;B+C=D,E.txt"},
        {"10:30.txt", "work/10:30.txt", "10:30.txt"},
        {"-x.txt", "work/-x.txt", "-x.txt", "", true},
        {"--help", "work/--help", "--help", "", true},
        {"\xE6\x97\xA5\xE8\xA8\x98.txt", "work/\xE6\x97\xA5\xE8\xA8\x98.txt", "\xE6\x97\xA5\xE8\xA8\x98.txt"},
        // é has no Shift-JIS code: 〓 in the status row, the file keeps its name.
        {"caf\xC3\xA9.txt", "work/caf\xC3\xA9.txt", "caf\xE3\x80\x93.txt"},
        // A name in Shift-JIS bytes (日記) is shown as Shift-JIS.
        {"\x93\xFA\x8B\x4C.txt", "work/\x93\xFA\x8B\x4C.txt", "\xE6\x97\xA5\xE8\xA8\x98.txt"},
        // Room for 58 - 4 - 12 cells (58 - 4 - 16 for a new document): "…" and
        // the name before it, at a whole character.
        {long_name, "work/" + long_name, std::string(40, 'l') + ELLIPSIS, std::string(36, 'l') + ELLIPSIS},
        {longest, "work/" + longest, std::string(40, 'm') + ELLIPSIS, std::string(36, 'm') + ELLIPSIS},
        {diary, "work/" + diary, repeated(long_japanese, 10) + ELLIPSIS,
         repeated(long_japanese, 9) + ELLIPSIS},
        {"x" + diary, "work/x" + diary, "x" + repeated(long_japanese, 9) + "\xE6\x97\xA5" + ELLIPSIS,
         "x" + repeated(long_japanese, 8) + "\xE6\x97\xA5" + ELLIPSIS},
    };
    for (bool existing : {true, false}) {
        for (const auto& n : names) {
            SCOPED_TRACE((existing ? "existing " : "new ") + n.argument.substr(0, 40));
            Installed copy;
            mkdir((copy.work() + "/notes").c_str(), 0755);
            ASSERT_EQ(std::system(("mkdir -p '" + copy.home() + "/.local/share/miv/DIR'").c_str()), 0);
            if (existing) write_file(copy.dir / n.file, "abc\r\n");
            std::string prefix = copy.dir / "s";
            std::vector<std::string> args = {n.argument};
            if (n.after_dashes) args.insert(args.begin(), "--");
            ProcessResult r = copy.run(args, "@open F10 x F3 y", {"--snapshot", prefix});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.output, "");
            std::string message =
                existing ? "\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F"
                         : "\xE6\x96\xB0\xE8\xA6\x8F\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4"
                           "\xE3\x83\xAB\xE3\x81\xA7\xE3\x81\x99";
            EXPECT_EQ(status_text(screen_at(prefix, "open")),
                      "\xE3\x80\x90" + (existing || n.shown_new.empty() ? n.shown : n.shown_new) +
                          "\xE3\x80\x91" + message);
            EXPECT_EQ(read_file(copy.dir / n.file), existing ? "xabc\r\n" : "x");
        }
    }
}

TEST(Startup, DirectoryAsArgumentIsAnIllegalFilename) {
    Installed copy;
    mkdir((copy.work() + "/notes").c_str(), 0755);
    mkdir((copy.work() + "/notes/sub.txt").c_str(), 0755);
    for (const std::string& argument : {std::string("notes"), std::string("notes/sub.txt")}) {
        SCOPED_TRACE(argument);
        ProcessResult r = copy.run({argument});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "\nIllegal filename [" + argument + "]\n\n");
    }
}

// An empty file opens as the empty document a save writes as one: F3 quits
// at once, and the file stays as it was.
TEST(Startup, EmptyFileOpensEmpty) {
    Installed copy;
    write_file(copy.work() + "/memo.txt", "");
    ProcessResult r = copy.run({"memo.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(read_file(copy.work() + "/memo.txt"), "");
}

TEST(Startup, NoScreenIsReportedAfterTheArgumentIsAccepted) {
    Installed copy;
    ProcessResult r = copy.run({"memo.txt"}, "F3", {"--no-screen"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "This video card does not support CGA B/W mode.\n");
    // A bad name is reported before the screen is asked for.
    r = copy.run({"dir/"}, "F3", {"--no-screen"});
    EXPECT_EQ(r.output, "\nInvalid filename [dir/]\n");
}

TEST(Startup, ResourcesAreFoundBesideTheProgramFromAnyDirectory) {
    Installed copy;
    write_file(copy.work() + "/memo.txt", "abc\r\n");
    // Typed, saved and quit from a working directory without resources.
    ProcessResult r = copy.run({"memo.txt"}, "F10 x F3 y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(read_file(copy.work() + "/memo.txt"), "xabc\r\n");
    // And with the document named by a path into another directory.
    TempDir elsewhere;
    write_file(elsewhere / "memo.txt", "abc\r\n");
    r = copy.run({elsewhere / "memo.txt"}, "F10 y F3 y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(elsewhere / "memo.txt"), "yabc\r\n");
}

TEST(Startup, InstalledResourcesAreCopiedToTheUserOrTheDirectoryIsNamed) {
    // An installed tree: the program in bin/, its resources in share/miv/.
    TempDir staging, tree;
    install_copy(staging.path());
    std::string command = "mkdir -p '" + tree / "bin" + "' '" + tree / "share/miv" + "' '" + tree / "work" +
                          "' && cp '" + staging / ("miv-" + variant() + "-script") + "' '" + tree / "bin" +
                          "/' && cp -r '" + staging / "font" + "' '" + staging / "dic" + "' '" +
                          tree / "share/miv" + "/'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string runner = tree / ("bin/miv-" + variant() + "-script");
    ProcessResult r =
        run_process(runner, {"--type", "F10 q F3 y", "--", "memo.txt"}, tree / "work", tree / "home");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(read_file(tree / "work/memo.txt"), "q");
    EXPECT_EQ(read_file(tree / "home/.local/share/miv/dic/jisyo.dic"), read_file(staging / "dic/jisyo.dic"));

    // A data directory that cannot be made (HOME is a file here) is named,
    // rather than passing for a missing font.
    write_file(tree / "home-file", "");
    r = run_process(runner, {"--type", "F3", "--", "memo.txt"}, tree / "work", tree / "home-file");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, "ERROR --- cannot make or write the data directory " + tree / "home-file" +
                            "/.local/share/miv !!\n");
}

TEST(Startup, ResourcesFallBackToTheUserDataDirectory) {
    Installed copy(Resources::none, Resources::none);
    // The resources live under HOME/.local/share/miv only.
    TempDir resources;
    install_copy(resources.path());
    std::string data = copy.home() + "/.local/share/miv";
    std::string command = "mkdir -p '" + data + "' && cp -r '" + resources.path() + "/font' '" +
                          resources.path() + "/dic' '" + data + "/'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ProcessResult r = copy.run({"memo.txt"}, "F10 q F3 y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(read_file(copy.work() + "/memo.txt"), "q");

    // XDG_DATA_HOME, when set, takes the place of ~/.local/share.
    Installed other(Resources::none, Resources::none);
    command = "mv '" + copy.home() + "/.local/share' '" + other.dir / "xdg" + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    r = run_process(
        "/usr/bin/env",
        {"XDG_DATA_HOME=" + other.dir / "xdg", other.runner(), "--type", "F10 w F3 y", "--", "memo.txt"},
        other.work(), other.home());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(read_file(other.work() + "/memo.txt"), "w");
    // Without them the program reports the missing font.
    r = copy.run({"memo.txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, font_message());
}

}  // namespace
