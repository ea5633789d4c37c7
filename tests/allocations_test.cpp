// The real program in a terminal allocates nothing after start-up: a run
// that repeats a kind of key twice as often allocates exactly as often.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/term/pty_support.h"
#include "test_support.h"

namespace {

constexpr const char* COUNTER = MIV_MALLOC_COUNTER;  // "" where the sanitizers own malloc

const std::string RIGHT = "\x1b[C", END = "\x1b[F", PAGE_DOWN = "\x1b[6~", PAGE_UP = "\x1b[5~";
const std::string F1 = "\x1bOP", F3 = "\x1bOR", F10 = "\x1b[21~";

struct KeyKind {
    const char* name;
    std::vector<std::string> before;  // keys to where the repeated ones act
    std::vector<std::string> keys;    // the keys repeated
};

// The allocations of a whole run in an 80x24 terminal: start-up, before,
// keys repeats times, and the end (F3 and a saving y); -1 when the program
// did not end by itself.
long run_allocations(const KeyKind& kind, int repeats) {
    TempDir dir;
    install_copy(dir.path());
    std::string work = dir / "work";
    mkdir(work.c_str(), 0755);
    // A paragraph of 240 letters the window wraps, then lines to page through.
    std::string document;
    for (int i = 0; i < 24; ++i) document += "abcdefghi ";
    document += "\r\n";
    for (int i = 0; i < 60; ++i) document += "line " + std::to_string(i) + "\r\n";
    write_file(work + "/memo.txt", document);
    std::string counts = dir / "allocations";

    TerminalChild child;
    child.argv = {dir / ("miv-" + variant()), "memo.txt"};
    child.cwd = work;
    child.home = work;
    child.lang = "C.UTF-8";
    child.env = {std::string("LD_PRELOAD=") + COUNTER, "MIV_ALLOCATIONS_FILE=" + counts};
    Pty pty;
    pty.spawn(child);
    // The start-up queries answered as by a VT220, which draws ambiguous
    // width narrow; keys only once the screen is up.
    if (!pty.wait_for("\x1b[c", 10000)) return -1;
    pty.send("\x1b[?62;1c");
    pty.drain(300);
    auto type = [&](const std::string& key) {
        pty.send(key);
        pty.drain(30);
    };
    for (const std::string& key : kind.before) type(key);
    for (int i = 0; i < repeats; ++i)
        for (const std::string& key : kind.keys) type(key);
    type(F3);
    type("y");
    int status = pty.wait_exit(10000);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::string count = read_file(counts);
    return count.empty() ? -1 : std::stol(count);
}

TEST(Allocations, NoneAfterStartUpForAnyKindOfKey) {
    if (*COUNTER == '\0') GTEST_SKIP() << "the sanitizers' malloc is not to be counted";
    // F10 turns kana input off; it starts on.
    const std::vector<KeyKind> kinds = {
        {"letters inside the wrapped paragraph", {F10, RIGHT, RIGHT, RIGHT}, {"x"}},
        {"kana composed, converted and taken", {}, {"k", "a", "n", "j", "i", " ", "\r"}},
        {"Enter", {F10, RIGHT}, {"\r"}},
        {"a letter and Enter", {F10}, {"x", "\r"}},
        {"Backspace", {F10, END}, {"\x7f"}},
        {"PgDn and PgUp", {}, {PAGE_DOWN, PAGE_UP}},
        {"Ctrl+E", {PAGE_DOWN, PAGE_DOWN}, {"\x05"}},
        {"F1 help and back", {}, {F1, RIGHT}},
    };
    constexpr int N = 6;
    for (const KeyKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        long once = run_allocations(kind, N);
        long twice = run_allocations(kind, 2 * N);
        ASSERT_GT(once, 0);
        EXPECT_EQ(twice, once) << "per repeat: " << static_cast<double>(twice - once) / N;
    }
}

}  // namespace
