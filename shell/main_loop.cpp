// The key loop: one key, one command. Bindings are matched on the whole
// (scan, ascii) pair; every other key is a character for handle_char_key.
#include <cstdio>
#include <cstring>
#include <string>

#include "display/config.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

namespace {

constexpr const char* KANA_ON = "\x81\x79\x82\xa9\x82\xc8\x81\x7a";   // 【かな】
constexpr const char* KANA_OFF = "\x81\x79\x92\xbc\x90\xda\x81\x7a";  // 【直接】
constexpr const char* LEARNING_ON =                                   // 【辞書学習ON】
    "\x81\x79\x8e\xab\x8f\x91\x8a\x77\x8f\x4b"
    "ON\x81\x7a";
constexpr const char* LEARNING_OFF =  // 【辞書学習OFF】
    "\x81\x79\x8e\xab\x8f\x91\x8a\x77\x8f\x4b"
    "OFF\x81\x7a";
constexpr const char* SAVE_PROMPT =  // テキストを保存しますか？（y/n/Esc）
    "\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xf0\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"
    "\x81\x69y/n/Esc\x81\x6a";
constexpr const char* QUIT_PROMPT =  // 修正テキストを保存しますか？（y/n/Esc）
    "\x8f\x43\x90\xb3\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xf0\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7"
    "\x82\xa9\x81\x48\x81\x69y/n/Esc\x81\x6a";
constexpr const char* CHANGED_PROMPT =  // ファイルが変更されています。上書きしますか？（y/n/Esc）
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x95\xcf\x8d\x58\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
    "\x82\xb7\x81\x42\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48\x81\x69y/n/Esc\x81\x6a";
constexpr const char* WITHOUT_REST_PROMPT =  // 残りは保持できません。先頭だけ保存しますか？（y/n/Esc）
    "\x8e\x63\x82\xe8\x82\xcd\x95\xdb\x8e\x9d\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\x90\xe6"
    "\x93\xaa\x82\xbe\x82\xaf\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48\x81\x69y/n/Esc\x81\x6a";
constexpr const char* SIZE_START =  // 【テキストサイズ =
    "\x81\x79\x83\x65\x83\x4c\x83\x58\x83\x67\x83\x54\x83\x43\x83\x59 = ";
constexpr const char* SIZE_MIDDLE = " : ";
constexpr const char* SIZE_END = "%\x81\x7a";  // %】

// Rows 0 to 6 of the help screen, the same in every build; row 7 ends with
// the build's version tag.
constexpr const char* HELP_LINES[] = {
    // Ｆ１        ：ヘルプ表示       Ｃｔｒｌ＋Ｃ：１行コピー
    "\x82\x65\x82\x50        \x81\x46\x83\x77\x83\x8b\x83\x76\x95\x5c\x8e\xa6       "
    "\x82\x62\x82\x94\x82\x92\x82\x8c\x81\x7b\x82\x62\x81\x46\x82\x50\x8d\x73\x83\x52\x83\x73\x81\x5b",
    // Ｆ２        ：上書き保存       Ｃｔｒｌ＋Ｄ：１行削除
    "\x82\x65\x82\x51        \x81\x46\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6       "
    "\x82\x62\x82\x94\x82\x92\x82\x8c\x81\x7b\x82\x63\x81\x46\x82\x50\x8d\x73\x8d\xed\x8f\x9c",
    // Ｆ３        ：終了             Ｃｔｒｌ＋Ｖ：１行挿入
    "\x82\x65\x82\x52        \x81\x46\x8f\x49\x97\xb9             "
    "\x82\x62\x82\x94\x82\x92\x82\x8c\x81\x7b\x82\x75\x81\x46\x82\x50\x8d\x73\x91\x7d\x93\xfc",
    // Ｆ４        ：辞書学習ON/OFF   Ｃｔｒｌ＋Ｉ：文書サイズ表示
    "\x82\x65\x82\x53        \x81\x46\x8e\xab\x8f\x91\x8a\x77\x8f\x4bON/OFF   "
    "\x82\x62\x82\x94\x82\x92\x82\x8c\x81\x7b\x82\x68\x81\x46\x95\xb6\x8f\x91\x83\x54\x83\x43\x83\x59"
    "\x95\x5c\x8e\xa6",
    // Ｆ７(TAB)   ：全角カタカナ変換 Ｃｔｒｌ＋Ｔ：文頭へジャンプ
    "\x82\x65\x82\x56(TAB)   \x81\x46\x91\x53\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69\x95\xcf\x8a\xb7 "
    "\x82\x62\x82\x94\x82\x92\x82\x8c\x81\x7b\x82\x73\x81\x46\x95\xb6\x93\xaa\x82\xd6\x83\x57\x83\x83"
    "\x83\x93\x83\x76",
    // Ｆ８        ：半角英数変換     Ｃｔｒｌ＋Ｅ：文末へジャンプ
    "\x82\x65\x82\x57        \x81\x46\x94\xbc\x8a\x70\x89\x70\x90\x94\x95\xcf\x8a\xb7     "
    "\x82\x62\x82\x94\x82\x92\x82\x8c\x81\x7b\x82\x64\x81\x46\x95\xb6\x96\x96\x82\xd6\x83\x57\x83\x83"
    "\x83\x93\x83\x76",
    // Ｆ９(S-TAB) ：全角英数変換     Home/End    ：行頭／行末
    "\x82\x65\x82\x58(S-TAB) \x81\x46\x91\x53\x8a\x70\x89\x70\x90\x94\x95\xcf\x8a\xb7     "
    "Home/End    \x81\x46\x8d\x73\x93\xaa\x81\x5e\x8d\x73\x96\x96",
};
// Ｆ１０      ：かな／直接切替   <MIV for Orvitask Pro TAG>
constexpr const char* HELP_LAST_LINE_START =
    "\x82\x65\x82\x50\x82\x4f      \x81\x46\x82\xa9\x82\xc8\x81\x5e\x92\xbc\x90\xda\x90\xd8\x91\xd6   ";
constexpr const char* HELP_TAG_START = "<MIV for Orvitask Pro ";

constexpr size_t length_of(const char* s) { return std::char_traits<char>::length(s); }
// Every column is padded to its width, so the lines have these byte lengths.
static_assert(length_of(HELP_LINES[0]) == 55 && length_of(HELP_LINES[1]) == 53 &&
              length_of(HELP_LINES[2]) == 53);
static_assert(length_of(HELP_LINES[3]) == 59 && length_of(HELP_LINES[4]) == 59 &&
              length_of(HELP_LINES[5]) == 59);
static_assert(length_of(HELP_LINES[6]) == 55);
static_assert(length_of(HELP_LAST_LINE_START) + length_of(HELP_TAG_START) + length_of(VERSION_TAG) + 1 == 59);

void write_status(const char* text) {
    draw_row(reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(std::strlen(text)),
             screen.text_rows, 0);
}

void insert_byte(uint8_t code) {
    const char s[2] = {static_cast<char>(code), '\0'};
    insert_text(s);
    show_text_change();
}

}  // namespace

