// Romaji-to-kana composition: the composer's own key loop, the segments of
// the kana it builds, and the status-row line that shows them.
#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text/text.h"

Composition composition = {};

// Adds kana of a segment to the composition, below.
static void append_kana(const char* text, char letter);
namespace {

// The record of keystrokes must keep every key of a composition. A key that
// would make the line longer than COMPOSITION_LIMIT is not taken, and the
// keys that cost the fewest bytes are three-key syllables of one kana (shi,
// tsu, ltu), two bytes for three keys. So a composition holds at most
// COMPOSITION_LIMIT / 2 of them (54 keys, 36 bytes) and one pending letter
// (37 bytes): 55 keys. Backspace takes keys off the record with what it
// removes. Should a composition ever get past that, the record keeps its
// first keys rather than overrun.
constexpr int KEYSTROKE_LIMIT = 3 * (COMPOSITION_LIMIT / 2) + 1;
// string_to_full_width works in place and needs its full room.
constexpr int KEYSTROKES_SIZE = std::max(KEYSTROKE_LIMIT + 1, 2 * FULL_WIDTH_INPUT_LIMIT + 1);
// show_preedit appends "＿" and a NUL.
constexpr int PREEDIT_SIZE = 80;
constexpr int PREEDIT_TEXT_LIMIT = PREEDIT_SIZE - 3;
// A prompt's text and a composition line in front of "＿".
constexpr size_t PREFIXED_PREEDIT_SIZE = 160;

constexpr const char* KANA_N = "\x82\xF1";          // ん
constexpr const char* KANA_SMALL_TSU = "\x82\xC1";  // っ
constexpr const char* PREEDIT_MARK = "\x81\x51";    // ＿
constexpr const char* COMMIT_LETTERS = "ABCDEFGHIJKLMNOPQRSTVWXYZ";
constexpr const char* STARTERS = "0123456789*+/-`\\,.[{";

// Working state of one composition; every call of compose_kana starts it empty.
struct ComposerState {
    char romaji[ROMAJI_SIZE];          // keyed but not yet converted
    uint16_t romaji_length;            // characters in romaji
    char keystrokes[KEYSTROKES_SIZE];  // character keys since the start, as keyed
    uint16_t keystroke_count;          // characters in keystrokes
    bool commit_pending;               // the next letter but U commits the line
};
ComposerState composer = {};

// Where composed text goes instead of the document, and what the status row
// shows in front of the composition, while a prompt takes a text.
struct CompositionTarget {
    void (*sink)(const char* text);  // nullptr: the document
    const char* prefix;              // nullptr: the composition line alone
};
CompositionTarget target = {};

char to_capital(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }
bool is_in(const char* list, char c) { return c != '\0' && std::strchr(list, c) != nullptr; }

void empty_kana() {
    composition.kana_length = 0;
    composition.kana[0] = '\0';
    composition.segment_count = 0;
}

void empty_romaji() {
    composer.romaji_length = 0;
    composer.romaji[0] = '\0';
}

void empty_keystrokes() {
    composer.keystroke_count = 0;
    composer.keystrokes[0] = '\0';
}

// Appends one byte to a NUL-terminated record of capacity size; a record
// that is full keeps what it has.
void append_byte(char* record, uint16_t& length, int size, char c) {
    if (length + 1 >= size) return;
    record[length++] = c;
    record[length] = '\0';
}

void remove_first_romaji() {
    if (composer.romaji_length == 0) return;
    std::memmove(composer.romaji, composer.romaji + 1, composer.romaji_length);
    --composer.romaji_length;
}

// composition_line = kana + romaji, cut to the line's room (the line limit
// drops a composition long before it could fill it).
void set_composition_line() {
    size_t length = std::min<size_t>(composition.kana_length, COMPOSITION_LINE_SIZE - 1);
    std::memcpy(composition.composition_line, composition.kana, length);
    size_t romaji = std::min<size_t>(composer.romaji_length, COMPOSITION_LINE_SIZE - 1 - length);
    std::memcpy(composition.composition_line + length, composer.romaji, romaji);
    composition.composition_line[length + romaji] = '\0';
}

void show_composition_line() {
    set_composition_line();
    show_preedit(composition.composition_line);
}

// After the n or doubling rule: what is left of the romaji is looked up once more.
void convert_rest() {
    if (composer.romaji_length == 0) return;
    RomajiLookup rest = lookup_romaji(composer.romaji);
    if (rest.outcome == RomajiOutcome::incomplete) return;
    append_kana(rest.outcome == RomajiOutcome::kana ? rest.kana : composer.romaji, composer.romaji[0]);
    empty_romaji();
}

// A lone pending n, either case, is ん wherever the kana are taken as they
// stand (Enter, Space, the katakana swap): a final n is never lost.
void settle_final_n() {
    if (composer.romaji_length != 1 || (composer.romaji[0] != 'n' && composer.romaji[0] != 'N')) return;
    empty_romaji();
    append_kana(KANA_N, 'n');
}

void apply_romaji_rule(uint8_t c) {
    if (!is_in(COMMIT_LETTERS, to_capital(c))) composer.commit_pending = false;
    if (composer.commit_pending) {
        commit_text(composition.composition_line);
        show_preedit("");
        empty_kana();
        empty_romaji();
        empty_keystrokes();
        composer.commit_pending = false;
    }
    append_byte(composer.romaji, composer.romaji_length, ROMAJI_SIZE, static_cast<char>(c));
    append_byte(composer.keystrokes, composer.keystroke_count, KEYSTROKES_SIZE, static_cast<char>(c));
    if (composer.keystroke_count == 1 && is_in(STARTERS, static_cast<char>(c)))
        composer.commit_pending = true;

    RomajiLookup found = lookup_romaji(composer.romaji);
    if (found.outcome == RomajiOutcome::kana) {
        append_kana(found.kana, composer.romaji[0]);
        empty_romaji();
    } else if (found.outcome == RomajiOutcome::no_entry) {
        if (composer.romaji[0] == 'n') {
            remove_first_romaji();
            append_kana(KANA_N, 'n');
            convert_rest();
        } else if (composer.romaji_length >= 2 && composer.romaji[0] == composer.romaji[1]) {
            remove_first_romaji();
            append_kana(KANA_SMALL_TSU, 't');
            convert_rest();
        } else {
            // Romaji without an entry pass into the kana as one segment.
            append_kana(composer.romaji, composer.romaji[0]);
            empty_romaji();
        }
    }
    show_composition_line();
}

bool is_consonant_letter(char c) {
    char u = to_capital(static_cast<uint8_t>(c));
    return u >= 'A' && u <= 'Z' && !is_in("AEIOU", u);
}

// Removes the last pending letter or the last segment, and the keys of the
// last syllable from the record. True when the composition is now empty.
bool apply_backspace_rule() {
    if (composer.romaji_length > 0) {
        composer.romaji[--composer.romaji_length] = '\0';
    } else if (composition.segment_count > 0) {
        --composition.segment_count;
        composition.kana_length = composition.segment_start[composition.segment_count];
        composition.kana[composition.kana_length] = '\0';
    }
    if (composer.keystroke_count > 0) --composer.keystroke_count;
    while (composer.keystroke_count > 0 &&
           is_consonant_letter(composer.keystrokes[composer.keystroke_count - 1]))
        --composer.keystroke_count;
    composer.keystrokes[composer.keystroke_count] = '\0';
    show_composition_line();
    return composition.composition_line[0] == '\0';
}

// Space: the conversion takes over and tells by the key that ended it how
// to go on. True when the composition has ended.
bool hand_over_to_conversion() {
    uint8_t r = convert_reading();
    if (r >= 0x21) {
        // The conversion is in the document; r begins a new composition.
        empty_kana();
        empty_romaji();
        empty_keystrokes();
        composer.commit_pending = false;
        apply_romaji_rule(r);
        return false;
    }
    if (r == KEY_ESC.ascii) {
        show_preedit(composition.kana);
        return false;
    }
    if (r == KEY_BACKSPACE.ascii) {
        show_preedit(composition.kana);
        return apply_backspace_rule();
    }
    if (r == KEY_ENTER.ascii) {
        show_preedit("");
        return true;
    }
    // Any other key: the line of the conversion stays until the next key.
    return false;
}

void insert_keystrokes(bool full_width) {
    if (full_width) string_to_full_width(composer.keystrokes);
    commit_text(composer.keystrokes);
    show_preedit("");
}

// Handles one key of the composition. True when the composition has ended.
bool handle_composer_key(uint8_t scan, uint8_t ascii) {
    const BiosKey key = {scan, ascii};
    bool has_keystrokes = composer.keystroke_count > 0;
    if (ascii == KEY_TAB.ascii || key == KEY_F7) {
        if (!has_keystrokes) return false;
        settle_final_n();
        toggle_katakana(composition.kana, composition.kana_length);
        // A lone lead byte at the end takes the terminator into the swap.
        composition.kana[composition.kana_length] = '\0';
        show_composition_line();
        composer.commit_pending = true;
        return false;
    }
    if (key == KEY_SHIFT_TAB || key == KEY_F9) {
        if (!has_keystrokes) return false;
        insert_keystrokes(true);
        return true;
    }
    if (key == KEY_F8) {
        if (!has_keystrokes) return false;
        insert_keystrokes(false);
        return true;
    }
    if (ascii == KEY_ESC.ascii) {
        show_preedit("");
        return true;
    }
    if (ascii == KEY_BACKSPACE.ascii) return apply_backspace_rule();
    if (ascii >= 0x21) {
        apply_romaji_rule(ascii);
        return false;
    }
    if (ascii == KEY_SPACE.ascii) {
        settle_final_n();
        return composition.kana_length == 0 ? false : hand_over_to_conversion();
    }
    if (ascii == KEY_ENTER.ascii || key == KEY_PASTE) {
        // A paste ends the composition as Enter does, and goes in behind it.
        if (key == KEY_PASTE) put_back_paste();
        settle_final_n();
        show_preedit("");
        string_to_full_width(composition.kana);
        // Pending romaji alone are dropped; an empty insertion would only
        // mark the document changed.
        if (composition.kana[0] != '\0') commit_text(composition.kana);
        return true;
    }
    if (composition.kana_length > 0 || composer.romaji_length > 0) return false;
    show_preedit("");
    return true;
}

// Half-width units of one character in the status row (a tab takes at most
// eight).
int row_units(const char* s, size_t& bytes) {
    uint8_t b = static_cast<uint8_t>(s[0]);
    if (is_sjis_lead(b) && s[1] != '\0') {
        bytes = 2;
        return 2;
    }
    bytes = 1;
    return b == TAB ? TAB_PITCH / screen.half_width_advance : 1;
}

// The prompt's text, the composition and "＿": when the status row has no
// room for all of them, the characters at the front give way, so that the
// end being typed stays in view.
void show_prefixed_preedit(const char* text) {
    char line[PREFIXED_PREEDIT_SIZE];
    size_t prefix = std::min(std::strlen(target.prefix), sizeof line - 3);
    size_t length = std::min(std::strlen(text), sizeof line - 3 - prefix);
    std::memcpy(line, target.prefix, prefix);
    std::memcpy(line + prefix, text, length);
    std::memcpy(line + prefix + length, PREEDIT_MARK, 2);
    line[prefix + length + 2] = '\0';
    int units = 0;
    for (size_t p = 0, bytes = 0; line[p] != '\0'; p += bytes) units += row_units(line + p, bytes);
    const int room = screen.text_width / screen.half_width_advance;
    size_t start = 0;
    for (size_t bytes = 0; units > room; start += bytes) units -= row_units(line + start, bytes);
    draw_status(line + start);
}

}  // namespace

