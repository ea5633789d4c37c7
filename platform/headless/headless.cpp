// Headless front end: the keyboard reads a script and the screen stays in
// video memory, where tests and snapshots look at it.
#include "platform/headless/headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/private/emergency.h"
#include "platform/private/front_end.h"
#include "platform/private/screen_state.h"

namespace {

std::deque<ScriptItem> pending;
bool screen_available = true;
bool catching = false;
std::string snapshot_prefix;
void (*key_hook)(bool console) = nullptr;
bool (*key_source)(BiosKey& key) = nullptr;

constexpr int PAUSE_LIMIT_MS = 60000;

// Waits until the file at path exists (at most a minute), then removes it.
void wait_for_file(const std::string& path) {
    for (int waited = 0; waited < PAUSE_LIMIT_MS && access(path.c_str(), F_OK) != 0; waited += 10)
        usleep(10000);
    unlink(path.c_str());
}

// Writes the snapshots whose marks come before the next key, and waits at
// the pauses among them.
void take_marked_snapshots() {
    while (!pending.empty() && pending.front().kind != ScriptItem::key_press &&
           pending.front().kind != ScriptItem::paste) {
        ScriptItem item = pending.front();
        pending.pop_front();
        std::string prefix = snapshot_prefix.empty() ? item.name : snapshot_prefix + "-" + item.name;
        write_snapshot(prefix);
        if (item.kind == ScriptItem::pause) wait_for_file(prefix + ".go");
    }
}

}  // namespace

void headless_set_script(const std::vector<ScriptItem>& items) { pending.assign(items.begin(), items.end()); }
void headless_set_screen_available(bool available) { screen_available = available; }
void headless_set_snapshot_prefix(const std::string& prefix) { snapshot_prefix = prefix; }
void headless_catch_exit(bool catch_exit) { catching = catch_exit; }
void headless_set_key_hook(void (*hook)(bool console)) { key_hook = hook; }
void headless_set_key_source(bool (*next_key)(BiosKey& key)) { key_source = next_key; }

void headless_reset() {
    pending.clear();
    screen_available = true;
    snapshot_prefix.clear();
    key_hook = nullptr;
    key_source = nullptr;
    reset_screen_state();
    reset_emergency_copy();
}

bool front_end_open() { return screen_available; }
void front_end_close() {}
void front_end_present() {}
void front_end_cells_moving(int, int, int, int) {}

BiosKey front_end_read_key() {
    if (key_hook != nullptr) key_hook(reading_console_key);
    take_marked_snapshots();
    BiosKey from_source;
    if (pending.empty() && key_source != nullptr && key_source(from_source)) return from_source;
    if (pending.empty()) {
        if (!snapshot_prefix.empty()) write_snapshot(snapshot_prefix + "-end");
        if (catching) throw HeadlessExit{KEYS_RAN_OUT};
        std::fflush(stdout);
        std::fprintf(stderr, "miv-script: the key script ran out\n");
        std::_Exit(3);
    }
    ScriptItem item = pending.front();
    pending.pop_front();
    if (item.kind == ScriptItem::paste) set_pasted_text(item.name.data(), item.name.size());
    return item.key;
}

void front_end_flush() {
    // A script holds only what the user typed on purpose, one key after the
    // other; nothing is waiting in a buffer when a prompt empties it.
}

void front_end_exit(int status) {
    take_marked_snapshots();
    if (catching) throw HeadlessExit{status};
    std::fflush(stdout);
    std::exit(status);
}
