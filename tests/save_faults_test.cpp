// Saving and learning when the disk fails, as real processes: afterwards the
// document holds exactly its old bytes or exactly its new ones, the editor
// went on running with the edits, and the dictionary still opens and finds
// its readings. Every save-fault test of the editor is here.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

bool is_root() { return geteuid() == 0; }

bool have_strace() { return access("/usr/bin/strace", X_OK) == 0; }

const std::string OLD_TEXT = "old line\r\nsecond line\r\n";
const std::string NEW_TEXT = "new " + OLD_TEXT;

// Keys that change the document, try to save it, then quit; with kana input
// off the letters go straight in. After a failed save the quit must still ask.
const std::string EDIT_SAVE_QUIT = "F10 \"new \" F2 y @after-save F3 @quit n";

// Gives this test process a mount namespace of its own, which the programs
// it starts share, so that no mount made here is seen outside it; false
// where that is not allowed.
bool private_mounts() {
    static bool done =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
}

// A mount, in the test's own mount namespace, that is taken away again
// however the test ends.
class Mount {
public:
    Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags,
          const char* data)
        : target_(target) {
        mounted_ = private_mounts() && mount(source.c_str(), target.c_str(), type, flags, data) == 0;
    }
    ~Mount() {
        if (mounted_) umount2(target_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool remount_read_only() {
        return mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string target_;
    bool mounted_;
};

std::string copied_runner(const TempDir& dir) { return dir / ("miv-" + variant() + "-script"); }

// Runs the copied runner under strace with the given fault injections (and
// strace's own options, its log by default thrown away). LeakSanitizer
// cannot run under a tracer, so it is switched off there.
ProcessResult run_traced(const TempDir& dir, const std::vector<std::string>& faults, const std::string& keys,
                         const std::string& document, const std::string& snapshot_prefix = "",
                         const std::vector<std::string>& options = {"-o", "/dev/null"}) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> args{
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0", "/usr/bin/strace",
        "-f"};
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& f : faults) {
        args.push_back("-e");
        args.push_back(f);
    }
    args.insert(args.end(), {copied_runner(dir), "--type", keys});
    if (!snapshot_prefix.empty()) args.insert(args.end(), {"--snapshot", snapshot_prefix});
    args.insert(args.end(), {"--", document});
    return run_process("/usr/bin/env", args, dir.path(), dir.path());
}

// Files that a save left beside the document (its temporary copies).
std::vector<std::string> leftovers(const std::string& directory) {
    std::vector<std::string> found;
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) return found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.find(".miv-") != std::string::npos) found.push_back(name);
    }
    closedir(d);
    return found;
}

// Writes blocks into path until the disk takes no more.
void fill_disk(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
}

bool is_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// After a save that failed: the edits are still on the screen, the status row
// says something, and quitting still asks to save.
void expect_still_editing(const std::string& snapshot_prefix) {
    std::string after = screen_at(snapshot_prefix, "after-save");
    EXPECT_NE(screen_row(after, 0).find("new old line"), std::string::npos) << after;
    EXPECT_FALSE(is_blank(screen_row(after, 7))) << "no message after the failed save:\n" << after;
    std::string quit = screen_at(snapshot_prefix, "quit");
    EXPECT_NE(screen_row(quit, 7).find("修正テキストを保存しますか"), std::string::npos) << quit;
}

void expect_still_editing(const TempDir& dir) { expect_still_editing(dir / "shot"); }

// Runs the editor (run) in a thread of its own; at each of its pauses
// (!NAME in the keys, with the snapshot prefix given) calls the action for
// NAME while the editor waits, then lets it go on.
ProcessResult run_with_pauses(const std::function<ProcessResult()>& run, const std::string& prefix,
                              const std::vector<std::pair<std::string, std::function<void()>>>& pauses) {
    ProcessResult result{-1, "", ""};
    std::thread editor([&] { result = run(); });
    for (const auto& [name, action] : pauses) {
        std::string shown = prefix + "-" + name + ".txt";
        for (int waited = 0; waited < 30000 && !file_exists_on_disk(shown); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        action();
        write_file(prefix + "-" + name + ".go", "");
    }
    editor.join();
    return result;
}

// Quitting without saving after a failed save still keeps the edits: where
// the document's directory cannot take them, in the user's data directory.
void expect_copy_in_data_directory(const TempDir& dir, const ProcessResult& r,
                                   const std::string& text = NEW_TEXT) {
    std::string copy = dir / ".local/share/miv/memo.txt.save";
    EXPECT_TRUE(read_file(copy) == text);
    EXPECT_EQ(r.errors, "Unsaved text written to [" + copy + "]\n");
}

}  // namespace

// Keys that add a line and paste it 100 times: more than a page of new
// text, which needs room on the disk even where the old file stands.
std::string keys_growing_the_document() {
    std::string keys = "F10 \"" + std::string(50, 'x') + "\" Enter Up Ctrl+C";
    for (int i = 0; i < 100; ++i) keys += " Ctrl+V";
    return keys;
}

