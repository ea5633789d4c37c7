// The forms a document file may take around the held Shift-JIS text with
// CR LF: UTF-8 (with or without a byte order mark) and LF line ends. Table
// driven and allocation free, so that writing may happen in a signal handler.
#include <cstring>

#include "platform/jis_codes.h"
#include "platform/platform.h"
#include "platform/code_table.h"
#include "text/private/utf8.h"
#include "text/text.h"

DocumentForm document_form = {};

namespace {

// Characters without a Shift-JIS code that a UTF-8 document holds under
// codes of the user-defined area, a code for each distinct character, given
// out in order as the file is read and text pasted, and kept while the
// document is open (an undone paste may come back).
struct UserArea {
    uint32_t characters[USER_AREA_CODES];  // by user_area_index; 0 for a code not given out
    uint16_t sorted[USER_AREA_CODES];      // the indices given out, by their characters
    uint16_t count;
};
UserArea user_area = {};

// The character each ambiguous code stands for in a UTF-8 document, as a
// save writes it, for the screen; 0 (Windows' form) in a Shift-JIS one.
uint16_t ambiguous_characters[CODE_TABLE_AMBIGUOUS_COUNT] = {};

constexpr uint8_t BOM[] = {0xEF, 0xBB, 0xBF};
constexpr uint32_t GETA_UNICODE = 0x3013;  // 〓
constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST = 0xFF61;
constexpr uint8_t HALF_WIDTH_KATAKANA_LOW = 0xA1;
constexpr uint8_t HALF_WIDTH_KATAKANA_HIGH = 0xDF;
static_assert(CODE_TABLE_AMBIGUOUS_COUNT <= 8, "one bit of DocumentForm for each ambiguous code");

bool is_half_width_katakana(uint8_t b) {
    return b >= HALF_WIDTH_KATAKANA_LOW && b <= HALF_WIDTH_KATAKANA_HIGH;
}
bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

uint32_t decode_utf8(const uint8_t* p, uint32_t n, uint32_t& code) {
    uint8_t b = p[0];
    if (b < 0x80) {
        code = b;
        return 1;
    }
    uint32_t length = b >= 0xC2 && b <= 0xDF   ? 2
                      : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xF0 && b <= 0xF4 ? 4
                                               : 0;
    if (length == 0 || length > n) return 0;
    code = b & (0x7F >> length);
    for (uint32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

namespace {

// The code of a held character (0 when none), found by binary search.
uint16_t sjis_of_unicode(uint32_t code) {
    size_t low = 0, high = CODE_TABLE_BY_UNICODE_COUNT;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (CODE_TABLE_BY_UNICODE[mid].unicode < code)
            low = mid + 1;
        else
            high = mid;
    }
    bool found = low < CODE_TABLE_BY_UNICODE_COUNT && CODE_TABLE_BY_UNICODE[low].unicode == code;
    return found ? CODE_TABLE_BY_UNICODE[low].sjis : 0;
}

// The character of a two-byte code in this document, 0 when it has none.
uint32_t unicode_of_sjis(uint16_t sjis) {
    uint8_t lead = static_cast<uint8_t>(sjis >> 8);
    if (!is_sjis_lead(lead) || !is_trail(static_cast<uint8_t>(sjis))) return 0;
    if (lead >= CODE_TABLE_IBM_FIRST_LEAD && lead < CODE_TABLE_IBM_FIRST_LEAD + CODE_TABLE_IBM_LEADS)
        return CODE_TABLE_IBM[(lead - CODE_TABLE_IBM_FIRST_LEAD) * TRAILS_PER_LEAD +
                              trail_index(static_cast<uint8_t>(sjis))];
    int index = user_area_index(sjis);
    if (index >= 0) return user_area.characters[index];
    if (lead > 0xEF) return 0;
    uint16_t jis = sjis_to_jis(sjis);
    int row = (jis >> 8) - 0x21, cell = (jis & 0xFF) - 0x21;
    if (row < 0 || row >= 94 || cell < 0 || cell >= 94) return 0;
    int k = ambiguous_code_index(sjis);
    if (k < 0) return CODE_TABLE_UNICODE[row * 94 + cell];
    const DocumentForm& f = document_form;
    uint8_t bit = static_cast<uint8_t>(1u << k);
    // A code the file never showed follows the file's other ambiguous codes.
    bool windows = (f.forms_seen & bit) != 0 ? (f.windows_forms & bit) != 0
                                             : f.forms_seen != 0 && f.windows_forms == f.forms_seen;
    return windows ? CODE_TABLE_AMBIGUOUS[k].windows_form : CODE_TABLE_AMBIGUOUS[k].jis_form;
}

}  // namespace

uint32_t held_bytes_of(uint32_t code, uint8_t* out) {
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code >= HALF_WIDTH_KATAKANA_FIRST &&
        code <= HALF_WIDTH_KATAKANA_FIRST + (HALF_WIDTH_KATAKANA_HIGH - HALF_WIDTH_KATAKANA_LOW)) {
        out[0] = static_cast<uint8_t>(HALF_WIDTH_KATAKANA_LOW + (code - HALF_WIDTH_KATAKANA_FIRST));
        return 1;
    }
    uint16_t sjis = sjis_of_unicode(code);
    if (sjis == 0) return 0;
    out[0] = static_cast<uint8_t>(sjis >> 8);
    out[1] = static_cast<uint8_t>(sjis);
    return 2;
}

namespace {

// The user-defined code of a character without a Shift-JIS code, given out
// now where it has none (while codes are left); 0 when it cannot have one.
uint16_t user_area_code_of(uint32_t code) {
    UserArea& area = user_area;
    size_t low = 0, high = area.count;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (area.characters[area.sorted[mid]] < code)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < area.count && area.characters[area.sorted[low]] == code)
        return user_area_code(area.sorted[low]);
    if (area.count >= USER_AREA_CODES) return 0;
    uint16_t index = area.count++;
    area.characters[index] = code;
    std::memmove(area.sorted + low + 1, area.sorted + low, (area.count - 1 - low) * sizeof area.sorted[0]);
    area.sorted[low] = index;
    return user_area_code(index);
}

// Tells the screen which character of each ambiguous code the document
// writes, as it learns them.
void note_ambiguous_forms() {
    for (size_t k = 0; k < CODE_TABLE_AMBIGUOUS_COUNT; ++k)
        ambiguous_characters[k] =
            document_form.utf8 ? static_cast<uint16_t>(unicode_of_sjis(CODE_TABLE_AMBIGUOUS[k].sjis)) : 0;
    note_ambiguous_characters(ambiguous_characters);
}

// A character as held bytes in this document: by its Shift-JIS code, else,
// in a UTF-8 document, by a user-defined code; 0 when it has neither. Both
// characters of an ambiguous code (〜 and ～) read the same, so a UTF-8
// document holds only the first it meets under that code (as the form it
// writes) and the other as a character without one.
uint32_t held_bytes_in_document(uint32_t code, uint8_t* out) {
    uint32_t count = held_bytes_of(code, out);
    if (!document_form.utf8) return count;
    int k = count == 2 ? ambiguous_code_index(static_cast<uint16_t>(out[0] << 8 | out[1])) : -1;
    if (k >= 0) {
        uint8_t bit = static_cast<uint8_t>(1u << k);
        bool windows = CODE_TABLE_AMBIGUOUS[k].windows_form == code;
        bool seen = (document_form.forms_seen & bit) != 0;
        if (seen && ((document_form.windows_forms & bit) != 0) != windows) count = 0;
        document_form.forms_seen |= bit;
        if (windows && !seen) document_form.windows_forms |= bit;
        if (!seen) note_ambiguous_forms();
    }
    if (count != 0) return count;
    uint16_t sjis = user_area_code_of(code);
    if (sjis == 0) return 0;
    out[0] = static_cast<uint8_t>(sjis >> 8);
    out[1] = static_cast<uint8_t>(sjis);
    return 2;
}

// Valid UTF-8 with at least one character outside ASCII; a character cut off
// by the end of what was read counts as valid when the file goes on.
bool is_utf8_text(const uint8_t* p, uint32_t n, bool whole_file) {
    bool beyond_ascii = false;
    for (uint32_t i = 0; i < n;) {
        uint32_t code;
        uint32_t length = decode_utf8(p + i, n - i, code);
        if (length == 0) return !whole_file && n - i < 4 && beyond_ascii && p[i] >= 0xC2;
        beyond_ascii = beyond_ascii || code >= 0x80;
        i += length;
    }
    return beyond_ascii;
}

// Only ASCII and half-width katakana: such a Shift-JIS file may happen to be
// valid UTF-8 (ﾅｲ is U+0172), but then of characters without a Shift-JIS code.
bool is_ascii_and_katakana(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] >= 0x80 && !is_half_width_katakana(p[i])) return false;
    return true;
}

