/*
 * Runs miv_main on a second thread and turns its requests for keys into a strict exchange with the
 * caller: while one side works, the other waits. start_session resets the editor and returns at
 * its first request, press hands over one key and returns at the next request, and finish_session
 * refuses further keys and joins the thread. One mutex and one condition variable guard the flags
 * of the exchange. They exist once for the process, so sessions must follow one another.
 */
#include "tools/measure/session.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

std::atomic<bool> editor_busy{false};

namespace {

using Clock = std::chrono::steady_clock;

// Hand-over between the caller and the editor thread: the editor waits in
// next_key for a key, the caller waits in press for the editor to ask again.
std::mutex mutex;
std::condition_variable changed;
bool editor_waiting = false;  // the editor has asked for a key
// Cleared by the editor as it takes the key, which is how press knows the key has left next.
bool key_ready = false;       // the caller has put one in next
bool no_more_keys = false;
bool editor_ended = false;
int exit_status = 0;
BiosKey next;
std::thread editor;

Clock::time_point given_at;  // when the last key was handed to the editor
int64_t last_key_ns = 0;
int64_t startup_ns = 0;
bool first_request = true;

// Runs on the editor's thread as the headless key source; false means that no more keys come. The
// clock is read before locking, so waiting for the mutex is not charged to the editor.
bool next_key(BiosKey& key) {
    Clock::time_point asked = Clock::now();
    editor_busy = false;
    std::unique_lock<std::mutex> lock(mutex);
    if (first_request) {
        startup_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(asked - given_at).count();
        first_request = false;
    } else {
        last_key_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(asked - given_at).count();
    }
    editor_waiting = true;
    changed.notify_all();
    changed.wait(lock, [] { return key_ready || no_more_keys; });
    editor_waiting = false;
    // A key already handed over is still delivered when no_more_keys is set as well.
    if (!key_ready) return false;
    key_ready = false;
    key = next;
    lock.unlock();
    // The editor's time for this key starts here, past the hand-over.
    editor_busy = true;
    given_at = Clock::now();
    return true;
}

void run_editor(std::string document) {
    std::vector<std::string> args{"A:\\miv", document};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = 0;
    // An exit inside the editor arrives as an exception; if it left this thread's function, the
    // whole process would be terminated.
    try {
        status = miv_main(static_cast<int>(args.size()), argv.data());
    } catch (const HeadlessExit& exit) {
        status = exit.status;
    }
    editor_busy = false;
    std::lock_guard<std::mutex> lock(mutex);
    exit_status = status;
    editor_ended = true;
    // Wakes a caller that waits for a request that will never come.
    changed.notify_all();
}

}  // namespace

bool start_session(const std::string& dir, const std::string& document, std::string& error) {
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (editor.joinable()) finish_session();
    if (chdir(dir.c_str()) != 0) {
        error = "cannot enter " + dir;
        return false;
    }
    headless_reset();
    reset_editor();
    override_program_directory(dir);
    headless_set_key_source(next_key);
    headless_catch_exit(true);
    // No lock needed: no editor thread exists at this point.
    editor_waiting = key_ready = no_more_keys = editor_ended = false;
    first_request = true;
    editor_busy = true;
    given_at = Clock::now();
    editor = std::thread(run_editor, document);
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [] { return editor_waiting || editor_ended; });
    if (editor_ended) {
        lock.unlock();
        editor.join();
        headless_catch_exit(false);
        close_all_files();
        error = "the editor ended at start-up with status " + std::to_string(exit_status);
        return false;
    }
    return true;
}

int64_t startup_nanoseconds() { return startup_ns; }

int64_t press(BiosKey key) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [] { return editor_waiting || editor_ended; });
    if (editor_ended) return -1;
    next = key;
    key_ready = true;
    changed.notify_all();
    // editor_waiting is still true from the previous request until the editor wakes. Without the
    // test of key_ready, press would return at once, with the time of the key before and the old
    // screen.
    changed.wait(lock, [] { return (editor_waiting && !key_ready) || editor_ended; });
    return editor_ended ? -1 : last_key_ns;
}

void press_text(const std::string& ascii) {
    for (char c : ascii) press(key_for_char(c));
}

int finish_session() {
    if (!editor.joinable()) return exit_status;
    {
        std::lock_guard<std::mutex> lock(mutex);
        no_more_keys = true;
        changed.notify_all();
    }
    // The lock is released by now; held across the join, it would keep the editor from waking, and
    // neither side could go on.
    editor.join();
    headless_catch_exit(false);
    headless_set_key_source(nullptr);
    close_all_files();
    return exit_status;
}

bool session_running() { return editor.joinable() && !editor_ended; }

BiosKey key_for_char(char c) {
    uint8_t ch = static_cast<uint8_t>(c);
    return {scan_of_char(ch), ch};
}