// A full disk: the new text does not fit beside the old file, and the old
// file stays whole. With no room for another file at all the file is
// rewritten where it stands, and a failure puts the old bytes back. Either
// way the editor goes on with the edits, and with room again the same save
// goes through.
TEST(SaveFaults, FullDiskKeepsTheOldFileAndTheEdits) {
    if (!is_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string keys = keys_growing_the_document();
    TempDir reference;
    install_copy(reference.path());
    write_file(reference / "memo.txt", OLD_TEXT);
    ASSERT_EQ(run_installed_script(reference.path(), keys + " F2 y F3", {"memo.txt"}).status, 0);
    const std::string saved = read_file(reference / "memo.txt");
    ASSERT_GT(saved.size(), 4096u);

    struct Case {
        const char* name;
        const char* options;
        bool use_up_inodes;
    } cases[] = {
        {"room for another file", "size=64k", false},
        {"no room for another file", "size=64k,nr_inodes=8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        std::string disk = dir / "disk";
        ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
        Mount tmpfs("tmpfs", disk, "tmpfs", 0, c.options);
        if (!tmpfs.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
        write_file(disk + "/memo.txt", OLD_TEXT);
        fill_disk(disk + "/filler");
        for (int i = 0; c.use_up_inodes && i < 100; ++i) {
            int fd = open((disk + "/inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd < 0) break;
            close(fd);
        }
        const std::vector<std::string> files = names_in(disk);

        ProcessResult r = run_installed_script(dir.path(), keys + " F2 y @after-save F3 @quit n",
                                               {"disk/memo.txt"}, dir / "shot");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(read_file(disk + "/memo.txt"), OLD_TEXT);
        EXPECT_EQ(names_in(disk), files);
        EXPECT_EQ(status_row(screen_at(dir / "shot", "after-save")), " File Write Error !");
        EXPECT_EQ(status_row(screen_at(dir / "shot", "quit")),
                  " " + utf8(sjis("修正テキストを保存しますか？（y/n/Esc）")));
        expect_copy_in_data_directory(dir, r, saved);

        // The same editor, with room made while it waits after the failed
        // save, saves the same text.
        r = run_with_pauses(
            [&] {
                return run_installed_script(dir.path(), keys + " F2 y @failed !room F2 y F3",
                                            {"disk/memo.txt"}, dir / "again");
            },
            dir / "again", {{"room", [&] { unlink((disk + "/filler").c_str()); }}});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(status_row(screen_at(dir / "again", "failed")), " File Write Error !");
        EXPECT_TRUE(read_file(disk + "/memo.txt") == saved);
    }
}

TEST(SaveFaults, ReadOnlyDirectoryKeepsTheOldFileAndTheEdits) {
    if (!is_root()) GTEST_SKIP() << "a read-only bind mount needs root";
    TempDir dir;
    install_copy(dir.path());
    std::string real = dir / "real", ro = dir / "ro";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    write_file(real + "/memo.txt", OLD_TEXT);
    // As root, chmod does not stop writes; a read-only mount does.
    Mount bind(real, ro, nullptr, MS_BIND, nullptr);
    if (!bind.mounted() || !bind.remount_read_only()) GTEST_SKIP() << "bind mounts are not allowed here";

    ProcessResult r = run_process(copied_runner(dir),
                                  {"--type", EDIT_SAVE_QUIT, "--snapshot", dir / "shot", "--", "ro/memo.txt"},
                                  dir.path(), dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(real + "/memo.txt"), OLD_TEXT);
    EXPECT_EQ(names_in(real), std::vector<std::string>{"memo.txt"});
    EXPECT_EQ(status_row(screen_at(dir / "shot", "after-save")), " File Open Error !");
    expect_still_editing(dir);
    expect_copy_in_data_directory(dir, r);
}

TEST(SaveFaults, QuittingAfterAFailedSaveLeavesACopyBesideTheDocument) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "doc").c_str(), 0755), 0);
    // A new document's save fails at its last step, the rename; the copy is
    // written without one.
    ProcessResult r =
        run_traced(dir, {"inject=rename,renameat,renameat2:error=EIO"}, EDIT_SAVE_QUIT, "doc/memo.txt");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(names_in(dir / "doc"), std::vector<std::string>{"memo.txt.save"});
    EXPECT_EQ(read_file(dir / "doc/memo.txt.save"), "new ");
    EXPECT_EQ(r.errors, "Unsaved text written to [doc/memo.txt.save]\n");

    // Given up without a failed save, the changes go as the user asked.
    ProcessResult plain = run_installed_script(dir.path(), "F10 \"new \" F3 n", {"doc/memo.txt"});
    EXPECT_EQ(plain.status, 0) << plain.errors;
    EXPECT_EQ(plain.errors, "");
    EXPECT_EQ(names_in(dir / "doc"), std::vector<std::string>{"memo.txt.save"});
}

TEST(SaveFaults, FailedWritesLeaveTheOldFileUntilASaveWorks) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", OLD_TEXT);
    // The first save's write fails as on a full disk, the second save's flush
    // to disk fails as on a bad sector; the third works.
    ProcessResult r = run_traced(dir, {"inject=write:error=ENOSPC:when=1", "inject=fsync:error=EIO:when=1"},
                                 "F10 \"new \" F2 y @first F2 y @second F2 y F3", "memo.txt", dir / "shot");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(dir / "memo.txt"), NEW_TEXT);
    EXPECT_TRUE(leftovers(dir.path()).empty());
    for (const char* shot : {"shot-first.txt", "shot-second.txt"}) {
        std::string screen = read_file(dir / shot);
        EXPECT_NE(screen_row(screen, 0).find("new old line"), std::string::npos) << shot << "\n" << screen;
        EXPECT_FALSE(is_blank(screen_row(screen, 7))) << shot << "\n" << screen;
    }
}

TEST(SaveFaults, KilledBeforeTheRenameLeavesTheOldFile) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", OLD_TEXT);
    ProcessResult r =
        run_traced(dir, {"inject=rename,renameat,renameat2:signal=KILL"}, EDIT_SAVE_QUIT, "memo.txt");
    EXPECT_EQ(r.status, 128 + 9) << r.errors;
    EXPECT_EQ(read_file(dir / "memo.txt"), OLD_TEXT);
}

TEST(SaveFaults, KilledJustAfterTheRenameLeavesTheNewFile) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", OLD_TEXT);
    // The first fsync is the new copy's, the second the directory's after the rename.
    ProcessResult r = run_traced(dir, {"inject=fsync:signal=KILL:when=2"}, EDIT_SAVE_QUIT, "memo.txt");
    EXPECT_EQ(r.status, 128 + 9) << r.errors;
    EXPECT_EQ(read_file(dir / "memo.txt"), NEW_TEXT);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// Choosing the second candidate of かんじ with learning on writes the line back.
const std::string CHOOSE_SECOND = "\"kanji\" Space Space Enter F3 n";

TEST(DictionaryFaults, AFailedWriteBackLeavesADictionaryThatStillWorks) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    for (const char* fault :
         {"inject=write,pwrite64,writev:error=EIO", "inject=write,pwrite64,writev:signal=KILL"}) {
        SCOPED_TRACE(fault);
        TempDir dir;
        install_copy(dir.path());
        std::string before = read_file(dir / "dic/jisyo.dic");
        ProcessResult r = run_traced(dir, {fault}, CHOOSE_SECOND, "memo.txt");
        EXPECT_TRUE(r.status == 0 || r.status == 128 + 9) << r.status << r.errors;
        EXPECT_EQ(read_file(dir / "dic/jisyo.dic"), before);
        // The next run still opens and searches it: the first candidate is 漢字.
        ProcessResult again = run_installed_script(dir.path(), "\"kanji\" Space Enter F2 y F3", {"memo.txt"});
        EXPECT_EQ(again.status, 0) << again.errors;
        EXPECT_EQ(read_file(dir / "memo.txt"), sjis("漢字"));
    }
}

TEST(DictionaryFaults, ALineHalfWrittenBackStillOpensAndSearches) {
    // The write-back puts a line of the same length over the old one; cut
    // short at any byte, the file keeps every line end where it was.
    TempDir learned;
    install_copy(learned.path());
    std::string old_dic = read_file(learned / "dic/jisyo.dic");
    ProcessResult r =
        run_installed_script(learned.path(), "\"kanji\" Space Space Space Enter F3 n", {"memo.txt"});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string new_dic = read_file(learned / "dic/jisyo.dic");
    ASSERT_EQ(new_dic.size(), old_dic.size());
    ASSERT_NE(new_dic, old_dic) << "learning did not write the line back";
    size_t first = 0, last = new_dic.size();
    while (first < last && new_dic[first] == old_dic[first]) ++first;
    while (last > first && new_dic[last - 1] == old_dic[last - 1]) --last;
    for (size_t cut = first; cut <= last; ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "dic/jisyo.dic", new_dic.substr(0, cut) + old_dic.substr(cut));
        ProcessResult again = run_installed_script(
            dir.path(), "\"kanji\" Space Enter \"kaku\" Space Enter F2 y F3", {"memo.txt"});
        EXPECT_EQ(again.status, 0) << again.errors;
        std::string text = read_file(dir / "memo.txt");
        // Some candidate of かんじ was found and inserted, and the other lines were untouched.
        EXPECT_EQ(text.find(sjis("かんじ")), std::string::npos) << utf8(text);
        EXPECT_NE(text.find(sjis("角")), std::string::npos) << utf8(text);
    }
}

// ---- Learned lines across a block boundary --------------------------------