// Waits for one of the answers Y, y, N, n or Esc; every other key is ignored
// and the prompt stays. The console input gives Ctrl+C and Ctrl+Break as the
// plain code 3 (or 0), so at a prompt they are other keys too: they neither
// answer nor stop the program, and no edit can be lost by them.
static uint8_t read_answer() {
    for (;;) {
        uint8_t answer = console_read_key();
        flush_keyboard();
        switch (answer) {
            case 'Y':
            case 'y':
            case 'N':
            case 'n':
            case KEY_ESC.ascii:
                return answer;
            default:
                break;
        }
    }
}

// The prompt is answered as the save and quit prompts are; anything but y
// leaves the row blank for editing to go on.
namespace {

bool ask_before_writing(const char* prompt) {
    write_status(prompt);
    uint8_t answer = read_answer();
    if (answer == 'Y' || answer == 'y') return true;
    clear_row(screen.text_rows);
    return false;
}

}  // namespace

// Asks before a save writes over a file that changed on disk since it was
// read; true when the answer is y.
static bool ask_overwrite_changed_file() { return ask_before_writing(CHANGED_PROMPT); }

// Asks before a save writes a long document whose rest could not be kept,
// so that only the held text would remain; true when the answer is y.
static bool ask_save_without_rest() { return ask_before_writing(WITHOUT_REST_PROMPT); }

// The help screen and the size display, at the end of the file.
static void show_help();
static void show_text_size();

