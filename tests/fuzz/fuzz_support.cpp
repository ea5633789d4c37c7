/*
 * Turns fuzz bytes into documents and key scripts, prepares the directory the runs work in, and
 * checks the editor's state between keys. The takers of FuzzInput read on from one shared
 * position, so the order of the calls decides which bytes become document and which become keys.
 * The checks read the editor's globals, count the keys as they go, and abort at the first broken
 * rule, which the fuzzer records as a crash.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "platform/platform.h"
#include "test_support.h"
#include "text/text.h"

namespace {

// The position is the encoding: byte 0x5F is Enter and 0x84 is Ctrl+Y. Inserting or reordering
// names changes what stored inputs mean.
constexpr const char* NAMED[] = {
    "Enter",  "Esc",    "Space",  "Tab",    "Backspace", "Shift+Tab", "F1",     "F2",     "F3",     "F4",
    "F5",     "F7",     "F8",     "F9",     "F10",       "Home",      "Up",     "PgUp",   "Left",   "Right",
    "End",    "Down",   "PgDn",   "Insert", "Delete",    "Ctrl+C",    "Ctrl+D", "Ctrl+V", "Ctrl+I", "Ctrl+E",
    "Ctrl+T", "Ctrl+H", "Ctrl+M", "Ctrl+A", "Ctrl+F",    "Ctrl+G",    "Ctrl+Z", "Ctrl+Y",
};
// The bytes from 0x5F name a key of the list above.
constexpr uint8_t FIRST_CODE_BYTE = 0x5F + std::size(NAMED);

ScriptItem named(const char* name) {
    BiosKey key{0, 0};
    key_from_name(name, key);
    return {ScriptItem::key_press, key, ""};
}

int keys_handed_out = 0;  // keys the editor had before this check

// Every key is followed by a full redraw to compare with; past this many
// keys a run takes seconds and finds nothing new.
constexpr size_t MAX_KEYS = 300;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken after key %d: %s\n", keys_handed_out, what);
    std::abort();
}

}  // namespace

std::string FuzzInput::bytes(size_t n) {
    // The inner min keeps the subtraction from wrapping if pos_ is past the end; a request for too
    // much gets what is left.
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
}

std::string FuzzInput::take_document() {
    uint8_t kind = byte();
    new_document_ = kind == 0;
    if (kind <= 1) return std::string();
    // Gives 0 to 16100, so some documents exceed the 16000 bytes the editor holds.
    size_t length = (static_cast<size_t>(byte()) << 8 | byte()) % 16101;
    return bytes(length);
}

std::vector<ScriptItem> FuzzInput::take_keys() {
    std::vector<ScriptItem> keys;
    while (!empty() && keys.size() < MAX_KEYS) {
        uint8_t b = byte();
        if (b < 0x5F) {
            keys.push_back(named(std::string(1, static_cast<char>(0x20 + b)).c_str()));
        } else if (b < FIRST_CODE_BYTE) {
            keys.push_back(named(NAMED[b - 0x5F]));
        } else if (b == 0xFF) {
            // Braces evaluate left to right, so the first byte read fills the first field.
            BiosKey key{byte(), byte()};
            keys.push_back({ScriptItem::key_press, key, ""});
        } else {
            keys.push_back({ScriptItem::key_press, BiosKey{0, b}, ""});
        }
    }
    return keys;
}

std::vector<ScriptItem> FuzzInput::take_composer_keys() {
    static const char* letters = "aiueokstnhmyrwgzdbpfjlcvxqAKN-.,1[/";
    static const char* keys_of_composition[] = {"Space", "Enter", "Esc", "Backspace", "Tab",   "F7",
                                                "F8",    "F9",    "Up",  "Left",      "Right", "Down"};
    std::vector<ScriptItem> keys;
    while (!empty() && keys.size() < MAX_KEYS) {
        uint8_t b = byte();
        // Three quarters of the byte values type a letter, the rest press a composition key: 0x24
        // is 36 % 35 = 1, an i, and 0xC0 is 192 % 12 = 0, Space.
        if (b < 0xC0)
            keys.push_back(named(std::string(1, letters[b % std::strlen(letters)]).c_str()));
        else
            keys.push_back(named(keys_of_composition[b % std::size(keys_of_composition)]));
    }
    // Leave every composition and quit without saving.
    for (const char* k : {"Esc", "Esc", "F3", "n"}) keys.push_back(named(k));
    // The closing keys come on top of MAX_KEYS, so even a cut-off script ends with them.
    return keys;
}

const std::string& fuzz_directory() {
    static std::string dir = [] {
        // Static because the directory must outlive this lambda, which runs once per process.
        static TempDir keep;  // removed when the fuzzer ends normally
        std::string d = keep.path();
        mkdir((d + "/font").c_str(), 0755);
        write_fixture_font(d + "/font/font.16", 16);
        write_fixture_font(d + "/font/font.14", 14);
        return d;
    }();
    static std::string dic;
    static std::string idx;
    if (dic.empty()) {
        write_fixture_dictionary(dir + "/dic", fixture_dictionary_lines());
        dic = read_file(dir + "/dic/jisyo.dic");
        idx = read_file(dir + "/dic/jisyo.idx");
    } else {
        // Learning may have reordered a line; every run starts from the same file.
        write_file(dir + "/dic/jisyo.dic", dic);
    }
    return dir;
}

// Holds the directory by descriptor, so the way back needs no path. The fuzz targets declare this
// object first, so it is destroyed last, after the run.
KeepWorkingDirectory::KeepWorkingDirectory() : directory_(open(".", O_RDONLY | O_DIRECTORY)) {}

KeepWorkingDirectory::~KeepWorkingDirectory() {
    if (directory_ < 0) return;
    if (fchdir(directory_) != 0) fail("cannot go back to the working directory");
    close(directory_);
}

void write_document(const std::string& path, const std::string& bytes, bool absent) {
    // Removes what an earlier run saved, which would otherwise be opened as the document when
    // absent is set.
    unlink(path.c_str());
    if (!absent) write_file(path, bytes);
}

// The counter outlives a run in the same process; without the reset, fail would report a key
// number that includes earlier runs.
void start_key_count() { keys_handed_out = 0; }

void check_text_invariants() {
    ++keys_handed_out;
    const uint8_t* t = text_buffer.text;
    uint16_t n = text_buffer.text_length;
    if (t == nullptr) return;  // not started yet
    if (n < 2 || n > MAX_TEXT_BYTES + 2) fail("text_length out of range");
    if (t[n - 2] != CR || t[n - 1] != LF) fail("terminating CR LF missing");
    if (line_table.line_count < 1 || line_table.line_count > LAST_LINE_INDEX + 1) fail("line_count");
    if (line_table.line_start[0] != 0) fail("line_start[0]");
    if (cursor.top_line < 0 || cursor.cursor_line < cursor.top_line ||
        cursor.cursor_line >= cursor.top_line + screen.text_rows)
        fail("cursor not on screen");
    if (cursor.cursor_line >= line_table.line_count) fail("cursor below the last line");
    if (cursor.cursor_offset > n - 2) fail("cursor beyond the terminating CR LF");
    // Walks whole characters from the start of the line. With a lead byte at 0 and the cursor at
    // 1, p goes from 0 to 2 and misses it. A cursor before its line's start fails here too.
    uint16_t p = line_table.line_start[cursor.cursor_line];
    while (p < cursor.cursor_offset) p = static_cast<uint16_t>(p + (is_sjis_lead(t[p]) ? 2 : 1));
    // The terminating CR is a place of its own: behind a lone lead byte at the
    // end of the content, which the layout pairs with that CR.
    if (p != cursor.cursor_offset && cursor.cursor_offset != n - 2) fail("cursor inside a character");
    int first = cursor.top_line > 0 ? cursor.top_line - 1 : 0;
    int last = std::min<int>(line_table.layout_valid_to, cursor.top_line + screen.text_rows + 1);
    for (int i = first; i <= last && i < line_table.line_count; ++i) {
        LineLayout l = layout_line(line_table.line_start[i]);
        bool is_last = l.next_start >= n;
        // The last line is stored with one place more than its layout counts: 5 characters are
        // kept as 6.
        if (line_table.line_chars[i] != (is_last ? l.char_count + 1 : l.char_count)) fail("line_chars stale");
        // If the table stops before the text does, its final entry has no checked successor; the
        // line that ends the text must have one.
        if (i < LAST_LINE_INDEX && (i < line_table.line_count - 1 || is_last) &&
            line_table.line_start[i + 1] != l.next_start)
            fail("line_start stale");
        if (is_last && i != line_table.line_count - 1) fail("lines after the end");
    }
}

void check_screen_matches_full_redraw() {
    static uint8_t before[VIDEO_MEMORY_SIZE];
    // The redraw overwrites this same memory, so the picture has to be copied first.
    std::memcpy(before, video_memory(), sizeof before);
    clear_screen();  // else the redraw draws only what the rows' records say they lack
    redraw_rows(REDRAW_ALL);
    const uint8_t* after = video_memory();
    int last_scan_line = screen.text_rows * screen.row_height + (screen.top_margin == 3 ? 1 : -1);
    for (int y = 0; y <= last_scan_line; ++y) {
        int offset = (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES;
        if (std::memcmp(before + offset, after + offset, VIDEO_LINE_BYTES) != 0) {
            std::fprintf(stderr, "scan line %d differs from a full redraw\n", y);
            fail("screen differs from a full redraw");
        }
    }
}

void check_between_keys(bool console) {
    // Goes first so that a damaged line table is reported by name before a redraw works from it.
    check_text_invariants();
    if (!console) check_screen_matches_full_redraw();
}
