// The headless front end: keys come from a script, the screen is only video
// memory, and snapshots of it are written as images, raw memory and text.
// With platform.h (its screen reader and its section for running the editor
// in-process) this is all that tests and tools use of the platform.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct ScriptItem {
    enum Kind { key_press, snapshot, pause, paste } kind;
    BiosKey key;       // for key (KEY_PASTE for a paste)
    std::string name;  // for snapshot and pause: the file name prefix; for paste: the UTF-8 text
};

// Parses a key script: whitespace-separated items, each Paste"TEXT" (a paste
// of the UTF-8 TEXT, in which \n, \r, \t, \" and \\ stand for themselves), a key name (a single
// character, Enter, Esc, Space, Tab, Backspace, F1..F10, Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Insert, Delete, Ctrl+X, Shift+Tab, Shift+F1,
// Alt+X, or a pair written as 0xSSAA), a "quoted string" typed character by
// character, "#" to the end of the line as a comment, @NAME to write a
// snapshot named NAME at that point, or !NAME to write it and then wait
// until a file PREFIX-NAME.go appears (so that a test can change files while
// the editor waits for its next key). False with a message on a bad item.
bool parse_key_script(const std::string& script, std::vector<ScriptItem>& items, std::string& error);
// The (scan, ascii) pair of one key name.
bool key_from_name(const std::string& name, BiosKey& key);

// Keys (and snapshot marks) that the keyboard hands out from now on.
void headless_set_script(const std::vector<ScriptItem>& items);
// Whether enter_graphics_mode finds a screen (true unless told otherwise).
void headless_set_screen_available(bool available);
// Where snapshots go: PREFIX-NAME.png, .pbm, .vram and .txt.
void headless_set_snapshot_prefix(const std::string& prefix);
// Writes the current screen as PREFIX.png, PREFIX.pbm, PREFIX.vram, PREFIX.txt.
void write_snapshot(const std::string& prefix);
// The screen's eight rows as UTF-8 text, one line each.
std::string screen_text();

// When set, end_process throws HeadlessExit instead of ending the process, so
// that a test can run the editor in-process. Keys running out throw too.
struct HeadlessExit {
    int status;  // the exit status, or KEYS_RAN_OUT
};
constexpr int KEYS_RAN_OUT = -1000;
void headless_catch_exit(bool catch_exit);

// Called each time a key is about to be handed out, that is when the editor
// has finished with the keys before it and waits again (for checks between
// keys); console is true for a prompt's answer or the key ending a message.
void headless_set_key_hook(void (*hook)(bool console));

// Where keys come from once the script is used up: a function that decides
// the next key (it may look at the screen first); false means no more keys.
void headless_set_key_source(bool (*next_key)(BiosKey& key));

// Starts the platform state afresh: screen, keys, snapshot settings.
void headless_reset();
