// The document file: finding it, loading it whole and saving it back.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "text/private/change.h"
#include "text/private/utf8.h"
#include "text/text.h"

char argument_path[DOCUMENT_PATH_SIZE] = {};
char document_name[DOCUMENT_NAME_SIZE] = {};
char document_path[DOCUMENT_PATH_SIZE] = {};
bool save_failed = false;

namespace {

// "【" and "】" around the name, then "新規ファイルです" or "を開きました".
constexpr char OPEN_BRACKET[] = "\x81\x79";
constexpr char CLOSE_BRACKET[] = "\x81\x7a";
constexpr char NEW_FILE[] = "\x90\x56\x8b\x4b\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7";
constexpr char OPENED[] = "\x82\xf0\x8a\x4a\x82\xab\x82\xdc\x82\xb5\x82\xbd";
// "先頭" N "バイトを開きました" then "（残りは保持）" or "（残りは保持不可）":
// only the file's first N bytes are held, and the rest of the file is kept
// behind them on every save, or could not be kept.
constexpr char FIRST[] = "\x90\xe6\x93\xaa";
constexpr char BYTES[] = "\x83\x6f\x83\x43\x83\x67";
constexpr char REST_KEPT[] = "\x81\x69\x8e\x63\x82\xe8\x82\xcd\x95\xdb\x8e\x9d\x81\x6a";
constexpr char REST_LOST[] = "\x81\x69\x8e\x63\x82\xe8\x82\xcd\x95\xdb\x8e\x9d\x95\x73\x89\xc2\x81\x6a";
// "【古い写し *.miv-old-* を削除できませんでした】": a save in place has
// left its copy of the old bytes behind.
constexpr char OLD_COPY_LEFT[] =
    "\x81\x79\x8c\xc3\x82\xa2\x8e\xca\x82\xb5 *.miv-old-* \x82\xf0\x8d\xed\x8f\x9c\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x7a";

// The emergency copy is written in the document's own form, as a save
// would write it; write_document_form is safe in a signal handler.
size_t copy_in_document_form(const uint8_t* text, size_t length, uint8_t* out, size_t out_size) {
    return write_document_form(text, static_cast<uint32_t>(length), out, static_cast<uint32_t>(out_size));
}

// The emergency copy's place is fixed with the path, while nothing can go wrong yet.
void set_document_path(const char* path) {
    std::snprintf(document_path, sizeof document_path, "%s", path);
    prepare_emergency_copy(document_path, text_buffer.text, &text_buffer.text_length, TEXT_BUFFER_SIZE,
                           &editor_flags.modified);
    set_copy_encoder(copy_in_document_form);
}

// The file as read and as written: the held text in the document's form.
uint8_t file_bytes[MAX_FILE_BYTES + 1];

// The status row is Shift-JIS: a name in UTF-8 (as Linux names mostly are)
// shows in its Shift-JIS characters, 〓 for one that has none; a name that is
// not UTF-8 is taken as the Shift-JIS it then most likely is. A control byte,
// or a byte that is neither, shows as "?". A name that takes more than room
// cells (a byte each) is cut at a whole character and ends in "…".
void shown_name(char* out, size_t size, int room) {
    constexpr uint8_t ELLIPSIS[] = {0x81, 0x63};
    const uint8_t* name = reinterpret_cast<const uint8_t*>(document_name);
    uint32_t length = static_cast<uint32_t>(std::strlen(document_name));
    bool utf8 = true;
    for (uint32_t i = 0, used = 0; utf8 && i < length; i += used) {
        uint32_t code;
        used = decode_utf8(name + i, length - i, code);
        utf8 = used != 0;
    }
    uint8_t shown[2 * DOCUMENT_NAME_SIZE];
    uint16_t ends[DOCUMENT_NAME_SIZE];  // where each character shown ends
    int count = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++count) {
        uint8_t bytes[4] = {'?'};
        uint32_t used = 1, held = 1;
        uint32_t code = name[i];
        if (utf8) {
            used = decode_utf8(name + i, length - i, code);
            held = held_bytes_of(code, bytes);
            if (held == 0) {
                bytes[0] = GETA_MARK >> 8;
                bytes[1] = GETA_MARK & 0xFF;
                held = 2;
            }
        } else if (is_sjis_lead(name[i]) && i + 1 < length && name[i + 1] >= 0x40 && name[i + 1] <= 0xFC &&
                   name[i + 1] != 0x7F) {
            bytes[0] = name[i];
            bytes[1] = name[i + 1];
            used = held = 2;
        } else if (name[i] >= 0x20 && name[i] != 0x7F &&
                   (name[i] < 0x80 || (name[i] >= 0xA1 && name[i] <= 0xDF))) {
            bytes[0] = name[i];
        }
        if (held == 1 && (bytes[0] < 0x20 || bytes[0] == 0x7F)) bytes[0] = '?';
        std::memcpy(shown + n, bytes, held);
        n += held;
        ends[count] = static_cast<uint16_t>(n);
        i += used;
    }
    if (static_cast<int>(n) > room) {
        int k = 0;
        while (k < count && ends[k] + static_cast<int>(sizeof ELLIPSIS) <= room) ++k;
        n = k > 0 ? ends[k - 1] : 0;
        std::memcpy(shown + n, ELLIPSIS, sizeof ELLIPSIS);
        n += sizeof ELLIPSIS;
    }
    std::snprintf(out, size, "%.*s", static_cast<int>(n), reinterpret_cast<const char*>(shown));
}

