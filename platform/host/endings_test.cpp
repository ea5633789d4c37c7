// When a signal from outside comes in the middle of an edit: the copy is made
// once the edit is done, at the next wait for a key, or at once when a
// second signal shows that the editor is stuck.
#include "platform/host/endings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "test_support.h"

namespace {

struct Held {
    uint8_t text[32] = "before\r\n";
    uint16_t length = 8;
    int16_t modified = 1;
};

// Runs body in a child with the ending handlers installed, a document
// prepared in dir and standard error in dir/errors.txt; the child's wait status.
int in_child(const std::string& dir, void (*body)(Held&)) {
    pid_t pid = fork();
    if (pid == 0) {
        int errors = open((dir + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, STDERR_FILENO);
        static Held held;
        install_ending_handlers();
        prepare_emergency_copy((dir + "/memo.txt").c_str(), held.text, &held.length, sizeof held.text,
                               &held.modified);
        body(held);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The edit under way: "before" is becoming "after!".
void finish_edit(Held& held) { std::memcpy(held.text, "after!\r\n", 8); }

TEST(Endings, ASignalDuringAnEditWaitsForTheNextKeyWait) {
    TempDir dir;
    int status = in_child(dir.path(), [](Held& held) {
        raise(SIGTERM);  // while the text is being changed
        finish_edit(held);
        bios_read_key();  // the next wait for a key ends the program
        _exit(1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(read_file(dir / "memo.txt.save"), "after!");
    EXPECT_EQ(read_file(dir / "errors.txt"), "Unsaved text written to [" + dir / "memo.txt.save" + "]\n");
}

TEST(Endings, ASecondSignalEndsAStuckEditorAtOnce) {
    TempDir dir;
    int status = in_child(dir.path(), [](Held&) {
        raise(SIGHUP);
        raise(SIGTERM);
        _exit(1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(read_file(dir / "memo.txt.save"), "before");
}

TEST(Endings, ACrashIsNeverHeldBack) {
    TempDir dir;
    int status = in_child(dir.path(), [](Held&) {
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        raise(SIGABRT);
        _exit(1);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_EQ(read_file(dir / "memo.txt.save"), "before");
}

// A lost terminal or display ends the editor as a hang-up does, with the
// same steps.
TEST(Endings, ALostScreenEndsAsAHangUpDoes) {
    for (bool lost_screen : {false, true}) {
        SCOPED_TRACE(lost_screen ? "screen lost" : "hang-up");
        TempDir dir;
        int status = in_child(
            dir.path(), lost_screen ? [](Held&) { end_after_lost_screen(); } : [](Held&) {
                raise(SIGHUP);
                bios_read_key();
            });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
        EXPECT_EQ(read_file(dir / "memo.txt.save"), "before");
        EXPECT_EQ(read_file(dir / "errors.txt"), "Unsaved text written to [" + dir / "memo.txt.save" + "]\n");
    }
}

}  // namespace