namespace {

const std::string WRITE_FAILED = "【辞書に書き込めません（学習は保存されません）】";
const std::string READ_ONLY = "【辞書は読み出し専用です（学習は保存されません）】";

// Learns 感じ, then converts かんじ again and learns 幹事 (the notice must not
// come twice), and saves what was inserted: 感じ感じ幹事 when learning held.
const std::string LEARN_TWICE =
    "\"kanji\" Space Space Enter @learned \"kanji\" Space Enter \"kanji\" Space Space Space Enter @again "
    "F2 y F3";
const std::string LEARNED_TEXT = "感じ感じ幹事";

// The fixture dictionary with lines before かんじ that put byte 4096 inside
// its candidates, where a buffer of 4 KB splits a write; gives the line's offset.
size_t dictionary_across_a_block(const TempDir& dir) {
    constexpr size_t BOUNDARY = 4096;
    auto lines_with = [](size_t filler) {
        std::vector<std::string> lines = fixture_dictionary_lines();
        for (const char* reading : {"かあ", "かい", "かう", "かえ"})
            lines.push_back(std::string(reading) + " /" + std::string(filler / 4, 'x') + "/");
        lines.push_back("かお /" + std::string(filler % 4 + 1, 'x') + "/");
        return lines;
    };
    write_fixture_dictionary(dir / "dic", lines_with(0));
    size_t bare = read_file(dir / "dic/jisyo.dic").find(sjis("かんじ "));
    // The boundary falls 12 bytes into the line: in 感じ.
    write_fixture_dictionary(dir / "dic", lines_with(BOUNDARY - 12 - bare));
    size_t line = read_file(dir / "dic/jisyo.dic").find(sjis("かんじ "));
    EXPECT_EQ(line + 12, BOUNDARY);
    return line;
}

// The dictionary with one line reordered as learning writes it.
std::string with_line(std::string dic, size_t at, const std::string& utf8_line) {
    std::string line = dic_line(utf8_line);
    return dic.replace(at, line.size(), line);
}

}  // namespace

// The learned line goes to disk with one write, whole, even across a block.
TEST(DictionaryFaults, ALearnedLineIsWrittenWithOneCall) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    size_t line = dictionary_across_a_block(dir);
    std::string before = read_file(dir / "dic/jisyo.dic");
    ProcessResult r = run_traced(dir, {"trace=write,pwrite64,writev"}, "\"kanji\" Space Space Enter F3 n",
                                 "memo.txt", "", {"-o", dir / "trace"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == with_line(before, line, "かんじ /感じ/漢字/幹事/"));
    std::string trace = read_file(dir / "trace");
    std::string call = ", 25, " + std::to_string(line) + ") = 25";
    EXPECT_NE(trace.find(call), std::string::npos) << trace;
    EXPECT_EQ(trace.find("pwrite64("), trace.rfind("pwrite64(")) << trace;
}

// A write that fails, is cut short by a size limit just past the block or is
// killed leaves the dictionary byte for byte as it was; the editor goes on
// with the new order in memory and says once that it could not be written.
TEST(DictionaryFaults, AFailedLineWriteLeavesTheOldLine) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* name;
        std::vector<std::string> faults;  // strace's, or none for the size limit
    };
    const Case cases[] = {
        {"I/O error, the old line put back", {"inject=pwrite64:error=EIO:when=1"}},
        {"I/O error, also putting it back", {"inject=pwrite64:error=EIO"}},
        {"size limit just past the block", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        size_t line = dictionary_across_a_block(dir);
        std::string before = read_file(dir / "dic/jisyo.dic");
        ProcessResult r =
            !c.faults.empty()
                ? run_traced(dir, c.faults, LEARN_TWICE, "memo.txt", dir / "shot")
                : run_process("/usr/bin/prlimit",
                              {"--fsize=" + std::to_string(line + 13), copied_runner(dir), "--type",
                               LEARN_TWICE, "--snapshot", dir / "shot", "--", "memo.txt"},
                              dir.path(), dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == before);
        EXPECT_EQ(status_text(screen_at(dir / "shot", "learned")), WRITE_FAILED);
        EXPECT_EQ(status_text(screen_at(dir / "shot", "again")), "");
        EXPECT_EQ(utf8(read_file(dir / "memo.txt")), LEARNED_TEXT);
    }
    // Killed at the write: the file holds the old line or the new one, whole.
    TempDir dir;
    install_copy(dir.path());
    dictionary_across_a_block(dir);
    std::string before = read_file(dir / "dic/jisyo.dic");
    ProcessResult r = run_traced(dir, {"inject=pwrite64:signal=KILL"}, LEARN_TWICE, "memo.txt");
    EXPECT_EQ(r.status, 128 + 9) << r.errors;
    EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == before);
}

// ---- Saves that keep to the document ------------------------------------
// Each runs the real program on real files; where permissions matter it runs
// as the user nobody (the tests run as root), on files given to that user.

namespace {

struct User {
    uid_t uid;
    gid_t gid;
};

User nobody() {
    const passwd* pw = getpwnam("nobody");
    return pw != nullptr ? User{pw->pw_uid, pw->pw_gid} : User{65534, 65534};
}

// Lets nobody run the copied runner in dir: the folder can be entered, the
// dictionary written (it is opened for updating), and dir/home is that
// user's home, where the screens at the marks go (home/shot-MARK.txt).
void hand_to_nobody(const TempDir& dir) {
    User user = nobody();
    chmod(dir.path().c_str(), 0755);
    for (const char* file : {"dic/jisyo.dic", "dic/jisyo.idx"})
        (void)!chown((dir / file).c_str(), user.uid, user.gid);
    mkdir((dir / "home").c_str(), 0755);
    (void)!chown((dir / "home").c_str(), user.uid, user.gid);
}

// The copied runner as nobody, with no supplementary groups.
ProcessResult run_as_nobody(const TempDir& dir, const std::string& keys, const std::string& document,
                            const std::string& cwd = "") {
    return run_process("/usr/bin/setpriv",
                       {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", copied_runner(dir),
                        "--type", keys, "--snapshot", dir / "home/shot", "--", document},
                       cwd.empty() ? dir.path() : cwd, dir / "home");
}

// A folder nobody owns, for documents that user may replace.
std::string folder_of_nobody(const TempDir& dir, const std::string& name, mode_t mode = 0755) {
    std::string folder = dir / name;
    mkdir(folder.c_str(), mode);
    chmod(folder.c_str(), mode);
    User user = nobody();
    (void)!chown(folder.c_str(), user.uid, user.gid);
    return folder;
}

void give(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct stat stat_of(const std::string& path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

}  // namespace

// A dictionary that can be read but not written is opened for reading: the
// learned order holds in memory, and the first learning says it is not
// saved. Shown with a read-only mount (as root) and with the file made
// read-only for the user nobody (root may write any file).
TEST(DictionaryFaults, AReadOnlyDictionaryOpensAndLearnsInMemory) {
    for (bool mounted : {true, false}) {
        SCOPED_TRACE(mounted ? "read-only mount" : "chmod a-w");
        TempDir dir;
        install_copy(dir.path());
        std::string before = read_file(dir / "dic/jisyo.dic");
        std::string shots = dir / "home/shot";
        ProcessResult r;
        if (mounted) {
            Mount bind(dir / "dic", dir / "dic", nullptr, MS_BIND, nullptr);
            if (!bind.mounted() || !bind.remount_read_only())
                GTEST_SKIP() << "bind mounts are not allowed here";
            mkdir((dir / "home").c_str(), 0755);
            r = run_installed_script(dir.path(), LEARN_TWICE, {"memo.txt"}, shots);
        } else {
            hand_to_nobody(dir);
            ASSERT_EQ(chmod((dir / "dic/jisyo.dic").c_str(), 0444), 0);
            std::string folder = folder_of_nobody(dir, "docs");
            r = run_as_nobody(dir, LEARN_TWICE, "memo.txt", folder);
        }
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == before);
        EXPECT_EQ(status_text(screen_at(shots, "learned")), READ_ONLY);
        EXPECT_EQ(status_text(screen_at(shots, "again")), "");
        EXPECT_EQ(utf8(read_file((mounted ? dir / "" : dir / "docs/") + "memo.txt")), LEARNED_TEXT);
    }
}

// A document the user may not write is refused as opening it for writing
// would be, whatever its folder allows; root keeps the power root has.
TEST(SaveRules, WriteProtectedDocumentIsRefused) {
    if (!is_root()) GTEST_SKIP() << "dropping to another user needs root";
    for (mode_t mode : {0444, 0400}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        install_copy(dir.path());
        hand_to_nobody(dir);
        std::string folder = folder_of_nobody(dir, "work");
        write_file(folder + "/memo.txt", OLD_TEXT);
        give(folder + "/memo.txt", nobody().uid, nobody().gid, mode);
        ProcessResult r = run_as_nobody(dir, EDIT_SAVE_QUIT, "memo.txt", folder);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(folder + "/memo.txt"), OLD_TEXT);
        EXPECT_EQ(stat_of(folder + "/memo.txt").st_mode & 07777, mode);
        EXPECT_TRUE(leftovers(folder).empty());
        EXPECT_EQ(status_text(screen_at(dir / "home/shot", "after-save")), "File Open Error !");
        expect_still_editing(dir / "home/shot");
    }
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", OLD_TEXT);
    ASSERT_EQ(chmod((dir / "memo.txt").c_str(), 0444), 0);
    ProcessResult r = run_installed_script(dir.path(), "F10 \"new \" F2 y F3", {"memo.txt"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(dir / "memo.txt"), NEW_TEXT);
    EXPECT_EQ(stat_of(dir / "memo.txt").st_mode & 07777, 0444u);
}

// A document that cannot be read is refused, never opened as what was read
// of it: an error on the first read would otherwise look like an empty file,
// and a save would write the empty document over it. A file that is empty
// opens empty, even where a read of it fails.
TEST(SaveRules, ADocumentThatCannotBeReadIsRefused) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* fault;
        std::string file;
        const char* output;
    } cases[] = {
        {"inject=pread64:error=EIO:when=1+", OLD_TEXT, "File Read Error !\n"},
        {"inject=pread64:error=EIO:when=1", OLD_TEXT, "File Read Error !\n"},
        {"inject=pread64:error=EIO:when=1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.file.empty() ? ", an empty file" : ""));
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", c.file);
        ProcessResult r = run_traced(dir, {c.fault}, "F10 \"new \" F2 y F3", "memo.txt", "",
                                     {"-o", "/dev/null", "-P", "memo.txt"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(read_file(dir / "memo.txt"), c.file.empty() ? "new " : c.file);
    }
}

// Names that are no document end the start at once, before the terminal or
// window is taken: nothing that could block is opened, and the editor's own
// files, by any path, are never loaded as a document (nor cut by a save).
TEST(SaveRules, NamesThatAreNoDocumentAreRefusedAtOnce) {
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "SOCK").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(link((dir / "dic/jisyo.dic").c_str(), (dir / "OTHER.DIC").c_str()), 0);
    ASSERT_EQ(symlink("font", (dir / "fonts").c_str()), 0);
    std::string font = "font/font." + std::to_string(is_14_dot() ? 14 : 16);
    std::string dic_before = read_file(dir / "dic/jisyo.dic");
    for (std::string name :
         {std::string("PIPE"), std::string("SOCK"), std::string("/dev/null"), std::string("/dev/zero"),
          std::string("a:\\dic\\jisyo.dic"), std::string("dic/jisyo.idx"), "fonts/" + font.substr(5),
          std::string("OTHER.DIC")}) {
        SCOPED_TRACE(name);
        ProcessResult r =
            run_process("/usr/bin/timeout", {"10", copied_runner(dir), "--type", "F2 y F3", "--", name},
                        dir.path(), dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.output, "\nIllegal filename [" + name + "]\n\n");
    }
    close(sock);
    EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == dic_before);
}