// A form other than Shift-JIS with CR LF is named after the file name; where
// the status row has no room for it, the shorter wording is tried (when there
// is one), then the form is left out, and where the name alone is too long,
// the name is shortened.
void show_document_message(const char* what, const char* shorter = nullptr) {
    constexpr int BRACKETS = 4;  // 【 and 】
    int room = text_window.text_width / text_window.half_width_advance;
    int name_room = room - BRACKETS - static_cast<int>(std::strlen(what));
    char name[2 * DOCUMENT_NAME_SIZE];
    shown_name(name, sizeof name, name_room);
    char message[2 * DOCUMENT_NAME_SIZE + 96];
    const char* form = document_form_label();
    for (const char* said : {what, shorter}) {
        if (said == nullptr) continue;
        int length = std::snprintf(message, sizeof message, "%s%s%s%s%s%s", OPEN_BRACKET, name,
                                   form[0] != '\0' ? " " : "", form, CLOSE_BRACKET, said);
        if (length <= room) {
            record_status(message);
            return;
        }
    }
    std::snprintf(message, sizeof message, "%s%s%s%s", OPEN_BRACKET, name, CLOSE_BRACKET, what);
    record_status(message);
}

// Names the bytes of the file the held text stands for, in the file's own
// bytes (a converted text stands for more or fewer than it holds).
void show_first_part_message(uint32_t file_bytes_held, bool rest_kept) {
    char what[64], shorter[64];
    const char* rest = rest_kept ? REST_KEPT : REST_LOST;
    std::snprintf(what, sizeof what, "%s%u%s%s%s", FIRST, static_cast<unsigned>(file_bytes_held), BYTES,
                  OPENED, rest);
    std::snprintf(shorter, sizeof shorter, "%s%u%s%s", FIRST, static_cast<unsigned>(file_bytes_held), BYTES,
                  rest);
    show_document_message(what, shorter);
}