void compose_kana(uint8_t first) {
    empty_kana();
    composition.composition_line[0] = '\0';
    empty_romaji();
    empty_keystrokes();
    composer.commit_pending = false;
    if (handle_composer_key(0, first)) return;
    for (;;) {
        uint8_t scan = 0, ascii = 0;
        read_key(scan, ascii);
        // A key that would make the line longer than it may be is not
        // taken: the composition stays as it was shown. Only keys that stay
        // in the composer can lengthen it (the conversion hands back kana it
        // has not changed, or a short new composition).
        bool may_lengthen = ascii >= 0x21 || ascii == KEY_TAB.ascii || BiosKey{scan, ascii} == KEY_F7;
        size_t before = composition.kana_length + composer.romaji_length;
        Composition kept_composition = composition;
        ComposerState kept_composer = composer;
        if (handle_composer_key(scan, ascii)) return;
        size_t after = composition.kana_length + composer.romaji_length;
        if (may_lengthen && after > static_cast<size_t>(COMPOSITION_LIMIT) && after > before) {
            composition = kept_composition;
            composer = kept_composer;
            show_composition_line();
        }
    }
}

static void append_kana(const char* text, char letter) {
    size_t length = std::strlen(text);
    // One segment entry stays free for the end mark the conversion sets.
    if (composition.segment_count + 1 >= SEGMENT_CAPACITY) return;
    if (composition.kana_length + length >= static_cast<size_t>(KANA_SIZE)) return;
    composition.segment_letter[composition.segment_count] = letter;
    composition.segment_start[composition.segment_count] = composition.kana_length;
    ++composition.segment_count;
    std::memcpy(composition.kana + composition.kana_length, text, length);
    composition.kana_length = static_cast<uint16_t>(composition.kana_length + length);
    composition.kana[composition.kana_length] = '\0';
    show_preedit(composition.kana);
}