// A file-size limit (ulimit -f) makes a write fail as a full disk does: a save
// past it keeps the old file and the edits, a learned line past it stays in
// memory, and the editor is not ended by the signal.
TEST(SaveRules, FileSizeLimitFailsTheWriteInsteadOfEndingTheEditor) {
    TempDir dir;
    install_copy(dir.path());
    std::string old_text = std::string(9000, 'o') + "\r\n";
    write_file(dir / "memo.txt", old_text);
    // The limit lies between the old text and the new; the screens, short
    // text files, fit below it.
    ProcessResult r = run_process("/usr/bin/prlimit",
                                  {"--fsize=10000", copied_runner(dir), "--type",
                                   "F10 \"" + std::string(1200, 'x') + "\" F2 y @after-save F3 @quit n",
                                   "--snapshot", dir / "shot", "--", "memo.txt"},
                                  dir.path(), dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(read_file(dir / "memo.txt") == old_text);
    EXPECT_TRUE(leftovers(dir.path()).empty());
    EXPECT_EQ(status_text(screen_at(dir / "shot", "after-save")), "File Write Error !");
    EXPECT_NE(status_row(screen_at(dir / "shot", "quit")).find("修正テキストを保存しますか"),
              std::string::npos);

    // Learning: the limit lies before the line of かんじ, the document is short.
    std::string dic = read_file(dir / "dic/jisyo.dic");
    size_t line = dic.find(sjis("かんじ "));
    ASSERT_NE(line, std::string::npos);
    ProcessResult learned = run_process("/usr/bin/prlimit",
                                        {"--fsize=" + std::to_string(line), copied_runner(dir), "--type",
                                         "\"kanji\" Space Space Enter F2 y F3", "--", "new.txt"},
                                        dir.path(), dir.path());
    EXPECT_EQ(learned.status, 0) << learned.errors;
    EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == dic);
    EXPECT_EQ(read_file(dir / "new.txt"), sjis("感じ"));
}

// A symbolic link stays a link: its missing target is created where the
// target's folder exists, else the save fails and editing goes on; a loop of
// links is no document.
TEST(SaveRules, DanglingLinksAndLoops) {
    TempDir dir;
    install_copy(dir.path());
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/x.txt", (dir / "D.TXT").c_str()), 0);
    ASSERT_EQ(symlink("nowhere/x.txt", (dir / "N.TXT").c_str()), 0);
    ASSERT_EQ(symlink("L2.TXT", (dir / "L1.TXT").c_str()), 0);
    ASSERT_EQ(symlink("L1.TXT", (dir / "L2.TXT").c_str()), 0);

    ProcessResult made = run_installed_script(dir.path(), "F10 \"hi\" F2 y F3", {"D.TXT"});
    EXPECT_EQ(made.status, 0) << made.errors;
    EXPECT_TRUE(S_ISLNK(stat_of(dir / "D.TXT").st_mode));
    EXPECT_EQ(read_file(dir / "sub/x.txt"), "hi");

    ProcessResult failed = run_installed_script(dir.path(), EDIT_SAVE_QUIT, {"N.TXT"}, dir / "shot");
    EXPECT_EQ(failed.status, 0) << failed.errors;
    EXPECT_TRUE(S_ISLNK(stat_of(dir / "N.TXT").st_mode));
    EXPECT_FALSE(file_exists_on_disk(dir / "nowhere"));
    EXPECT_EQ(status_text(screen_at(dir / "shot", "after-save")), "File Open Error !");

    ProcessResult loop = run_installed_script(dir.path(), "F10 \"hi\" F2 y F3", {"L1.TXT"});
    EXPECT_EQ(loop.status, 0);
    EXPECT_EQ(loop.output, "\nIllegal filename [L1.TXT]\n\n");
    EXPECT_TRUE(S_ISLNK(stat_of(dir / "L1.TXT").st_mode));
}

