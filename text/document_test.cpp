#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "test_support.h"
#include "text/text.h"
#include "text/text_test_helpers.h"

namespace {

// The DOS form of a host path, as the command line hands it on.
std::string dos(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Names the document as the command line would: path is a host path.
void name_document(const std::string& path) {
    std::snprintf(argument_path, sizeof argument_path, "%s", dos(path).c_str());
    std::snprintf(document_name, sizeof document_name, "%s", base_name(argument_path));
}

// Starts the text store and opens path as the editor does at start-up,
// after `prepare` (which may set up what start_document has reset).
int open_document(const std::string& path, void (*prepare)() = nullptr) {
    start_document("");
    if (prepare != nullptr) prepare();
    name_document(path);
    int found = resolve_document_path();
    if (found == -1)
        new_document();
    else
        load_document();
    show_text_change();
    return found;
}

// Runs f, which must end the program; gives what it wrote to standard output.
template <typename F>
std::string expect_exit(F f) {
    headless_catch_exit(true);
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        f();
        ADD_FAILURE() << "the program did not end";
    } catch (const HeadlessExit& exit) {
        status = exit.status;
    }
    headless_catch_exit(false);
    EXPECT_EQ(status, 0);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// Every byte goes in and comes out as it was; only the first 16000 are held.
TEST(Document, LoadAndSaveByteForByte) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string file;
        size_t kept;
    } cases[] = {
        {"CR LF lines", "one\r\ntwo\r\n", 10},
        {"no final CR LF", "one\r\ntwo", 8},
        {"NUL, 0x1A and every other byte", all_bytes + std::string("\0\x1a\0", 3), 259},
        {"a lone lead byte at the end", "ab\x82", 3},
        {"exactly 16000 bytes", times(1600, "12345678\r\n"), 16000},
        {"one byte more is cut", times(1600, "12345678\r\n") + "x", 16000},
        {"a cut before the two-byte character it would split", times(7999, "\x82\xa0") + "a\x82\xa0", 15999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / "memo.txt";
        write_file(path, c.file);
        ASSERT_EQ(open_document(path), 0);
        EXPECT_EQ(std::string(document_path), dos(path));
        EXPECT_EQ(content(), c.file.substr(0, c.kept));
        EXPECT_EQ(text_buffer.text_length, c.kept + 2);
        EXPECT_EQ(editor_flags.modified, 0);
        EXPECT_EQ(cursor.cursor_offset, 0);
        editor_flags.modified = 1;
        EXPECT_EQ(save_document(), SaveResult::saved);
        EXPECT_EQ(editor_flags.modified, 0);
        // Bytes beyond those held are put back behind them.
        EXPECT_TRUE(read_file(path) == c.file);
    }
}

// Cut before the character that byte 16000 falls into, the held text ends in
// a whole character: deleting it saves the file without it, and the
// character cut off follows whole.
TEST(Document, ACutCharacterStaysWholeInTheRest) {
    TempDir dir;
    std::string path = dir / "memo.txt";
    std::string file = "a" + times(9000, "\x82\xa0");  // あ from byte 1 on: byte 15999 leads one
    write_file(path, file);
    open_document(path);
    ASSERT_EQ(text_buffer.text_length, 15999 + 2);
    while (cursor.cursor_offset < 15999) cursor_right();
    backspace();
    EXPECT_EQ(save_document(), SaveResult::saved);
    EXPECT_TRUE(read_file(path) == file.substr(0, 15997) + file.substr(15999)) << read_file(path).size();
}

TEST(Document, EditsAreSaved) {
    TempDir dir;
    std::string path = dir / "memo.txt";
    write_file(path, "abc\r\n");
    open_document(path);
    cursor_right();
    insert_text("\r\n");
    EXPECT_EQ(editor_flags.modified, 1);
    EXPECT_EQ(save_document(), SaveResult::saved);
    EXPECT_EQ(read_file(path), "a\r\nbc\r\n");
    EXPECT_EQ(cursor.cursor_line, 1);  // the document stays as it was
}

// A name that does not exist starts an empty document, to be saved at the
// path named; nothing is written before that, and a directory that does not
// exist at the time of the save fails it.
TEST(Document, NewDocument) {
    TempDir dir;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(open_document("nosuch/NEW.TXT"), -1);
    EXPECT_EQ(std::string(document_path), dos("nosuch/NEW.TXT"));
    EXPECT_EQ(text_buffer.text_length, 2);
    EXPECT_EQ(line_table.line_count, 1);
    EXPECT_EQ(editor_flags.modified, 0);
    EXPECT_EQ(names_in(dir.path()).size(), 0u);
    EXPECT_EQ(save_document(), SaveResult::failed);
    show_text_change();
    EXPECT_EQ(status_row(screen_text()), " File Open Error !");
    EXPECT_EQ(names_in(dir.path()).size(), 0u);
    ASSERT_EQ(mkdir("nosuch", 0755), 0);
    EXPECT_EQ(save_document(), SaveResult::saved);
    EXPECT_EQ(read_file(dir / "nosuch/NEW.TXT"), "");
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
    // Saved empty, the file opens again as the empty document it was.
    EXPECT_EQ(open_document(dir / "nosuch/NEW.TXT"), 0);
    EXPECT_EQ(text_buffer.text_length, 2);
    EXPECT_EQ(editor_flags.modified, 0);
    ASSERT_EQ(chdir(here), 0);
}

TEST(Document, FatalFailures) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_EQ(expect_exit([&] { open_document(dir / "folder"); }),
              "\nIllegal filename [" + dir / "folder" + "]\n\n");
    // A file that went away between the check and the load.
    start_document("");
    std::snprintf(document_path, sizeof document_path, "%s", dos(dir / "gone").c_str());
    EXPECT_EQ(expect_exit([] { load_document(); }), "File Open Error !\n");
}

