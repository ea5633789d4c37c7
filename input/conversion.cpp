// Kana-kanji conversion and learning: the walk over the candidates of a
// reading, the conversion keys, and moving a chosen candidate to the front
// of its dictionary line.
#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

constexpr int READING_SIZE = 64;

// The candidate walk, kept between calls of next_candidate.
struct CandidateWalk {
    char entry_line[DICT_LINE_SIZE];      // the line of the current candidate
    uint32_t entry_line_pos;              // where entry_line begins in jisyo.dic
    int first_field;                      // just after the first "/" of entry_line
    int candidate_cursor;                 // first byte of the current candidate
    int32_t next_line_pos;                // where the line after entry_line begins
    char candidate_text[DICT_LINE_SIZE];  // the current candidate
};
constexpr CandidateWalk NO_WALK = {{}, 0, 0, 0, -1, {}};
CandidateWalk walk = NO_WALK;

// The first "/" at or after from in entry_line, or -1.
int find_slash(int from) {
    for (int i = from; walk.entry_line[i] != '\0'; ++i)
        if (walk.entry_line[i] == '/') return i;
    return -1;
}

// Takes the line at pos as entry_line; false when the window has no line there.
bool take_entry_line(uint32_t pos) {
    walk.next_line_pos = read_dict_line_at(walk.entry_line, pos);
    if (walk.next_line_pos < 0) {
        walk.entry_line[0] = '\0';
        return false;
    }
    walk.entry_line_pos = pos;
    int slash = find_slash(0);
    walk.first_field = slash < 0 ? static_cast<int>(std::strlen(walk.entry_line)) : slash + 1;
    walk.candidate_cursor = walk.first_field;
    return true;
}

bool entry_line_has_key(const char* key) {
    size_t length = std::strlen(key);
    return std::strncmp(walk.entry_line, key, length) == 0 && walk.entry_line[length] == ' ';
}

// From candidate_cursor on, the first candidate of key that has a "/" after
// it, going on to the following lines of the same reading. Empty fields are
// passed over; text after the last "/" of a line is never a candidate.
const char* settle_on_candidate(const char* key) {
    for (;;) {
        int end = find_slash(walk.candidate_cursor);
        if (end > walk.candidate_cursor) {
            std::memcpy(walk.candidate_text, walk.entry_line + walk.candidate_cursor,
                        end - walk.candidate_cursor);
            walk.candidate_text[end - walk.candidate_cursor] = '\0';
            return walk.candidate_text;
        }
        if (end == walk.candidate_cursor) {
            walk.candidate_cursor = end + 1;
            continue;
        }
        if (walk.next_line_pos < 0 || key == nullptr) return nullptr;
        if (!take_entry_line(static_cast<uint32_t>(walk.next_line_pos)) || !entry_line_has_key(key))
            return nullptr;
    }
}

// Whether text can be put into the conversion line before a rest of
// rest_length bytes, and holds only whole characters.
bool fits_conversion_line(const char* text, size_t rest_length) {
    size_t length = std::strlen(text);
    if (length + rest_length > CONVERSION_LINE_SIZE - 1) return false;
    for (size_t i = 0; i < length; ++i)
        if (is_sjis_lead(static_cast<uint8_t>(text[i])) && ++i == length) return false;
    return true;
}

}  // namespace

// Writes a learned line back to jisyo.dic, below.
static void write_back_line(uint16_t length);

// The first candidate of key, the one after the current one (on the next
// line of the same reading when the line has no more), or the one before it.
const char* next_candidate(const char* key, int16_t mode) {
    if (mode == NEW_SEARCH) {
        if (key == nullptr) return nullptr;
        int32_t pos = find_entry(key);
        if (pos < 0 || !take_entry_line(static_cast<uint32_t>(pos))) return nullptr;
        return settle_on_candidate(key);
    }
    if (mode == NEXT_CANDIDATE) {
        int end = find_slash(walk.candidate_cursor);
        walk.candidate_cursor = end < 0 ? static_cast<int>(std::strlen(walk.entry_line)) : end + 1;
        return settle_on_candidate(key);
    }
    // Back to the nearest earlier candidate of the same line; at the first
    // one the current candidate stays.
    int cursor = walk.candidate_cursor;
    while (cursor > walk.first_field) {
        int p = cursor - 2;
        while (p >= walk.first_field && walk.entry_line[p] != '/') --p;
        cursor = p + 1;
        if (walk.entry_line[cursor] != '/') {
            walk.candidate_cursor = cursor;
            return settle_on_candidate(nullptr);
        }
    }
    return walk.candidate_text[0] != '\0' ? walk.candidate_text : nullptr;
}