namespace {

constexpr char PROTECTED_SYMLINKS[] = "/proc/sys/fs/protected_symlinks";

// fs.protected_symlinks set for the test's lifetime and put back after; one
// such test at a time on the machine (every build runs it), under a lock.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(const std::string& value) {
        lock_ = open("/tmp/miv-protected-symlinks.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0) flock(lock_, LOCK_EX);
        old_ = read_file(PROTECTED_SYMLINKS);
        if (!old_.empty()) write_file(PROTECTED_SYMLINKS, value + "\n");
    }
    ~ProtectedSymlinks() {
        if (!old_.empty()) write_file(PROTECTED_SYMLINKS, old_);
        if (lock_ >= 0) close(lock_);
    }
    ProtectedSymlinks(const ProtectedSymlinks&) = delete;
    ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
    // What is in force now: set, or as it was where it cannot be set.
    bool on() const { return read_file(PROTECTED_SYMLINKS) == "1\n"; }

private:
    int lock_ = -1;
    std::string old_;
};

}  // namespace

// Links are followed as the kernel follows them: with protected_symlinks on,
// root does not follow a link that nobody planted in a sticky world-writable
// folder, to read and rewrite a file of root's, or to make one where it
// points; the editor refuses both as cat and echo > refuse them. Where the
// rule is off (and cannot be set), the editor follows them as cat does.
TEST(SaveRules, LinksAreFollowedAsTheKernelFollowsThem) {
    if (!is_root()) GTEST_SKIP() << "a link owned by another user can be made only by root";
    ProtectedSymlinks rule("1");
    TempDir dir;
    install_copy(dir.path());
    std::string shared = dir / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    write_file(dir / "secret.txt", OLD_TEXT);
    ASSERT_EQ(chmod((dir / "secret.txt").c_str(), 0600), 0);
    User user = nobody();
    for (const auto& [name, target] : {std::pair<std::string, std::string>{"memo.txt", dir / "secret.txt"},
                                       {"new.txt", dir / "planted.txt"}}) {
        ASSERT_EQ(symlink(target.c_str(), (shared + "/" + name).c_str()), 0);
        ASSERT_EQ(lchown((shared + "/" + name).c_str(), user.uid, user.gid), 0);
    }
    bool on = rule.on();
    int cat = 0, echo = 0;
    run_capture("cd " + dir.path() + " && cat shared/memo.txt >/dev/null 2>&1", &cat);
    run_capture("cd " + dir.path() + " && (echo x > shared/new.txt) 2>/dev/null && rm " + dir / "planted.txt",
                &echo);
    EXPECT_EQ(cat != 0, on);
    EXPECT_EQ(echo != 0, on);

    ProcessResult opened = run_installed_script(dir.path(), EDIT_SAVE_QUIT, {"shared/memo.txt"});
    ProcessResult created = run_installed_script(dir.path(), "F10 \"hi\" F2 y F3", {"shared/new.txt"});
    EXPECT_EQ(opened.status, 0) << opened.errors;
    EXPECT_EQ(created.status, 0) << created.errors;
    if (on) {
        EXPECT_EQ(opened.output, "\nIllegal filename [shared/memo.txt]\n\n");
        EXPECT_EQ(created.output, "\nIllegal filename [shared/new.txt]\n\n");
        EXPECT_EQ(read_file(dir / "secret.txt"), OLD_TEXT);
        EXPECT_FALSE(file_exists_on_disk(dir / "planted.txt"));
    } else {
        EXPECT_EQ(read_file(dir / "secret.txt"), NEW_TEXT);
        EXPECT_EQ(read_file(dir / "planted.txt"), "hi");
    }
    EXPECT_TRUE(S_ISLNK(stat_of(shared + "/memo.txt").st_mode));
    EXPECT_TRUE(S_ISLNK(stat_of(shared + "/new.txt").st_mode));
}

namespace {

const std::string CHANGED_PROMPT = "ファイルが変更されています。上書きしますか？（y/n/Esc）";

}  // namespace

// A link may lead to a name as long as the folder takes (here 250 bytes);
// the files a save makes beside it get a shortened name, so that the save
// works by a rename as by a rewrite in place.
TEST(SaveRules, LinkToALongNameIsSaved) {
    const std::string name = std::string(246, 'n') + ".txt";
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "rewritten in place" : "replaced by a rename");
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / name, OLD_TEXT);
        ASSERT_EQ(symlink(name.c_str(), (dir / "LONG.TXT").c_str()), 0);
        if (in_place) {
            ASSERT_EQ(link((dir / name).c_str(), (dir / "other.txt").c_str()), 0);
        }
        ProcessResult r = run_installed_script(dir.path(), EDIT_SAVE_QUIT, {"LONG.TXT"}, dir / "shot");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(status_text(screen_at(dir / "shot", "after-save")), "");
        EXPECT_EQ(read_file(dir / name), NEW_TEXT);
        EXPECT_TRUE(S_ISLNK(stat_of(dir / "LONG.TXT").st_mode));
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

// A save in place (the file has a second hard link) whose copy of the old
// bytes cannot be removed afterwards is still a good save, and the status
// row says that the copy is left.
TEST(SaveRules, AnOldCopyThatCannotBeRemovedIsSaid) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", OLD_TEXT);
    ASSERT_EQ(link((dir / "memo.txt").c_str(), (dir / "other.txt").c_str()), 0);
    ProcessResult r = run_traced(dir, {"inject=unlinkat:error=EACCES"}, "F10 \"new \" F2 y @after-save F3",
                                 "memo.txt", dir / "shot");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(dir / "other.txt"), NEW_TEXT);
    std::vector<std::string> left = leftovers(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("memo.txt.miv-old-", 0), 0u) << left[0];
    EXPECT_EQ(read_file(dir / left[0]), OLD_TEXT);
    EXPECT_EQ(status_text(screen_at(dir / "shot", "after-save")),
              "【古い写し *.miv-old-* を削除できませんでした】");
}

// A file changed or replaced on disk since it was opened is written over only
// when the user answers y to a prompt like the other two; n and Esc go back
// to editing. A link put in its place is replaced, never followed.
TEST(SaveRules, ChangedOnDiskAsksFirst) {
    const std::string other = "other program\r\n";
    struct Case {
        const char* name;
        bool existed;  // the document was there at the start
        void (*change)(const TempDir& dir, const std::string& other);
    } changes[] = {
        {"rewritten in place", true,
         [](const TempDir& dir, const std::string& text) { write_file(dir / "memo.txt", text); }},
        {"replaced by a rename", true,
         [](const TempDir& dir, const std::string& text) {
             write_file(dir / "next.txt", text);
             rename((dir / "next.txt").c_str(), (dir / "memo.txt").c_str());
         }},
        {"replaced by a link to another file", true,
         [](const TempDir& dir, const std::string&) {
             unlink((dir / "memo.txt").c_str());
             (void)!symlink("victim.txt", (dir / "memo.txt").c_str());
         }},
        {"a new document's name taken", false,
         [](const TempDir& dir, const std::string& text) { write_file(dir / "memo.txt", text); }},
    };
    for (const Case& c : changes) {
        for (const char* answer : {"y", "n", "Esc"}) {
            SCOPED_TRACE(std::string(c.name) + ", answered " + answer);
            TempDir dir;
            install_copy(dir.path());
            write_file(dir / "victim.txt", "victim\r\n");
            if (c.existed) write_file(dir / "memo.txt", OLD_TEXT);
            std::string keys =
                std::string("F10 \"new \" !changed F2 y @asked ") + answer + " @after F3 @quit n";
            ProcessResult r = run_with_pauses(
                [&] { return run_installed_script(dir.path(), keys, {"memo.txt"}, dir / "shot"); },
                dir / "shot", {{"changed", [&] { c.change(dir, other); }}});
            EXPECT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(status_text(screen_at(dir / "shot", "asked")), CHANGED_PROMPT);
            EXPECT_EQ(read_file(dir / "victim.txt"), "victim\r\n");
            std::string ours = c.existed ? NEW_TEXT : "new ";
            if (std::string(answer) == "y") {
                EXPECT_TRUE(S_ISREG(stat_of(dir / "memo.txt").st_mode));
                EXPECT_EQ(read_file(dir / "memo.txt"), ours);
            } else {
                EXPECT_EQ(read_file(dir / "memo.txt"),
                          std::string(c.change == changes[2].change ? "victim\r\n" : other));
                EXPECT_EQ(status_text(screen_at(dir / "shot", "after")), "");
                EXPECT_NE(status_row(screen_at(dir / "shot", "quit")).find("修正テキストを保存しますか"),
                          std::string::npos);
            }
        }
    }
}