// Paths are as long as the host allows; none is cut at 79 characters.
TEST(Document, LongPath) {
    TempDir dir;
    std::string path = dir.path();
    for (int i = 0; i < 6; ++i) {
        path += "/a-directory-with-a-rather-long-name-" + std::to_string(i);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    path += "/MEMO.TXT";
    ASSERT_GT(path.size(), 200u);
    write_file(path, "long");
    ASSERT_EQ(open_document(path), 0);
    EXPECT_EQ(std::string(document_path), dos(path));
    insert_text("so ");
    EXPECT_EQ(save_document(), SaveResult::saved);
    EXPECT_EQ(read_file(path), "so long");
}

// The file is replaced as a whole: a symbolic link stays and its target gets
// the text, the permissions stay, and no temporary file is left.
TEST(Document, SaveKeepsLinksAndPermissions) {
    TempDir dir;
    write_file(dir / "target.txt", "old");
    ASSERT_EQ(chmod((dir / "target.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("target.txt", (dir / "link.txt").c_str()), 0);
    open_document(dir / "link.txt");
    insert_text("new ");
    EXPECT_EQ(save_document(), SaveResult::saved);
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir / "target.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir / "target.txt"), "new old");
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
}

// A save that cannot be made leaves the file as it was, keeps the document
// marked as changed, and lets editing go on.
TEST(Document, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    // The directory is gone: there is nowhere to write.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    write_file(dir / "sub/memo.txt", "x");
    open_document(dir / "sub/memo.txt");
    insert_text("y");
    ASSERT_EQ(unlink((dir / "sub/memo.txt").c_str()), 0);
    ASSERT_EQ(rmdir((dir / "sub").c_str()), 0);
    EXPECT_EQ(save_document(), SaveResult::failed);
    show_text_change();
    EXPECT_EQ(status_row(screen_text()), " File Open Error !");
    EXPECT_EQ(editor_flags.modified, 1);
    EXPECT_EQ(content(), "yx");
    insert_text("z");
    EXPECT_EQ(content(), "yzx");
}

// The real program on the fatal paths: one line on standard output, status 0.
TEST(DocumentProgram, FatalMessages) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "FOLDER").c_str(), 0755), 0);
    write_file(dir / "MANY.TXT", utf8_file_past_the_user_area());
    struct Case {
        const char* argument;
        std::string output;
    } cases[] = {
        {"FOLDER", "\nIllegal filename [FOLDER]\n\n"},
        {"MANY.TXT", PAST_THE_USER_AREA_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ProcessResult r = run_script("", {c.argument}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, c.output);
    }
    EXPECT_EQ(read_file(dir / "MANY.TXT"), utf8_file_past_the_user_area());
}

// The status row says whether the file was opened or is new, with the name.
TEST(Document, StatusMessages) {
    TempDir dir;
    // The messages are full-width: the screen shows them with a font.
    ASSERT_EQ(mkdir((dir / "font").c_str(), 0755), 0);
    write_fixture_font(dir / ("font/font." + std::to_string(screen.glyph_height)), screen.glyph_height);
    override_program_directory(dir.path());
    form_resource_paths("A:\\miv");
    auto with_font = [] { open_font(); };
    write_file(dir / "MEMO.TXT", "x");
    open_document(dir / "MEMO.TXT", with_font);
    EXPECT_EQ(status_row(screen_text()), " " + utf8(sjis("【MEMO.TXT】を開きました")));
    close_font();
    open_document(dir / "NEW.TXT", with_font);
    EXPECT_EQ(status_row(screen_text()), " " + utf8(sjis("【NEW.TXT】新規ファイルです")));
    close_font();
    override_program_directory("");
}

// Through the real program: a file opened and saved with F2 comes back byte
// for byte, also beyond the 16000 bytes held; edits typed at the keyboard
// are saved.
TEST(DocumentProgram, SavedByteForByte) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string file;
        std::string keys;
        std::string saved;
    } cases[] = {
        {"every byte, no final CR LF", all_bytes + std::string("\0\x1a", 2), "F2 y F3",
         all_bytes + std::string("\0\x1a", 2)},
        {"over 16000 bytes", times(1700, "123456789\n"), "F2 y F3", times(1700, "123456789\n")},
        {"typed text", "one\r\ntwo\r\n", "F10 Down End \"!\" Enter \"3\" F3 y", "one\r\ntwo!\r\n3\r\n"},
        {"cut and paste", "one\r\ntwo\r\n", "Ctrl+D Down Ctrl+V F3 y", "two\r\none\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "MEMO.TXT", c.file);
        ProcessResult r = run_script(c.keys, {"MEMO.TXT"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.output, "");
        std::string saved = read_file(dir / "MEMO.TXT");
        EXPECT_EQ(saved.size(), c.saved.size());
        EXPECT_TRUE(saved == c.saved);
    }
}

// A new document goes to the path named, and only when it is saved; a file
// of its base name in the current directory is left alone.
TEST(DocumentProgram, NewDocumentIsWrittenOnSave) {
    TempDir dir;
    write_file(dir / "NEW.TXT", "unrelated");
    ProcessResult quit = run_script("F3", {"NOSUCH/NEW.TXT"}, dir.path());
    EXPECT_EQ(quit.status, 0);
    ASSERT_EQ(mkdir((dir / "NOSUCH").c_str(), 0755), 0);
    EXPECT_FALSE(file_exists_on_disk(dir / "NOSUCH/NEW.TXT"));
    ProcessResult saved = run_script("F10 \"hi\" F3 y", {"NOSUCH/NEW.TXT"}, dir.path());
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(read_file(dir / "NOSUCH/NEW.TXT"), "hi");
    EXPECT_EQ(read_file(dir / "NEW.TXT"), "unrelated");
}
