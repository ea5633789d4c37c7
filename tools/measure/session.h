// The editor run in-process on a thread of its own with the headless front
// end, fed one key at a time by the caller, who looks at the screen between
// keys. Only one session can run at a time: the editor's state is global.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// True while the editor works (starting up, or handling a key) and false
// while it waits for the next key; an allocation counter reads it.
extern std::atomic<bool> editor_busy;

// Starts the editor in dir (whose font/ and dic/ hold its resources) on the
// document file name, and waits until it asks for its first key. False, with
// the reason, when it ended before that (a missing resource, a bad name).
bool start_session(const std::string& dir, const std::string& document, std::string& error);
// Nanoseconds from the start of miv_main to its first key request.
int64_t startup_nanoseconds();
// Hands one key to the editor and waits until it asks for the next one.
// Gives the nanoseconds the editor spent on it; -1 when it has ended.
int64_t press(BiosKey key);
// Presses each character of ascii as a key with its usual scan code.
void press_text(const std::string& ascii);
// Tells the editor that no more keys come and waits for it to end; gives
// its exit status (KEYS_RAN_OUT after an ordinary stop).
int finish_session();
bool session_running();

// The pair of the main-block key that types c (platform.h names the others).
BiosKey key_for_char(char c);