// Whether every character of the file's UTF-8 reading beyond ASCII is one
// of Latin-1's (U+0080 ... U+00FF): é, ü, ç and the like, as Western text
// holds them. A Shift-JIS file of half-width katakana reads so only where
// each pair of its kana begins with ﾂ or ﾃ, so such a file is taken as the
// UTF-8 it far more likely is.
bool only_latin1_beyond_ascii(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n;) {
        uint32_t code = 0;
        uint32_t length = decode_utf8(p + i, n - i, code);
        if (length == 0) return true;  // cut off by the end of what was read
        if (code > 0xFF) return false;
        i += length;
    }
    return true;
}

// Whether the last byte of the text is a lead byte with nothing after it,
// reading the text from its start a character at a time.
bool ends_in_lone_lead_byte(const uint8_t* text, uint32_t length) {
    uint32_t i = 0;
    while (i < length) {
        if (!is_sjis_lead(text[i])) {
            ++i;
        } else if (i + 1 == length) {
            return true;
        } else {
            i += 2;
        }
    }
    return false;
}

HeldText read_form(const uint8_t* file, uint32_t length, bool utf8, uint8_t* text, uint16_t capacity) {
    reset_document_form();
    bool has_cr = std::memchr(file, CR, length) != nullptr;
    document_form.lf_line_ends = !has_cr && std::memchr(file, LF, length) != nullptr;
    document_form.utf8 = utf8;
    HeldText held = {};
    uint32_t at = 0;
    if (document_form.utf8 && length >= 3 && std::memcmp(file, BOM, 3) == 0) {
        document_form.byte_order_mark = true;
        at = 3;
    }
    uint32_t line = 1;
    // Shift-JIS with CR LF is held as it is.
    if (!document_form.utf8 && !document_form.lf_line_ends) {
        held.held_length = static_cast<uint16_t>(length < capacity ? length : capacity);
        std::memcpy(text, file, held.held_length);
        at = held.held_length;
    }
    while (at < length) {
        uint8_t bytes[4];
        uint32_t used = 1, count = 1;
        uint32_t code = file[at];
        if (document_form.utf8) {
            used = decode_utf8(file + at, length - at, code);
            if (used == 0) break;  // cut off by the end of what was read
            count = held_bytes_in_document(code, bytes);
            if (count == 0) {
                held.refused = code;
                held.refused_line = line;
                return held;
            }
        } else {
            bytes[0] = file[at];
        }
        if (document_form.lf_line_ends && code == LF) {
            bytes[0] = CR;
            bytes[1] = LF;
            count = 2;
        }
        if (held.held_length + count > capacity) break;
        std::memcpy(text + held.held_length, bytes, count);
        held.held_length = static_cast<uint16_t>(held.held_length + count);
        at += used;
        if (code == LF || (code == CR && (at >= length || file[at] != LF))) ++line;
    }
    // Cut short, the held text never ends in the first byte of a character
    // whose second did not fit: that character stays whole in the rest.
    if (!document_form.utf8 && at < length && ends_in_lone_lead_byte(text, held.held_length)) {
        --held.held_length;
        --at;
    }
    held.file_used = at;
    note_ambiguous_forms();
    return held;
}

}  // namespace