namespace {

// The lines of an strace log that look at memo.txt by its name in the held
// folder (newfstatat(FD, "memo.txt", ...)), and the place of the last of
// them among all its newfstatat lines, counted from 1.
std::pair<int, int> looks_at_memo(const std::string& log) {
    int looks = 0, calls = 0, last = 0;
    size_t at = 0;
    for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = log.substr(at, end - at);
        size_t call = line.find("newfstatat(");
        if (call == std::string::npos) continue;
        ++calls;
        size_t comma = line.find(", \"memo.txt\"", call);
        if (comma != std::string::npos && comma > call + 11 &&
            line.compare(call + 11, 10, "AT_FDCWD, ") != 0) {
            ++looks;
            last = calls;
        }
    }
    return {looks, last};
}

}  // namespace

// The file is looked at when the save begins and again where it is written;
// a file put at the name in between (here a second name of another file,
// which a save rewrites in place) is not written: the question is asked.
// The second look is held back under strace while the name is swapped.
TEST(SaveRules, FileSwappedDuringTheSaveIsNotWritten) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    const std::vector<std::string> traced = {"trace=newfstatat"};
    const std::string keys = "F10 \"new \" F2 y @asked n @after F3 @quit n";
    // A first run, nothing swapped, counts the looks up to the save's own.
    write_file(dir / "memo.txt", OLD_TEXT);
    ASSERT_EQ(run_traced(dir, traced, keys, "memo.txt", "", {"-P", "memo.txt", "-o", dir / "counted"}).status,
              0);
    auto [looks, write_look] = looks_at_memo(read_file(dir / "counted"));
    ASSERT_GE(looks, 2);

    write_file(dir / "memo.txt", OLD_TEXT);
    write_file(dir / "victim.txt", "victim\r\n");
    std::string log = dir / "log";
    std::thread swapper([&] {
        for (int waited = 0; waited < 20000 && looks_at_memo(read_file(log)).first < looks - 1; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        link((dir / "victim.txt").c_str(), (dir / "swapped").c_str());
        rename((dir / "swapped").c_str(), (dir / "memo.txt").c_str());
    });
    ProcessResult r = run_traced(
        dir, {"trace=newfstatat", "inject=newfstatat:delay_enter=3000000:when=" + std::to_string(write_look)},
        keys, "memo.txt", dir / "shot", {"-P", "memo.txt", "-o", log});
    swapper.join();
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(dir / "victim.txt"), "victim\r\n");
    EXPECT_EQ(status_text(screen_at(dir / "shot", "asked")), CHANGED_PROMPT);
    EXPECT_EQ(status_text(screen_at(dir / "shot", "after")), "");
}

// A dictionary rewritten or replaced by another program while the editor runs
// is left as that program wrote it; learning goes on in memory only.
TEST(SaveRules, DictionaryReplacedWhileRunningIsLeftAlone) {
    struct Case {
        const char* name;
        void (*change)(const TempDir& dir);
        bool written_back;
    } cases[] = {
        {"unchanged", [](const TempDir&) {}, true},
        {"rewritten in place, shifted by a byte",
         [](const TempDir& dir) {
             std::string dic = read_file(dir / "dic/jisyo.dic");
             write_file(dir / "dic/jisyo.dic", ";" + dic.substr(0, dic.size() - 1));
         },
         false},
        {"replaced by a rename",
         [](const TempDir& dir) {
             write_file(dir / "dic/next.dic", read_file(dir / "dic/jisyo.dic"));
             rename((dir / "dic/next.dic").c_str(), (dir / "dic/jisyo.dic").c_str());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        install_copy(dir.path());
        std::string before;
        // The first conversion reads the line of かんじ into memory; the
        // second, after the change, moves its second candidate to the front.
        const std::string keys = "\"kanji\" Space Enter !changed \"kanji\" Space Space Enter F2 y F3";
        ProcessResult r = run_with_pauses(
            [&] { return run_installed_script(dir.path(), keys, {"memo.txt"}, dir / "shot"); }, dir / "shot",
            {{"changed", [&] {
                  c.change(dir);
                  before = read_file(dir / "dic/jisyo.dic");
              }}});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(dir / "memo.txt"), sjis("漢字感じ"));
        std::string after = read_file(dir / "dic/jisyo.dic");
        EXPECT_EQ(after.size(), before.size());
        if (c.written_back) {
            EXPECT_NE(after, before);
            EXPECT_NE(after.find(sjis("かんじ /感じ/漢字/幹事/")), std::string::npos) << utf8(after);
        } else {
            EXPECT_TRUE(after == before);
        }
    }
}

// A rewrite in place after the range was read: the check before a learned
// line goes back reads the disk, not what was read into memory with the
// range. The range of か is longer than a read buffer, and its last line,
// かんじ, lies in the part read last; with learning off the first conversion
// writes nothing back, so nothing has been read since.
TEST(SaveRules, DictionaryRewrittenAfterItsRangeWasReadIsLeftAlone) {
    TempDir dir;
    install_copy(dir.path());
    std::vector<std::string> lines = fixture_dictionary_lines();
    for (int i = 0; i < 500; ++i) lines.push_back("かあ" + std::to_string(1000 + i) + " /亜/");
    write_fixture_dictionary(dir / "dic", lines);
    std::string before;
    const std::string keys = "F4 \"kanji\" Space Enter F4 !changed \"kanji\" Space Space Enter F2 y F3";
    ProcessResult r = run_with_pauses(
        [&] { return run_installed_script(dir.path(), keys, {"memo.txt"}, dir / "shot"); }, dir / "shot",
        {{"changed", [&] {
              std::string dic = read_file(dir / "dic/jisyo.dic");
              write_file(dir / "dic/jisyo.dic", ";" + dic.substr(0, dic.size() - 1));
              before = read_file(dir / "dic/jisyo.dic");
          }}});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("漢字感じ"));
    EXPECT_TRUE(read_file(dir / "dic/jisyo.dic") == before);
}