// Moves candidate to the front of entry_line, which keeps its length, and
// puts the line back where it came from: in the window, and in the file too
// while learning is on. A line that the window no longer holds is left alone.
void learn_candidate(const char* candidate) {
    size_t length = std::strlen(candidate);
    if (length == 0) return;
    int found = -1;
    for (int slash = find_slash(0); slash >= 0; slash = find_slash(slash + 1)) {
        if (std::strncmp(walk.entry_line + slash + 1, candidate, length) == 0 &&
            walk.entry_line[slash + 1 + length] == '/') {
            found = slash + 1;
            break;
        }
    }
    if (found < 0) return;
    // The earlier candidates with their separators move right behind the chosen one.
    if (found > walk.first_field) {
        char moved[DICT_LINE_SIZE];
        size_t earlier = static_cast<size_t>(found - walk.first_field);  // ends with the "/" before it
        std::memcpy(moved, walk.entry_line + walk.first_field, earlier);
        std::memcpy(walk.entry_line + walk.first_field, candidate, length);
        walk.entry_line[walk.first_field + length] = '/';
        std::memcpy(walk.entry_line + walk.first_field + length + 1, moved, earlier - 1);
    }

    // The line goes back over the one it was read from, and only there.
    size_t line_length = std::strlen(walk.entry_line);
    if (dictionary.window == nullptr || walk.entry_line_pos < dictionary.window_start ||
        walk.entry_line_pos >= dictionary.window_end ||
        line_length > dictionary.window_end - walk.entry_line_pos)
        return;
    uint8_t* line_in_window = dictionary.window + (walk.entry_line_pos - dictionary.window_start);
    if (std::memcmp(line_in_window, walk.entry_line, walk.first_field) != 0) return;
    std::memcpy(line_in_window, walk.entry_line, line_length);
    dictionary.dict_line_pos = walk.entry_line_pos;
    if (editor_flags.learning == 1) write_back_line(static_cast<uint16_t>(line_length));
}

// Writes the line at dict_line_pos from the window over the same bytes of jisyo.dic.
static void write_back_line(uint16_t length) {
    if (dictionary.dictionary_file == nullptr || dictionary.window == nullptr) return;
    if (dictionary.dict_line_pos < dictionary.window_start ||
        dictionary.dict_line_pos >= dictionary.window_end)
        return;
    if (length > dictionary.window_end - dictionary.dict_line_pos)
        length = static_cast<uint16_t>(dictionary.window_end - dictionary.dict_line_pos);
    // Another program may have replaced or rewritten the dictionary since it
    // was read: the line then stays learned in the window only.
    if (!dictionary_file_holds(dictionary.dict_line_pos, length)) return;
    write_window_line(dictionary.dict_line_pos, length);
}

