// Shared parts of the fuzz targets: turning fuzz bytes into a document and
// keys, a scratch directory with a small font and dictionary, and the checks
// that must hold between any two keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

void start_key_count();

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) { start_key_count(); }
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string bytes(size_t n);
    // A document: its first byte picks a new (absent) file, an empty file or
    // a length of up to 16100 bytes taken from the input.
    std::string take_document();
    bool took_new_document() const { return new_document_; }
    // The rest of the input as keys: printable characters, the editor's named
    // keys, and raw bytes as host characters.
    std::vector<ScriptItem> take_keys();
    // Keys for the composer: mostly romaji letters and the composition keys.
    std::vector<ScriptItem> take_composer_keys();

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool new_document_ = false;
};

// A directory (made once) holding font/font.14, font/font.16 and, refreshed
// at each call, the small dictionary in dic/.
const std::string& fuzz_directory();
void write_document(const std::string& path, const std::string& bytes, bool absent);

// The editor runs in the fixture folder; libFuzzer reads its corpus by
// relative paths, so every run goes back to where the fuzzer started.
class KeepWorkingDirectory {
public:
    KeepWorkingDirectory();
    ~KeepWorkingDirectory();
    KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
    KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

private:
    int directory_;
};

// Starts counting the checks of one run afresh (a failure names the key).
void start_key_count();
// Traps when the text buffer, line table or cursor break their rules.
void check_text_invariants();
// Traps when the text rows differ from what redraw_rows(REDRAW_ALL) draws.
void check_screen_matches_full_redraw();
// Both checks, as a key hook: the screen only between the key loop's keys
// (a prompt or the help screen covers the text rows).
void check_between_keys(bool console);