// Each insertion of the composer or the conversion is a step of its own for
// undo, however many one composition makes.
void commit_text(const char* text) {
    if (target.sink != nullptr) {
        target.sink(text);
        return;
    }
    begin_undo_step(UndoRun::other);
    insert_text(text);
    show_text_change();
}

void set_composition_target(void (*sink)(const char* text), const char* prefix) { target = {sink, prefix}; }

void show_preedit(const char* text) {
    if (target.prefix != nullptr) {
        show_prefixed_preedit(text);
        return;
    }
    size_t length = std::strlen(text);
    // draw_row blanks the row before it draws the text.
    if (length == 0) {
        clear_row(screen.text_rows);
        return;
    }
    // A longer text is cut at the last whole character that fits.
    if (length > static_cast<size_t>(PREEDIT_TEXT_LIMIT)) {
        size_t fit = 0;
        while (fit < length) {
            size_t next = fit + (is_sjis_lead(static_cast<uint8_t>(text[fit])) ? 2 : 1);
            if (next > static_cast<size_t>(PREEDIT_TEXT_LIMIT)) break;
            fit = next;
        }
        length = fit;
    }
    char line[PREEDIT_SIZE];
    std::memcpy(line, text, length);
    std::memcpy(line + length, PREEDIT_MARK, 2);
    line[length + 2] = '\0';
    draw_row(reinterpret_cast<const uint8_t*>(line), static_cast<int16_t>(length + 2), screen.text_rows, 0);
}

void reset_composer() {
    composition = {};
    composer = {};
    target = {};
}