HeldText read_document_form(const uint8_t* file, uint32_t length, bool whole_file, uint8_t* text,
                            uint16_t capacity) {
    bool utf8 = is_utf8_text(file, length, whole_file);
    HeldText held = read_form(file, length, utf8, text, capacity);
    if ((held.refused != 0 || user_area.count > 0) && is_ascii_and_katakana(file, length) &&
        !(held.refused == 0 && only_latin1_beyond_ascii(file, length)))
        held = read_form(file, length, false, text, capacity);
    return held;
}

void reset_document_form() {
    document_form = {};
    user_area.count = 0;
    std::memset(user_area.characters, 0, sizeof user_area.characters);
    note_user_area_characters(user_area.characters);
    note_ambiguous_forms();
}

uint32_t write_document_form(const uint8_t* text, uint32_t length, uint8_t* out, uint32_t size) {
    const DocumentForm& f = document_form;
    uint32_t n = 0;
    // Counts on past size, so that the caller learns what it would take.
    auto put = [&](const uint8_t* bytes, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k, ++n)
            if (n < size) out[n] = bytes[k];
    };
    if (f.utf8 && f.byte_order_mark) put(BOM, 3);
    for (uint32_t i = 0; i < length;) {
        uint8_t b = text[i];
        if (f.lf_line_ends && b == CR && i + 1 < length && text[i + 1] == LF) {
            put(&LF, 1);
            i += 2;
            continue;
        }
        if (!f.utf8 || b < 0x80) {
            put(&b, 1);
            ++i;
            continue;
        }
        uint32_t code = GETA_UNICODE;
        uint32_t used = 1;
        if (is_half_width_katakana(b)) {
            code = HALF_WIDTH_KATAKANA_FIRST + (b - HALF_WIDTH_KATAKANA_LOW);
        } else if (is_sjis_lead(b) && i + 1 < length && is_trail(text[i + 1])) {
            // A code without a character (a gap in the table, the user area) becomes 〓.
            uint32_t found = unicode_of_sjis(static_cast<uint16_t>(b << 8 | text[i + 1]));
            if (found != 0) code = found;
            used = 2;
        }
        uint8_t bytes[4];
        put(bytes, encode_utf8(code, bytes));
        i += used;
    }
    return n;
}