// Where a rename would change the file's identity, the file is rewritten in
// place: another user's group-writable file keeps its owner and group, a
// second hard link sees the new text; extended attributes and ACLs stay.
TEST(SaveRules, SaveKeepsTheFilesIdentity) {
    if (!is_root()) GTEST_SKIP() << "dropping to another user needs root";
    {
        SCOPED_TRACE("another user's group-writable file");
        TempDir dir;
        install_copy(dir.path());
        hand_to_nobody(dir);
        std::string folder = folder_of_nobody(dir, "work");
        write_file(folder + "/memo.txt", OLD_TEXT);
        give(folder + "/memo.txt", 0, nobody().gid, 0664);
        ino_t inode = stat_of(folder + "/memo.txt").st_ino;
        ProcessResult r = run_as_nobody(dir, EDIT_SAVE_QUIT, "memo.txt", folder);
        EXPECT_EQ(r.status, 0) << r.errors;
        struct stat st = stat_of(folder + "/memo.txt");
        EXPECT_EQ(read_file(folder + "/memo.txt"), NEW_TEXT);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, nobody().gid);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_TRUE(leftovers(folder).empty());
    }
    {
        // The user sees the attribute root set but may not set it on a new
        // file: the file is rewritten in place and keeps it.
        SCOPED_TRACE("an attribute the user cannot copy");
        TempDir dir;
        install_copy(dir.path());
        hand_to_nobody(dir);
        std::string folder = folder_of_nobody(dir, "work");
        write_file(folder + "/memo.txt", OLD_TEXT);
        give(folder + "/memo.txt", nobody().uid, nobody().gid, 0644);
        std::string memo = "'" + folder + "/memo.txt'";
        ASSERT_EQ(std::system(("setfattr -n security.miv -v kept " + memo).c_str()), 0);
        ProcessResult r = run_as_nobody(dir, EDIT_SAVE_QUIT, "memo.txt", folder);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(folder + "/memo.txt"), NEW_TEXT);
        ASSERT_EQ(
            std::system(
                ("getfattr -n security.miv --only-values " + memo + " >'" + dir / "attr" + "'").c_str()),
            0);
        EXPECT_EQ(read_file(dir / "attr"), "kept");
        EXPECT_TRUE(leftovers(folder).empty());
    }
    {
        SCOPED_TRACE("a second hard link");
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", OLD_TEXT);
        ASSERT_EQ(link((dir / "memo.txt").c_str(), (dir / "other.txt").c_str()), 0);
        ProcessResult r = run_installed_script(dir.path(), "F10 \"new \" F2 y F3", {"memo.txt"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(dir / "memo.txt"), NEW_TEXT);
        EXPECT_EQ(read_file(dir / "other.txt"), NEW_TEXT);
        EXPECT_EQ(stat_of(dir / "memo.txt").st_nlink, 2u);
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
    {
        SCOPED_TRACE("extended attributes and an ACL");
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", OLD_TEXT);
        std::string memo = "'" + dir / "memo.txt" + "'";
        ASSERT_EQ(std::system(("setfattr -n user.note -v kept " + memo).c_str()), 0);
        ASSERT_EQ(std::system(("setfacl -m u:nobody:rw " + memo).c_str()), 0);
        ProcessResult r = run_installed_script(dir.path(), "F10 \"new \" F2 y F3", {"memo.txt"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(dir / "memo.txt"), NEW_TEXT);
        ASSERT_EQ(
            std::system(("getfattr -n user.note --only-values " + memo + " >'" + dir / "attr" + "'").c_str()),
            0);
        EXPECT_EQ(read_file(dir / "attr"), "kept");
        ASSERT_EQ(std::system(("getfacl -cp " + memo + " >'" + dir / "acl" + "' 2>/dev/null").c_str()), 0);
        EXPECT_NE(read_file(dir / "acl").find("user:nobody:rw-"), std::string::npos)
            << read_file(dir / "acl");
    }
    {
        // A new file in the folder is given the folder's default ACL; the
        // saved file must not gain entries the document did not have.
        SCOPED_TRACE("a folder's default ACL that the document does not carry");
        TempDir dir;
        install_copy(dir.path());
        std::string folder = dir / "work";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rw '" + folder + "'").c_str()), 0);
        write_file(folder + "/memo.txt", OLD_TEXT);
        std::string memo = "'" + folder + "/memo.txt'";
        ASSERT_EQ(std::system(("setfacl -b " + memo).c_str()), 0);
        ASSERT_EQ(chmod((folder + "/memo.txt").c_str(), 0640), 0);
        ProcessResult r = run_installed_script(dir.path(), "F10 \"new \" F2 y F3", {"work/memo.txt"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(folder + "/memo.txt"), NEW_TEXT);
        ASSERT_EQ(std::system(("getfacl -cp " + memo + " >'" + dir / "acl" + "' 2>/dev/null").c_str()), 0);
        EXPECT_EQ(read_file(dir / "acl"), "user::rw-\ngroup::r--\nother::---\n\n");
        EXPECT_EQ(stat_of(folder + "/memo.txt").st_mode & 07777, 0640u);
    }
}

// Where the rename is refused the file itself is written: in a sticky folder
// (another user's file that the user may write), and for a bind-mounted file.
// A handle on the folder taken at the start still finds it after it was
// renamed; a folder that is gone fails the save, and editing goes on.
TEST(SaveRules, SavesWhereNoRenameWorks) {
    if (!is_root()) GTEST_SKIP() << "another user and bind mounts need root";
    {
        SCOPED_TRACE("a sticky folder");
        TempDir dir;
        install_copy(dir.path());
        hand_to_nobody(dir);
        std::string folder = dir / "shared";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
        write_file(folder + "/memo.txt", OLD_TEXT);
        give(folder + "/memo.txt", 0, 0, 0666);
        ProcessResult r = run_as_nobody(dir, EDIT_SAVE_QUIT, "memo.txt", folder);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(folder + "/memo.txt"), NEW_TEXT);
        EXPECT_EQ(stat_of(folder + "/memo.txt").st_uid, 0u);
        EXPECT_TRUE(leftovers(folder).empty());
    }
    {
        SCOPED_TRACE("a bind-mounted file");
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "real.txt", OLD_TEXT);
        write_file(dir / "memo.txt", "under the mount");
        Mount bind(dir / "real.txt", dir / "memo.txt", nullptr, MS_BIND, nullptr);
        ASSERT_TRUE(bind.mounted());
        ProcessResult r = run_installed_script(dir.path(), "F10 \"new \" F2 y F3", {"memo.txt"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(dir / "memo.txt"), NEW_TEXT);
        EXPECT_EQ(read_file(dir / "real.txt"), NEW_TEXT);
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the working folder removed" : "the working folder renamed");
        TempDir dir;
        install_copy(dir.path());
        std::string work = dir / "work", moved = dir / "moved";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        write_file(work + "/memo.txt", OLD_TEXT);
        ProcessResult r = run_with_pauses(
            [&] {
                return run_process(copied_runner(dir),
                                   {"--type", "F10 \"new \" !moved F2 y @after-save F3 @quit n", "--snapshot",
                                    dir / "shot", "--", "memo.txt"},
                                   work, dir.path());
            },
            dir / "shot", {{"moved", [&] {
                                if (gone) {
                                    unlink((work + "/memo.txt").c_str());
                                    rmdir(work.c_str());
                                } else {
                                    rename(work.c_str(), moved.c_str());
                                }
                            }}});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_FALSE(file_exists_on_disk(work));
        if (gone) {
            EXPECT_EQ(status_text(screen_at(dir / "shot", "after-save")), "File Open Error !");
            expect_still_editing(dir / "shot");
        } else {
            EXPECT_EQ(read_file(moved + "/memo.txt"), NEW_TEXT);
            EXPECT_TRUE(leftovers(moved).empty());
        }
    }
}

// The rewrite in place killed at each of its steps, or failing at its
// writes: afterwards the document holds exactly the old or the new bytes, or
// the copy of the old bytes beside it does. A second hard link makes the
// save rewrite in place; the new text is shorter, so a stale tail would show.
TEST(SaveRules, InPlaceWriteSurvivesAKillAtEveryStep) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    const std::string new_text = "second line\r\n";
    // Its system calls in order: the copy written (pwrite64 1), synced with
    // its folder (fsync 1, 2); the document written (pwrite64 2), synced
    // (fsync 3), cut (ftruncate) and synced (fsync 4); the copy removed
    // (unlinkat) with its folder synced (fsync 5).
    for (const char* step :
         {"pwrite64:when=1", "fsync:when=1", "fsync:when=2", "pwrite64:when=2", "fsync:when=3",
          "ftruncate:when=1", "fsync:when=4", "unlinkat:when=1", "fsync:when=5"}) {
        SCOPED_TRACE(step);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", OLD_TEXT);
        ASSERT_EQ(link((dir / "memo.txt").c_str(), (dir / "other.txt").c_str()), 0);
        std::string fault = "inject=" + std::string(step).substr(0, std::string(step).find(':')) +
                            ":signal=KILL" + std::string(step).substr(std::string(step).find(':'));
        ProcessResult r = run_traced(dir, {fault}, "Ctrl+D F2 y F3", "memo.txt");
        EXPECT_EQ(r.status, 128 + 9) << r.errors;
        std::string document = read_file(dir / "memo.txt");
        EXPECT_EQ(read_file(dir / "other.txt"), document);
        std::vector<std::string> copies = leftovers(dir.path());
        EXPECT_LE(copies.size(), 1u);
        bool copy_is_old = copies.size() == 1 && read_file(dir / copies[0]) == OLD_TEXT;
        EXPECT_TRUE(document == OLD_TEXT || document == new_text || copy_is_old) << document;
    }
    for (const char* fault : {"inject=pwrite64:error=ENOSPC:when=2", "inject=ftruncate:error=EIO:when=1"}) {
        SCOPED_TRACE(fault);
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", OLD_TEXT);
        ASSERT_EQ(link((dir / "memo.txt").c_str(), (dir / "other.txt").c_str()), 0);
        ProcessResult r = run_traced(dir, {fault}, EDIT_SAVE_QUIT, "memo.txt", dir / "shot");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(dir / "memo.txt"), OLD_TEXT);
        EXPECT_TRUE(leftovers(dir.path()).empty());
        EXPECT_EQ(status_text(screen_at(dir / "shot", "after-save")), "File Write Error !");
        expect_still_editing(dir);
    }
}