namespace {

// One conversion of the composition, kept while its keys are read: the
// reading is the kana of its first n segments, the rest follows unchanged.
struct ConversionState {
    uint16_t segments;                           // segments of the whole kana
    uint16_t n;                                  // segments the reading takes
    char reading[READING_SIZE];                  // Shift-JIS
    char reading_with_letter[READING_SIZE + 1];  // the reading and the next segment's first key
    bool okuri_pass;                             // looking up reading_with_letter first
    int16_t search_mode;                         // mode of the next next_candidate call
    bool have_candidate;                         // candidate is shown on the line
    char candidate[CONVERSION_LINE_SIZE];
    char conversion_line[CONVERSION_LINE_SIZE];  // the candidate (or the kana) and the rest
    size_t rest_length;                          // bytes of the kana after the reading
};
ConversionState conversion = {};

// Ends the kana and its segment table where the conversion will read them.
void close_composition() {
    Composition& c = composition;
    if (c.kana_length > KANA_SIZE - 1) c.kana_length = KANA_SIZE - 1;
    if (c.segment_count > SEGMENT_CAPACITY - 1) c.segment_count = SEGMENT_CAPACITY - 1;
    c.kana[c.kana_length] = '\0';
    c.segment_start[c.segment_count] = c.kana_length;
    c.segment_letter[c.segment_count] = ' ';
}

// Where the kana of the first n segments ends.
uint16_t segments_end(uint16_t n) {
    const Composition& c = composition;
    return c.segment_start[n] < c.kana_length ? c.segment_start[n] : c.kana_length;
}

// The kana after the reading.
const char* rest_of_kana() { return composition.kana + segments_end(conversion.n); }

// Makes the reading the first count segments and starts its search afresh.
void begin_at(uint16_t count) {
    const Composition& c = composition;
    ConversionState& v = conversion;
    v.n = count;
    uint16_t end = segments_end(v.n);
    if (end > READING_SIZE - 1) end = READING_SIZE - 1;
    std::memcpy(v.reading, c.kana, end);
    v.reading[end] = '\0';
    char letter = c.segment_letter[v.n];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    std::memcpy(v.reading_with_letter, v.reading, end);
    v.reading_with_letter[end] = letter;
    v.reading_with_letter[end + 1] = '\0';
    v.rest_length = std::strlen(rest_of_kana());
    v.search_mode = NEW_SEARCH;
    v.okuri_pass = true;
}

// The candidate next_candidate gives, passing over those that would not fit
// the conversion line.
const char* fitting_candidate(const char* key, int16_t mode) {
    const char* found = next_candidate(key, mode);
    while (found != nullptr && !fits_conversion_line(found, conversion.rest_length))
        found = next_candidate(key, NEXT_CANDIDATE);
    return found;
}

void show_candidate(const char* found) {
    ConversionState& v = conversion;
    v.have_candidate = true;
    std::strcpy(v.candidate, found);
    std::strcpy(v.conversion_line, v.candidate);
    std::strcat(v.conversion_line, rest_of_kana());
    show_preedit(v.conversion_line);
}

// Shows the next candidate: of the reading with its letter while there are
// any, then of the reading alone, then of ever shorter readings; with none
// left the whole kana is shown again and the next Space starts over.
void look_up() {
    ConversionState& v = conversion;
    for (;;) {
        const char* found = nullptr;
        if (v.okuri_pass) {
            found = fitting_candidate(v.reading_with_letter, v.search_mode);
            if (found == nullptr) {
                v.okuri_pass = false;
                v.search_mode = NEW_SEARCH;
            }
        }
        if (!v.okuri_pass) found = fitting_candidate(v.reading, v.search_mode);
        v.search_mode = NEXT_CANDIDATE;
        if (found != nullptr) {
            show_candidate(found);
            return;
        }
        if (v.n > 1) {
            begin_at(static_cast<uint16_t>(v.n - 1));
            continue;
        }
        begin_at(v.segments);
        v.have_candidate = false;
        std::strcpy(v.conversion_line, composition.kana);
        show_preedit(composition.kana);
        return;
    }
}

// Up: back to the nearest earlier candidate that fits; none keeps the one
// shown. The next Space searches afresh either way.
void look_back() {
    ConversionState& v = conversion;
    v.search_mode = NEW_SEARCH;
    if (!v.have_candidate) {
        v.okuri_pass = true;
        return;
    }
    for (;;) {
        int before = walk.candidate_cursor;
        const char* found = next_candidate(v.reading, PREVIOUS_CANDIDATE);
        if (found == nullptr || walk.candidate_cursor == before) break;
        if (fits_conversion_line(found, v.rest_length)) {
            show_candidate(found);
            break;
        }
    }
    show_preedit(v.conversion_line);
}

// Left and Right: one segment less or more in the reading.
void change_reading(int step) {
    int count = conversion.n + step;
    if (count < 1 || count > conversion.segments) return;
    begin_at(static_cast<uint16_t>(count));
    look_up();
}

}  // namespace

// Offers candidates for the whole kana and then for fewer and fewer of its
// leading segments, until a key accepts one (inserting it and learning it) or
// ends the conversion; gives that key's character code.
uint8_t convert_reading() {
    close_composition();
    show_preedit(composition.kana);
    conversion = {};
    conversion.segments = composition.segment_count;
    begin_at(conversion.segments);
    look_up();
    for (;;) {
        uint8_t scan, ascii;
        read_key(scan, ascii);
        const BiosKey key = {scan, ascii};
        if (ascii == KEY_SPACE.ascii) {
            look_up();
        } else if (key == KEY_UP) {
            look_back();
        } else if (key == KEY_LEFT) {
            change_reading(-1);
        } else if (key == KEY_RIGHT) {
            change_reading(+1);
        } else if (key == ctrl_key('z') || key == ctrl_key('y')) {
            // Undo and redo wait until the conversion is over.
        } else {
            // A paste accepts the candidate as Enter does, and goes in behind it.
            if (key == KEY_PASTE) {
                put_back_paste();
                ascii = KEY_ENTER.ascii;
            }
            if (ascii >= 0x20 || ascii == KEY_ENTER.ascii) {
                commit_text(conversion.conversion_line);
                if (conversion.have_candidate) learn_candidate(conversion.candidate);
            }
            return ascii;
        }
    }
}

void reset_input() {
    reset_composer();
    conversion = {};
    walk = NO_WALK;
    reset_dictionary();
}
