// The emergency copy and the endings that make it, as the platform code
// shares them between the keyboard, the process and the front ends.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

// s with every control byte, C1 control and byte outside UTF-8 shown as "?",
// so that echoing it cannot send a sequence to the terminal.
std::string printable_text(const std::string& s);

// Writes one line to standard error naming the copy written, or saying that
// none could be written; nothing when no copy was tried. Async-signal-safe.
void report_emergency_copy();
// Takes up the document at path as its saves do (unless it is already) and
// gives its name in the directory held for it, and the host path naming it.
void document_place(const char* path, std::string& name, std::string& host);
// That directory, held from start-up (or from the first save of a new
// document whose directory was missing); -1 while none is open.
// Async-signal-safe.
int held_document_directory();
// Writes a long document's bytes beyond the held text (read from its file,
// which stays open for them) to out from offset at on; true when there are
// none or all were written. Async-signal-safe: pread and pwrite with a fixed
// buffer.
bool append_document_tail(int out, off_t at);
// Removes the new file of a save cut short by an ending, if there is one.
// Async-signal-safe: unlinkat on a name kept ready.
void remove_unfinished_save();
// Forgets the document and any copy written (for tests).
void reset_emergency_copy();
// Lets the next write_emergency_copy write the text afresh, as it stands
// then, though a copy was already written (the web page keeps one each time
// it is closed).
void forget_emergency_copy_written();

// 1 while the editor waits for a key: the text is whole then, so an ending
// signal makes the copy at once. A signal that comes while an edit is under
// way is kept in deferred_ending and acted on at the next wait.
extern volatile sig_atomic_t waiting_for_key;
extern volatile sig_atomic_t deferred_ending;