namespace {

// Each command tells whether the loop goes on.
bool help_command() {
    show_help();
    redraw_rows(REDRAW_ALL);
    return true;
}

// Saves, asking first when the save would lose the file's rest or another
// program changed the file since it was read; false when nothing was saved
// (the status row then says why, or is blank after the answer no).
bool save_asking() {
    uint8_t leave = 0;
    for (;;) {
        SaveResult result = save_document(leave);
        if (result == SaveResult::rest_lost) {
            if (!ask_save_without_rest()) return false;
            leave |= SAVE_WITHOUT_REST;
        } else if (result == SaveResult::changed_on_disk) {
            // The look taken before the question still holds: a file put
            // there while it was asked is not written over unasked.
            if (!ask_overwrite_changed_file()) return false;
            leave |= SAVE_OVER_CHANGED_FILE;
        } else {
            show_text_change();
            return result == SaveResult::saved;
        }
    }
}

// A failed save has already put its message in the status row; it stays
// there instead of being cleared.
bool save_command() {
    write_status(SAVE_PROMPT);
    uint8_t answer = read_answer();
    if ((answer == 'Y' || answer == 'y') && !save_asking()) return true;
    clear_row(screen.text_rows);
    note_old_copy_left();
    show_text_change();
    return true;
}

// The program ends only when the changes are saved or given up: after a
// failed save the editor goes on with the message shown and the document
// still modified, so the next F3 asks again. Given up after a save has
// failed, the changes still go to the emergency copy, so that a document
// that could not be saved is not lost by quitting.
bool quit_command() {
    if (editor_flags.modified != 1) return false;
    write_status(QUIT_PROMPT);
    uint8_t answer = read_answer();
    if (answer == 'Y' || answer == 'y') return !save_asking();
    if (answer == 'N' || answer == 'n') {
        if (save_failed) write_emergency_copy();
        return false;
    }
    clear_row(screen.text_rows);
    return true;
}

bool learning_command() {
    editor_flags.learning = editor_flags.learning == 0 ? 1 : 0;
    write_status(editor_flags.learning == 1 ? LEARNING_ON : LEARNING_OFF);
    return true;
}

bool kana_command() {
    editor_flags.kana_mode = editor_flags.kana_mode == 0 ? 1 : 0;
    write_status(editor_flags.kana_mode == 1 ? KANA_ON : KANA_OFF);
    return true;
}

// A text-store operation, then what it leaves the display to draw.
template <void (*operation)()>
bool run() {
    operation();
    show_text_change();
    return true;
}

// Delete takes the character at the cursor, a line end (CR LF) as one
// character, so that the next line joins this one; the cursor stays. The
// terminating CR LF is not the document's, so at the end nothing happens.
bool delete_command() {
    if (cursor.cursor_offset >= text_buffer.text_length - 2) return true;
    delete_chars(1);
    show_text_change();
    return true;
}

template <int copy_only>
bool cut_command() {
    cut_line(copy_only);
    show_text_change();
    return true;
}

// "N文字を〓にしました": how many pasted characters had no code.
constexpr const char* PASTE_REPLACED =
    "\x95\xb6\x8e\x9a\x82\xf0\x81\xac\x82\xc9\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// UTF-8 takes at most three bytes for each byte it is held in.
constexpr size_t PASTE_BUFFER_SIZE = 3 * MAX_TEXT_BYTES;

// Pasted text goes in as document text, in kana input as in direct input:
// never through the composer, never near the dictionary. A paste that does
// not fit is refused whole, like any insertion; the cursor ends behind it.
bool paste_command() {
    static uint8_t pasted[PASTE_BUFFER_SIZE];
    static uint8_t held[MAX_TEXT_BYTES + 1];
    size_t length = take_pasted_text(pasted, sizeof pasted);
    uint32_t room = MAX_TEXT_BYTES - static_cast<uint32_t>(text_buffer.text_length - 2);
    uint16_t replaced = 0;
    uint32_t count = length > sizeof pasted
                         ? room + 1
                         : held_text_of_utf8(pasted, static_cast<uint32_t>(length), held, room, replaced);
    if (count > room) {
        show_limit_message();
        return true;
    }
    if (count == 0) return true;
    held[count] = '\0';
    uint32_t end = cursor.cursor_offset + count;
    insert_text(reinterpret_cast<const char*>(held));
    show_text_change();
    // insert_text leaves the cursor at most one display line on. The cursor
    // goes no further than the last line the line table holds, where a step
    // right goes round to the start of that line.
    while (cursor.cursor_offset < end) {
        uint16_t before = cursor.cursor_offset;
        int16_t col = cursor.cursor_col, line = cursor.cursor_line;
        cursor_right();
        show_text_change();
        if (cursor.cursor_offset > before) continue;
        hide_cursor();
        set_cursor(col, line);
        show_cursor();
        break;
    }
    if (replaced > 0) {
        char message[32];
        std::snprintf(message, sizeof message, "\x81\x79%u%s\x81\x7a", static_cast<unsigned>(replaced),
                      PASTE_REPLACED);
        write_status(message);
    }
    return true;
}

struct KeyBinding {
    BiosKey key;
    bool (*command)();
    UndoRun run = UndoRun::other;  // how its change joins the one before for undo
};

constexpr KeyBinding KEY_BINDINGS[] = {
    {KEY_F1, help_command},
    {KEY_F2, save_command},
    {KEY_F3, quit_command},
    {KEY_F4, learning_command},
    {KEY_F10, kana_command},
    {KEY_LEFT, run<cursor_left>},
    {KEY_RIGHT, run<cursor_right>},
    {KEY_UP, run<cursor_up>},
    {KEY_DOWN, run<cursor_down>},
    {KEY_PGUP, run<page_up>},
    {KEY_PGDN, run<page_down>},
    {KEY_HOME, run<line_home>},
    {KEY_END, run<line_end>},
    {KEY_DELETE, delete_command, UndoRun::deleting},
    {ctrl_key('f'), run<search_text>},
    {ctrl_key('g'), run<search_again>},
    {ctrl_key('z'), run<undo_change>},
    {ctrl_key('y'), run<redo_change>},
    {ctrl_key('e'), run<text_end>},
    {ctrl_key('t'), run<text_top>},
    {ctrl_key('c'), cut_command<1>},  // copy the line
    {ctrl_key('d'), cut_command<0>},  // cut the line
    {ctrl_key('v'), run<paste_line>},
    {ctrl_key('i'), run<show_text_size>},  // not Tab, which has the same character code
    {KEY_PASTE, paste_command},
};

}  // namespace

