// Japanese input: code and width conversions, romaji-to-kana composition,
// the dictionary files and their search, kana-kanji conversion and learning.
#pragma once

#include <cstdint>

#include "input/dictionary_format.h"
#include "platform/platform.h"

struct PlatformFile;

// ---- Character codes -------------------------------------------------------

constexpr int FULL_WIDTH_SYMBOL_COUNT = 88;
constexpr int FULL_WIDTH_INPUT_LIMIT = 17;
extern const uint8_t FULL_WIDTH_SYMBOLS[FULL_WIDTH_SYMBOL_COUNT];

// sjis_to_jis and jis_to_sjis: see platform/jis_codes.h.
uint16_t to_full_width(uint8_t c);
// s must have room for 2 * FULL_WIDTH_INPUT_LIMIT + 1 bytes.
void string_to_full_width(char* s);
void toggle_katakana(char* kana, uint16_t length);

// ---- Composition -----------------------------------------------------------

constexpr int KANA_SIZE = 62;
constexpr int SEGMENT_CAPACITY = 40;
constexpr int COMPOSITION_LINE_SIZE = 41;
constexpr int COMPOSITION_LIMIT = 37;
constexpr int ROMAJI_SIZE = 40;

struct Composition {
    char kana[KANA_SIZE];                          // converted part, Shift-JIS
    uint16_t kana_length;                          // bytes in kana
    uint16_t segment_count;                        // segments in kana
    uint16_t segment_start[SEGMENT_CAPACITY];      // where each segment begins
    char segment_letter[SEGMENT_CAPACITY];         // first key of each segment
    char composition_line[COMPOSITION_LINE_SIZE];  // kana + pending romaji
};
extern Composition composition;

enum class RomajiOutcome { kana, incomplete, no_entry };
struct RomajiLookup {
    RomajiOutcome outcome;
    const char* kana;  // for RomajiOutcome::kana: 2 or 4 bytes, NUL-terminated
};

struct RomajiEntry {
    const char* key;   // capital letters, or one digit or symbol
    const char* kana;  // Shift-JIS
};
constexpr int ROMAJI_ENTRY_COUNT = 232;
extern const RomajiEntry ROMAJI_TABLE[ROMAJI_ENTRY_COUNT];

void compose_kana(uint8_t first);
// What the composer and the conversion put in goes through here: into the
// document at the cursor, or to the prompt that set a target.
void commit_text(const char* text);
// While a prompt takes a text: what commit_text gets goes to sink, and every
// composition line is shown behind prefix (a NUL-terminated string the prompt
// keeps up to date). A null sink and prefix give the document back.
void set_composition_target(void (*sink)(const char* text), const char* prefix);
RomajiLookup lookup_romaji(const char* romaji);
void show_preedit(const char* text);
// Empties the composition and the composer's own state.
void reset_composer();

// ---- Dictionary files ------------------------------------------------------

// WINDOW_SIZE, INDEX_CAPACITY, DICT_LINE_SIZE and IndexRecord: see
// input/dictionary_format.h.
constexpr uint32_t SCAN_SPAN = 512;

struct DictionaryState {
    IndexRecord index_records[INDEX_CAPACITY];  // jisyo.idx as read
    uint16_t index_count;                       // records in index_records
    PlatformFile* dictionary_file;              // jisyo.dic, open for reading (and writing)
    bool writable;                              // learning may still write to it
    uint8_t* window;                            // WINDOW_SIZE bytes, reserved at the first open
    uint32_t window_start;                      // the bytes of jisyo.dic the window holds
    uint32_t window_end;
    uint32_t read_pos;               // the byte next_dict_byte hands out next
    uint32_t dict_line_pos;          // where the line read last begins
    uint32_t dictionary_bytes_read;  // bytes read from jisyo.dic so far (for the tests and benchmarks)
};
// Owned by input/dictionary.cpp; the learning write-back changes the
// window's bytes and the file through it.
extern DictionaryState dictionary;

// The dictionary files' DOS paths, formed at start-up from the program's drive.
extern char dictionary_path[RESOURCE_PATH_SIZE];
extern char index_path[RESOURCE_PATH_SIZE];

void open_dictionary();
void load_window(uint32_t start, uint32_t end);
// Whether jisyo.dic is still the file opened and holds, at pos, exactly the
// length bytes it held there when the window read them (or the write-back
// last put there); a dictionary replaced or rewritten meanwhile is left alone.
bool dictionary_file_holds(uint32_t pos, uint16_t length);
// Writes the window's length bytes at pos over the same bytes of jisyo.dic.
// A file that cannot be written (read-only, or a write failed) keeps its old
// bytes, and the status row is told so once (show_dictionary_notice).
void write_window_line(uint32_t pos, uint16_t length);
// Shows in the status row what learning could not do, once, when the
// composition has left the row free.
void show_dictionary_notice();
int16_t next_dict_byte();
int32_t read_dict_line_at(char* buf, uint32_t pos);
int32_t find_entry(const char* key);
// Forgets the index, the window's contents and the open dictionary file
// (without closing it); the window block itself is kept for the next open.
void reset_dictionary();

// ---- Conversion and learning -----------------------------------------------

constexpr int CONVERSION_LINE_SIZE = 64;
enum CandidateMode : int16_t {
    NEXT_CANDIDATE = 0,
    NEW_SEARCH = 1,
    PREVIOUS_CANDIDATE = 2,
};

uint8_t convert_reading();
// The candidate, or nullptr when there is none.
const char* next_candidate(const char* key, int16_t mode);
void learn_candidate(const char* candidate);

// Puts the whole input subsystem back to its start (for tests): the composer,
// the conversion and the dictionary each reset their own state.
void reset_input();
