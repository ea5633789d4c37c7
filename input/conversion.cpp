// Kana-kanji conversion and learning: the walk over the candidates of a
// reading, the conversion keys, and moving a chosen candidate to the front
// of its dictionary line.
#include <cstring>

#include "input/input.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

namespace {

constexpr int READING_SIZE = 64;

// The candidate walk, kept between calls of next_candidate.
char entry_line[DICT_LINE_SIZE] = {};      // the line of the current candidate
uint32_t entry_line_pos = 0;               // where entry_line begins in jisyo.dic
int first_field = 0;                       // just after the first "/" of entry_line
int candidate_cursor = 0;                  // first byte of the current candidate
int32_t next_line_pos = -1;                // where the line after entry_line begins
char candidate_text[DICT_LINE_SIZE] = {};  // the current candidate

// The first "/" at or after from in entry_line, or -1.
int find_slash(int from) {
    for (int i = from; entry_line[i] != '\0'; ++i)
        if (entry_line[i] == '/') return i;
    return -1;
}

// Takes the line at pos as entry_line; false when the window has no line there.
bool take_entry_line(uint32_t pos) {
    next_line_pos = read_dict_line_at(entry_line, pos);
    if (next_line_pos < 0) {
        entry_line[0] = '\0';
        return false;
    }
    entry_line_pos = pos;
    int slash = find_slash(0);
    first_field = slash < 0 ? static_cast<int>(std::strlen(entry_line)) : slash + 1;
    candidate_cursor = first_field;
    return true;
}

bool entry_line_has_key(const char* key) {
    size_t length = std::strlen(key);
    return std::strncmp(entry_line, key, length) == 0 && entry_line[length] == ' ';
}

// From candidate_cursor on, the first candidate of key that has a "/" after
// it, going on to the following lines of the same reading. Empty fields are
// passed over; text after the last "/" of a line is never a candidate.
const char* settle_on_candidate(const char* key) {
    for (;;) {
        int end = find_slash(candidate_cursor);
        if (end > candidate_cursor) {
            std::memcpy(candidate_text, entry_line + candidate_cursor, end - candidate_cursor);
            candidate_text[end - candidate_cursor] = '\0';
            return candidate_text;
        }
        if (end == candidate_cursor) {
            candidate_cursor = end + 1;
            continue;
        }
        if (next_line_pos < 0 || key == nullptr) return nullptr;
        if (!take_entry_line(static_cast<uint32_t>(next_line_pos)) || !entry_line_has_key(key))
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
        int end = find_slash(candidate_cursor);
        candidate_cursor = end < 0 ? static_cast<int>(std::strlen(entry_line)) : end + 1;
        return settle_on_candidate(key);
    }
    // Back to the nearest earlier candidate of the same line; at the first
    // one the current candidate stays.
    int cursor = candidate_cursor;
    while (cursor > first_field) {
        int p = cursor - 2;
        while (p >= first_field && entry_line[p] != '/') --p;
        cursor = p + 1;
        if (entry_line[cursor] != '/') {
            candidate_cursor = cursor;
            return settle_on_candidate(nullptr);
        }
    }
    return candidate_text[0] != '\0' ? candidate_text : nullptr;
}

// Moves candidate to the front of entry_line, which keeps its length, and
// puts the line back where it came from: in the window, and in the file too
// while learning is on. A line that the window no longer holds is left alone.
void learn_candidate(const char* candidate) {
    size_t length = std::strlen(candidate);
    if (length == 0) return;
    int found = -1;
    for (int slash = find_slash(0); slash >= 0; slash = find_slash(slash + 1)) {
        if (std::strncmp(entry_line + slash + 1, candidate, length) == 0 &&
            entry_line[slash + 1 + length] == '/') {
            found = slash + 1;
            break;
        }
    }
    if (found < 0) return;
    // The earlier candidates with their separators move right behind the chosen one.
    if (found > first_field) {
        char moved[DICT_LINE_SIZE];
        size_t earlier = static_cast<size_t>(found - first_field);  // ends with the "/" before it
        std::memcpy(moved, entry_line + first_field, earlier);
        std::memcpy(entry_line + first_field, candidate, length);
        entry_line[first_field + length] = '/';
        std::memcpy(entry_line + first_field + length + 1, moved, earlier - 1);
    }

    // The line goes back over the one it was read from, and only there.
    size_t line_length = std::strlen(entry_line);
    if (window == nullptr || entry_line_pos < window_start || entry_line_pos >= window_end ||
        line_length > window_end - entry_line_pos)
        return;
    uint8_t* line_in_window = window + (entry_line_pos - window_start);
    if (std::memcmp(line_in_window, entry_line, first_field) != 0) return;
    std::memcpy(line_in_window, entry_line, line_length);
    dict_line_pos = entry_line_pos;
    if (editor_flags.learning == 1) write_back_line(static_cast<uint16_t>(line_length));
}

// Writes the line at dict_line_pos from the window over the same bytes of jisyo.dic.
void write_back_line(uint16_t length) {
    if (dictionary_file == nullptr || window == nullptr) return;
    if (dict_line_pos < window_start || dict_line_pos >= window_end) return;
    if (length > window_end - dict_line_pos) length = static_cast<uint16_t>(window_end - dict_line_pos);
    // Another program may have replaced or rewritten the dictionary since it
    // was read: the line then stays learned in the window only.
    if (!dictionary_file_holds(dict_line_pos, length)) return;
    if (!file_seek(dictionary_file, dict_line_pos)) return;
    // Written through at once: the file holds the new order even if the
    // program is ended without closing it.
    if (file_write(dictionary_file, window + (dict_line_pos - window_start), 1, length) == length &&
        file_flush(dictionary_file))
        note_written_back(dict_line_pos, length);
}

// Offers candidates for the whole kana and then for fewer and fewer of its
// leading segments, until a key accepts one (inserting it and learning it) or
// ends the conversion; gives that key's character code.
uint8_t convert_reading() {
    Composition& c = composition;
    if (c.kana_length > KANA_SIZE - 1) c.kana_length = KANA_SIZE - 1;
    if (c.segment_count > SEGMENT_CAPACITY - 1) c.segment_count = SEGMENT_CAPACITY - 1;
    c.kana[c.kana_length] = '\0';
    c.segment_start[c.segment_count] = c.kana_length;
    c.segment_letter[c.segment_count] = ' ';
    show_preedit(c.kana);

    const uint16_t segments = c.segment_count;
    uint16_t n = segments;
    char reading[READING_SIZE] = {};
    char reading_with_letter[READING_SIZE + 1] = {};
    bool okuri_pass = true;
    int16_t search_mode = NEW_SEARCH;
    bool have_candidate = false;
    char candidate[CONVERSION_LINE_SIZE] = {};
    char conversion_line[CONVERSION_LINE_SIZE] = {};
    size_t rest_length = 0;

    auto rest = [&]() {
        return c.kana + (c.segment_start[n] < c.kana_length ? c.segment_start[n] : c.kana_length);
    };
    auto begin_at = [&](uint16_t count) {
        n = count;
        uint16_t end = c.segment_start[n] < c.kana_length ? c.segment_start[n] : c.kana_length;
        if (end > READING_SIZE - 1) end = READING_SIZE - 1;
        std::memcpy(reading, c.kana, end);
        reading[end] = '\0';
        char letter = c.segment_letter[n];
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
        std::memcpy(reading_with_letter, reading, end);
        reading_with_letter[end] = letter;
        reading_with_letter[end + 1] = '\0';
        rest_length = std::strlen(rest());
        search_mode = NEW_SEARCH;
        okuri_pass = true;
    };
    // A candidate that would not fit the conversion line is passed over.
    auto fitting = [&](const char* key, int16_t mode) {
        const char* found = next_candidate(key, mode);
        while (found != nullptr && !fits_conversion_line(found, rest_length))
            found = next_candidate(key, NEXT_CANDIDATE);
        return found;
    };
    auto show_candidate = [&](const char* found) {
        have_candidate = true;
        std::strcpy(candidate, found);
        std::strcpy(conversion_line, candidate);
        std::strcat(conversion_line, rest());
        show_preedit(conversion_line);
    };
    auto look_up = [&]() {
        for (;;) {
            const char* found = nullptr;
            if (okuri_pass) {
                found = fitting(reading_with_letter, search_mode);
                if (found == nullptr) {
                    okuri_pass = false;
                    search_mode = NEW_SEARCH;
                }
            }
            if (!okuri_pass) found = fitting(reading, search_mode);
            search_mode = NEXT_CANDIDATE;
            if (found != nullptr) {
                show_candidate(found);
                return;
            }
            if (n > 1) {
                begin_at(static_cast<uint16_t>(n - 1));
                continue;
            }
            begin_at(segments);
            have_candidate = false;
            std::strcpy(conversion_line, c.kana);
            show_preedit(c.kana);
            return;
        }
    };

    begin_at(n);
    look_up();
    for (;;) {
        uint8_t scan, ascii;
        read_key(scan, ascii);
        const BiosKey key = {scan, ascii};
        if (ascii == KEY_SPACE.ascii) {
            look_up();
        } else if (key == KEY_UP) {
            search_mode = NEW_SEARCH;
            if (!have_candidate) {
                okuri_pass = true;
                continue;
            }
            // Back to the nearest earlier candidate that fits; none keeps the one shown.
            for (;;) {
                int before = candidate_cursor;
                const char* found = next_candidate(reading, PREVIOUS_CANDIDATE);
                if (found == nullptr || candidate_cursor == before) break;
                if (fits_conversion_line(found, rest_length)) {
                    show_candidate(found);
                    break;
                }
            }
            show_preedit(conversion_line);
        } else if (key == KEY_LEFT) {
            if (n <= 1) continue;
            begin_at(static_cast<uint16_t>(n - 1));
            look_up();
        } else if (key == KEY_RIGHT) {
            if (n >= segments) continue;
            begin_at(static_cast<uint16_t>(n + 1));
            look_up();
        } else {
            if (ascii >= 0x20 || ascii == KEY_ENTER.ascii) {
                insert_text(conversion_line);
                if (have_candidate) learn_candidate(candidate);
            }
            return ascii;
        }
    }
}

void reset_input() {
    composition = {};
    entry_line[0] = '\0';
    entry_line_pos = 0;
    first_field = candidate_cursor = 0;
    next_line_pos = -1;
    candidate_text[0] = '\0';
    reset_dictionary();
}