uint32_t held_text_of_utf8(const uint8_t* utf8, uint32_t length, uint8_t* out, uint32_t capacity,
                           uint16_t& replaced) {
    static constexpr uint8_t GETA[] = {GETA_MARK >> 8, GETA_MARK & 0xFF};
    static constexpr uint8_t LINE_END[] = {CR, LF};
    uint32_t n = 0;
    replaced = 0;
    for (uint32_t i = 0; i < length;) {
        uint32_t code = 0;
        uint32_t used = decode_utf8(utf8 + i, length - i, code);
        if (used == 0) {
            // A byte that begins no character: not what its bits might read as.
            code = 0;
            used = 1;
        }
        uint8_t bytes[4];
        const uint8_t* held = bytes;
        uint32_t count = code == 0 ? 0 : held_bytes_in_document(code, bytes);
        if (code == CR || code == LF) {
            // CR LF, CR and LF alike end one line.
            if (code == CR && i + 1 < length && utf8[i + 1] == LF) used = 2;
            held = LINE_END;
            count = 2;
        } else if (count == 0) {
            held = GETA;
            count = 2;
            if (replaced < UINT16_MAX) ++replaced;
        }
        if (n + count > capacity) return capacity + 1;
        std::memcpy(out + n, held, count);
        n += count;
        i += used;
    }
    return n;
}

void scan_utf8(Utf8Scan& scan, const uint8_t* piece, uint32_t length, bool last) {
    uint32_t i = 0;
    // First the character the last piece cut off, completed from this one.
    while (scan.valid && scan.partial_length > 0 && i < length) {
        scan.partial[scan.partial_length++] = piece[i++];
        uint32_t code;
        uint32_t used = decode_utf8(scan.partial, scan.partial_length, code);
        if (used == scan.partial_length) {
            scan.beyond_ascii = true;
            scan.partial_length = 0;
        } else if (scan.partial_length == 4 || (scan.partial[scan.partial_length - 1] & 0xC0) != 0x80) {
            scan.valid = false;
        }
    }
    while (scan.valid && i < length) {
        uint32_t code;
        uint32_t used = decode_utf8(piece + i, length - i, code);
        if (used == 0) {
            // Cut off by the end of the piece, or not UTF-8 at all.
            uint32_t rest = length - i;
            bool may_go_on = rest < 4 && piece[i] >= 0xC2 && piece[i] <= 0xF4;
            for (uint32_t k = 1; k < rest; ++k) may_go_on = may_go_on && (piece[i + k] & 0xC0) == 0x80;
            if (!may_go_on) scan.valid = false;
            if (may_go_on) {
                std::memcpy(scan.partial, piece + i, rest);
                scan.partial_length = static_cast<uint8_t>(rest);
            }
            break;
        }
        scan.beyond_ascii = scan.beyond_ascii || code >= 0x80;
        i += used;
    }
    if (last && scan.partial_length > 0) scan.valid = false;
}

const char* document_form_label() {
    static char label[16];
    label[0] = '\0';
    if (document_form.utf8) std::strcat(label, document_form.byte_order_mark ? "UTF-8 BOM" : "UTF-8");
    if (document_form.lf_line_ends) std::strcat(label, label[0] != '\0' ? " LF" : "LF");
    return label;
}