void main_loop() {
    for (;;) {
        uint8_t scan = 0, ascii = 0;
        read_key(scan, ascii);
        const KeyBinding* binding = nullptr;
        for (const KeyBinding& b : KEY_BINDINGS)
            if (b.key == BiosKey{scan, ascii}) {
                binding = &b;
                break;
            }
        if (binding == nullptr) {
            handle_char_key(ascii);
            continue;
        }
        begin_undo_step(binding->run);
        if (!binding->command()) return;
    }
}

namespace {

// How a character key's change joins the one before it in the undo history:
// typed characters and a run of Backspace are one step; Enter, and what the
// composer puts in, are steps of their own.
UndoRun undo_run_of_char(uint8_t code) {
    if (code == KEY_BACKSPACE.ascii) return UndoRun::backspace;
    if (code == TAB) return UndoRun::typing;
    if (code < 0x20 || is_sjis_lead(code)) return UndoRun::other;
    if (editor_flags.kana_mode == 1 && code <= 0x7E && code != ' ') return UndoRun::other;
    return UndoRun::typing;
}

}  // namespace

void handle_char_key(uint8_t code) {
    begin_undo_step(undo_run_of_char(code));
    if (code == TAB) {
        insert_byte(TAB);
    } else if (code == KEY_ENTER.ascii) {
        insert_text("\r\n");
        show_text_change();
    } else if (code == KEY_BACKSPACE.ascii) {
        if (cursor.cursor_line == 0 && cursor.cursor_col == 0) return;
        step_left();
        delete_chars(1);
        show_text_change();
    } else if (code < 0x20) {
        // Unbound control keys, Esc, and 0 for unbound extended keys.
    } else if (editor_flags.kana_mode == 1 && code >= 0x21 && code <= 0x7E) {
        compose_kana(code);
        show_dictionary_notice();
    } else if (is_sjis_lead(code)) {
        // A lead byte alone would break the character after it.
    } else {
        insert_byte(code);
    }
}

// The help screen waits for any key; like a prompt it takes Ctrl+C and
// Ctrl+Break as ordinary keys that end it.
static void show_help() {
    clear_screen();
    int16_t row = 0;
    for (const char* line : HELP_LINES) {
        draw_row(reinterpret_cast<const uint8_t*>(line), static_cast<int16_t>(std::strlen(line)), row, 0);
        ++row;
    }
    char last[96];
    std::snprintf(last, sizeof last, "%s%s%s>", HELP_LAST_LINE_START, HELP_TAG_START, VERSION_TAG);
    draw_row(reinterpret_cast<const uint8_t*>(last), static_cast<int16_t>(std::strlen(last)), row, 0);
    console_read_key();
    flush_keyboard();
    clear_screen();
}

// The percentage is taken from text_length with its terminating CR LF, as a
// 32-bit product, so a 158-byte document already shows 1 %.
static void show_text_size() {
    uint16_t content_length = static_cast<uint16_t>(text_buffer.text_length - 2);
    uint32_t percent = static_cast<uint32_t>(text_buffer.text_length) * 100u / MAX_TEXT_BYTES;
    char line[64];
    std::snprintf(line, sizeof line, "%s%u%s%u%s", SIZE_START, static_cast<unsigned>(content_length),
                  SIZE_MIDDLE, static_cast<unsigned>(percent), SIZE_END);
    write_status(line);
}
