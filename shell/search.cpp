// Search: the prompt that takes a text as the document takes it (kana input
// with composition and conversion, direct input, a paste), and the search
// itself, again for the same text on Ctrl+G.
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

namespace {

// The status row holds the label, 36 bytes of text and "＿".
constexpr uint16_t SEARCH_TEXT_LIMIT = 36;
constexpr const char* SEARCH_LABEL =  // 検索（次はCtrl+G）：
    "\x8c\x9f\x8d\xf5\x81\x69\x8e\x9f\x82\xcd"
    "Ctrl+G\x81\x6a\x81\x46";
constexpr const char* NOT_FOUND_START = "\x81\x79";  // 【
constexpr const char* NOT_FOUND_END =                // 】が見つかりません
    "\x81\x7a\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
constexpr const char* WRAPPED =
    "\x81\x79\x95\xb6\x93\xaa\x82\xa9\x82\xe7\x8c\x9f\x8d\xf5"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x7a";  // 【文頭から検索しました】
constexpr size_t PROMPT_SIZE = 64;
// A paste is read up to what the text could hold, in UTF-8, and its line end.
constexpr size_t PASTE_SIZE = 3 * SEARCH_TEXT_LIMIT + 2;

struct SearchState {
    char text[SEARCH_TEXT_LIMIT + 1];  // typed in the prompt so far
    uint16_t length;                   // bytes in text
    char last[SEARCH_TEXT_LIMIT + 1];  // the text last searched for
    uint16_t last_length;              // bytes in last; 0 before the first search
    char prompt[PROMPT_SIZE];          // the label and text, as the status row shows them
};
SearchState search = {};

void update_prompt() {
    std::snprintf(search.prompt, sizeof search.prompt, "%s%s", SEARCH_LABEL, search.text);
}

// Takes s whole or, when the text has no room for it, not at all, with the
// limit message as the document gives it.
void add_to_search_text(const char* s) {
    size_t length = std::strlen(s);
    if (search.length + length > SEARCH_TEXT_LIMIT) {
        show_limit_message();
        return;
    }
    std::memcpy(search.text + search.length, s, length + 1);
    search.length = static_cast<uint16_t>(search.length + length);
    update_prompt();
}

// The last whole character goes.
void remove_last_char() {
    uint16_t p = 0, last = 0;
    while (p < search.length) {
        last = p;
        p = static_cast<uint16_t>(p + (is_sjis_lead(static_cast<uint8_t>(search.text[p])) ? 2 : 1));
    }
    search.length = last;
    search.text[last] = '\0';
    update_prompt();
}

// A search text is one line: a paste goes in up to its first line end.
void paste_into_search_text() {
    uint8_t pasted[PASTE_SIZE];
    uint8_t held[SEARCH_TEXT_LIMIT + 2];
    size_t length = take_pasted_text(pasted, sizeof pasted);
    uint16_t replaced = 0;
    uint32_t count = length > sizeof pasted ? sizeof held
                                            : held_text_of_utf8(pasted, static_cast<uint32_t>(length), held,
                                                                sizeof held - 1, replaced);
    if (count >= sizeof held) {
        show_limit_message();
        return;
    }
    held[count] = '\0';
    for (uint32_t i = 0; i < count; ++i)
        if (held[i] == CR) held[i] = '\0';
    add_to_search_text(reinterpret_cast<const char*>(held));
}

// One key typed into the prompt, as handle_char_key takes it in the document.
void type_into_search_text(uint8_t code) {
    const char s[2] = {static_cast<char>(code), '\0'};
    if (code == TAB) {
        add_to_search_text(s);
    } else if (code == KEY_BACKSPACE.ascii) {
        remove_last_char();
    } else if (code < 0x20) {
        // Other control keys and keys without a character do nothing.
    } else if (editor_flags.kana_mode == 1 && code >= 0x21 && code <= 0x7E) {
        compose_kana(code);
    } else if (!is_sjis_lead(code)) {
        add_to_search_text(s);
    }
}

// Reads the text until Enter (or Ctrl+G) or Esc; true when there is one to
// look for. The status row is blank afterwards.
bool read_search_text() {
    search.length = 0;
    search.text[0] = '\0';
    update_prompt();
    set_composition_target(add_to_search_text, search.prompt);
    bool entered = false;
    for (;;) {
        show_preedit("");
        uint8_t scan = 0, ascii = 0;
        read_key(scan, ascii);
        const BiosKey key = {scan, ascii};
        if (ascii == KEY_ESC.ascii) break;
        if (ascii == KEY_ENTER.ascii || key == ctrl_key('g')) {
            entered = search.length > 0;
            break;
        }
        if (key == KEY_PASTE)
            paste_into_search_text();
        else if (key == KEY_F10)
            editor_flags.kana_mode = editor_flags.kana_mode == 0 ? 1 : 0;
        else
            type_into_search_text(ascii);
    }
    set_composition_target(nullptr, nullptr);
    clear_row(screen.text_rows);
    return entered;
}

// Looks for the last text from `from` on and moves the cursor to it; says so
// when the search went round the end, and when there is none, where the
// cursor stays.
void find_last_text(uint16_t from) {
    bool wrapped = false;
    int32_t at = find_text(reinterpret_cast<const uint8_t*>(search.last), search.last_length, from, wrapped);
    if (at < 0) {
        char message[PROMPT_SIZE];
        std::snprintf(message, sizeof message, "%s%s%s", NOT_FOUND_START, search.last, NOT_FOUND_END);
        draw_status(message);
        return;
    }
    move_cursor_to(static_cast<uint16_t>(at));
    show_text_change();
    if (wrapped) draw_status(WRAPPED);
}

}  // namespace

void search_text() {
    if (!read_search_text()) return;
    std::memcpy(search.last, search.text, search.length + 1);
    search.last_length = search.length;
    find_last_text(cursor.cursor_offset);
}

// The place at the cursor was found already: the search goes on from the
// character after it.
void search_again() {
    if (search.last_length == 0) {
        search_text();
        return;
    }
    find_last_text(next_char_offset(cursor.cursor_offset));
}

void reset_search() { search = {}; }