// A document longer than the 16000 bytes held says so when it is opened,
// and every save puts the rest of the file back behind the text, by a rename
// as by a rewrite in place.
TEST(SaveRules, LongDocumentKeepsItsTail) {
    std::string original;
    for (int i = 0; original.size() < 20000; ++i) original += "line " + std::to_string(i) + "\r\n";
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "rewritten in place" : "replaced by a rename");
        TempDir dir;
        install_copy(dir.path());
        write_file(dir / "memo.txt", original);
        if (in_place) {
            ASSERT_EQ(link((dir / "memo.txt").c_str(), (dir / "other.txt").c_str()), 0);
        }
        // Two saves, each after cutting the first line.
        ProcessResult r = run_installed_script(dir.path(), "@opened Ctrl+D F2 y @first Ctrl+D F2 y F3",
                                               {"memo.txt"}, dir / "shot");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(status_text(screen_at(dir / "shot", "opened")),
                  "【memo.txt】先頭16000バイトを開きました（残りは保持）");
        size_t first_two = original.find("line 2\r\n");
        std::string saved = read_file(dir / "memo.txt");
        EXPECT_TRUE(saved == original.substr(first_two)) << saved.size();
        if (in_place) {
            EXPECT_TRUE(read_file(dir / "other.txt") == saved);
        }
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

namespace {

// A file longer than the text held: Shift-JIS lines, or UTF-8 ones that read
// as more bytes than are held (under 48003 bytes, so read at once).
std::string long_document(bool utf8) {
    std::string file;
    for (int i = 0; file.size() < (utf8 ? 20700 : 20000); ++i)
        file += (utf8 ? "行 " : "line ") + std::to_string(i) + "\r\n";
    return file;
}

const std::string WITHOUT_REST_PROMPT = "残りは保持できません。先頭だけ保存しますか？（y/n/Esc）";

}  // namespace

// The rest a save puts behind the text is the rest as the file was opened:
// another program that rewrites the file shorter through its second name
// meanwhile changes nothing of it. The save asks first, as the file changed.
TEST(SaveRules, LongDocumentsRestIsTheRestAsOpened) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Shift-JIS");
        TempDir dir;
        install_copy(dir.path());
        const std::string original = long_document(utf8);
        write_file(dir / "memo.txt", original);
        ASSERT_EQ(link((dir / "memo.txt").c_str(), (dir / "other.txt").c_str()), 0);
        ProcessResult r = run_with_pauses(
            [&] {
                return run_installed_script(dir.path(), "!rewritten F2 y @asked y F3", {"memo.txt"},
                                            dir / "shot");
            },
            dir / "shot",
            {{"rewritten", [&] { write_file(dir / "other.txt", original.substr(0, 16000 - 23)); }}});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(status_text(screen_at(dir / "shot", "asked")), CHANGED_PROMPT);
        EXPECT_TRUE(read_file(dir / "memo.txt") == original) << read_file(dir / "memo.txt").size();
        EXPECT_EQ(stat_of(dir / "memo.txt").st_ino, stat_of(dir / "other.txt").st_ino);
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

// Where the rest cannot be copied when the file is opened (here every copy
// fails under strace), the status row says so at once, and a save that
// would write the held text alone asks first: n leaves the file whole.
TEST(SaveRules, ARestThatCannotBeKeptIsToldAndAskedAbout) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    const std::string original = long_document(false);
    const std::vector<std::string> failing = {"trace=sendfile", "inject=sendfile:error=EIO"};
    write_file(dir / "memo.txt", original);
    ProcessResult kept =
        run_traced(dir, failing, "@opened F2 y @asked n @after F3", "memo.txt", dir / "shot");
    EXPECT_EQ(kept.status, 0) << kept.errors;
    EXPECT_EQ(status_text(screen_at(dir / "shot", "opened")),
              "【memo.txt】先頭16000バイトを開きました（残りは保持不可）");
    EXPECT_EQ(status_text(screen_at(dir / "shot", "asked")), WITHOUT_REST_PROMPT);
    EXPECT_EQ(status_text(screen_at(dir / "shot", "after")), "");
    EXPECT_TRUE(read_file(dir / "memo.txt") == original);

    ProcessResult cut =
        run_traced(dir, failing, "F2 y @asked y @saved F2 y @again F3", "memo.txt", dir / "shot");
    EXPECT_EQ(cut.status, 0) << cut.errors;
    EXPECT_EQ(status_text(screen_at(dir / "shot", "asked")), WITHOUT_REST_PROMPT);
    EXPECT_TRUE(read_file(dir / "memo.txt") == original.substr(0, 16000));
    // Once written so, the file has nothing more to lose.
    EXPECT_EQ(status_text(screen_at(dir / "shot", "again")), "");
}

// The rest comes from the very open the text was read through: a file
// replaced by a rename while the editor is still taking the rest (held back
// under strace as the rest is copied, just after the text was read) gives
// its rest no byte. The save asks, as the file changed, and writes the
// document exactly as it was opened.
TEST(SaveRules, LongDocumentsRestComesFromTheOpenTheTextWasReadThrough) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    install_copy(dir.path());
    const std::string original = long_document(true);
    write_file(dir / "memo.txt", original);
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (dir / "memo.txt").c_str(), IN_ACCESS), 0);
    std::thread replacer([&] {
        // The first read of the file is the text's; the copy of the rest
        // follows, held back for a second and a half.
        pollfd wait = {watch, POLLIN, 0};
        if (poll(&wait, 1, 20000) != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_file(dir / "next.txt", "replaced\r\n");
        rename((dir / "next.txt").c_str(), (dir / "memo.txt").c_str());
    });
    ProcessResult r = run_traced(dir, {"trace=sendfile", "inject=sendfile:delay_enter=1500000:when=1"},
                                 "F2 y @asked y F3", "memo.txt", dir / "shot");
    replacer.join();
    close(watch);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(status_text(screen_at(dir / "shot", "asked")), CHANGED_PROMPT);
    EXPECT_TRUE(read_file(dir / "memo.txt") == original) << read_file(dir / "memo.txt").size();
}