// A character that cannot be held, for the message that refuses the file:
// its UTF-8 bytes, or nothing for an invisible one that would only move the
// rest of the line about on the terminal.
void refused_character_text(uint32_t code, char* out) {
    bool invisible = (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                     (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF ||
                     (code >= 0xFFF9 && code <= 0xFFFB) || (code >= 0xE0000 && code <= 0xE007F);
    uint32_t n = invisible ? 0 : encode_utf8(code, reinterpret_cast<uint8_t*>(out));
    out[n] = '\0';
}

[[noreturn]] void fail(const char* message) {
    restore_video();
    print_line(message);
    end_process(0);
}

}  // namespace

// The path may be as long as the host allows; it is never cut short. A new
// document is saved at the path named, in the directory named there, and
// only a regular file that is none of the editor's own is opened.
int resolve_document_path() {
    switch (document_find(argument_path)) {
        case DocumentFound::missing:
            set_document_path(argument_path);
            return -1;
        case DocumentFound::file:
            set_document_path(argument_path);
            return 0;
        case DocumentFound::illegal:
            break;
    }
    restore_video();
    print_line("\nIllegal filename [%s]\n\n", argument_path);
    end_process(0);
}

void new_document() {
    reset_document_form();
    clear_text();
    set_cursor(0, 0);
    record_redraw_rows(REDRAW_ALL);
    editor_flags.modified = 0;
    show_document_message(NEW_FILE);
}

// Holds at most MAX_TEXT_BYTES bytes, at a whole character; of a longer file
// the status row says how much of it is held, and that the rest is kept
// behind it on every save (or could not be kept, and a save asks first). An
// empty file is an empty document of the default form, as a save writes one.
// A UTF-8 file holding a character the editor has no code for is refused
// before anything is shown.
void load_document() {
    bool more = false;
    long read = document_read(document_path, file_bytes, MAX_FILE_BYTES, more);
    if (read == DOCUMENT_READ_ERROR) fail("File Read Error !\n");
    if (read < 0) fail("File Open Error !\n");
    HeldText held =
        read_document_form(file_bytes, static_cast<uint32_t>(read), !more, text_buffer.text, MAX_TEXT_BYTES);
    // A long file whose first part is ASCII only (but for a character that
    // the end of what was read may cut off) is UTF-8 when the rest is: the
    // held text reads the same either way, but what is typed is saved so.
    long ascii = 0;
    if (more)
        ascii = std::find_if(file_bytes, file_bytes + read, [](uint8_t b) { return b >= 0x80; }) - file_bytes;
    if (more && !document_form.utf8 && held.refused == 0 && read - ascii < 4) {
        Utf8Scan scan = {{}, 0, true, false};
        uint8_t piece[4096];
        for (uint64_t at = static_cast<uint64_t>(ascii); scan.valid;) {
            long n = document_read_beyond(at, piece, sizeof piece);
            scan_utf8(scan, piece, static_cast<uint32_t>(n), n <= 0);
            if (n <= 0) break;
            at += static_cast<uint64_t>(n);
        }
        document_form.utf8 = scan.valid && scan.beyond_ascii;
    }
    if (held.refused != 0) {
        char message[96], character[8];
        refused_character_text(held.refused, character);
        std::snprintf(message, sizeof message, "\nCannot hold U+%04X [%%s] in line %u !\n",
                      static_cast<unsigned>(held.refused), static_cast<unsigned>(held.refused_line));
        restore_video();
        print_line(message, character);
        end_process(0);
    }
    cursor.cursor_line = 0;
    cursor.cursor_col = 0;
    // A converted text may stand for fewer bytes than were read.
    RestKept rest = document_keep_rest(held.file_used);
    set_text_length(held.held_length);
    set_cursor(0, 0);
    record_redraw_rows(REDRAW_ALL);
    if (rest == RestKept::none)
        show_document_message(OPENED);
    else
        show_first_part_message(held.file_used, rest == RestKept::kept);
    editor_flags.modified = 0;
}

void note_old_copy_left() {
    if (take_old_copy_left()) record_status(OLD_COPY_LEFT);
}

// The file is replaced as a whole or not at all, so a failed save loses
// neither the file on disk nor the text in memory: the status step says what
// went wrong and the user can go on editing. A file that another program
// changed or replaced since it was read is written over only when the caller
// says so, after asking; so is a file whose rest could not be kept.
SaveResult save_document(uint8_t leave) {
    // Without its rest the file would lose it: only on the user's word.
    if ((leave & SAVE_WITHOUT_REST) == 0 && document_rest_lost()) return SaveResult::rest_lost;
    bool overwrite_changed = (leave & SAVE_OVER_CHANGED_FILE) != 0;
    ReplaceResult result;
    // A file put at the name between the look and the write is not written:
    // the look is taken again, and the question asked again.
    do {
        if (!overwrite_changed && document_changed(document_path)) return SaveResult::changed_on_disk;
        overwrite_changed = false;
        uint32_t length =
            write_document_form(text_buffer.text, static_cast<uint32_t>(text_buffer.text_length - 2),
                                file_bytes, sizeof file_bytes);
        result = file_replace(document_path, file_bytes, length);
    } while (result == ReplaceResult::changed);
    switch (result) {
        case ReplaceResult::ok:
            editor_flags.modified = 0;
            note_saved();
            return SaveResult::saved;
        case ReplaceResult::open_error:
            save_failed = true;
            record_status("File Open Error !");
            return SaveResult::failed;
        case ReplaceResult::write_error:
        case ReplaceResult::changed:
            break;
    }
    save_failed = true;
    record_status("File Write Error !");
    return SaveResult::failed;
}
