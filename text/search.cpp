// Finding a text in the document, by whole characters.
#include <cstring>

#include "text/text.h"

namespace {

// Bytes of the character at p, by the layout's rules: a lead byte takes the
// byte after it (but a lone one before the terminating CR stands alone, as
// the delete takes it), CR LF is one character.
uint16_t char_bytes_at(uint16_t p) {
    const uint8_t* text = text_buffer.text;
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    if (is_sjis_lead(text[p])) return p + 1 < end ? 2 : 1;
    if (text[p] == CR && p + 1 < text_buffer.text_length && text[p + 1] == LF) return 2;
    return 1;
}

// The end of the text the cursor can reach: all of it, or the end of display
// line LAST_LINE_INDEX when the text goes on beyond it.
uint16_t reachable_end() {
    extend_layout(LAST_LINE_INDEX);
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    uint16_t last_end = layout_line(line_table.line_start[line_table.line_count - 1]).next_start;
    return last_end < end ? last_end : end;
}

// Whether the pattern stands at p as whole characters: the same bytes, and
// the characters of the text there end exactly where the pattern does.
bool matches_at(uint16_t p, const uint8_t* pattern, uint16_t length, uint16_t end) {
    if (static_cast<uint32_t>(p) + length > end) return false;
    if (std::memcmp(text_buffer.text + p, pattern, length) != 0) return false;
    uint16_t q = p;
    while (q < p + length) q = static_cast<uint16_t>(q + char_bytes_at(q));
    return q == p + length;
}

}  // namespace

uint16_t next_char_offset(uint16_t offset) {
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    if (offset >= end) return end;
    uint16_t next = static_cast<uint16_t>(offset + char_bytes_at(offset));
    return next < end ? next : end;
}

int32_t find_text(const uint8_t* pattern, uint16_t length, uint16_t from, bool& wrapped) {
    wrapped = false;
    if (length == 0) return -1;
    const uint16_t end = static_cast<uint16_t>(text_buffer.text_length - 2);
    const uint16_t reach = reachable_end();
    int32_t first = -1;  // the first match before from, taken when none follows
    for (uint16_t p = 0; p < reach; p = static_cast<uint16_t>(p + char_bytes_at(p))) {
        if (!matches_at(p, pattern, length, end)) continue;
        if (p >= from) return p;
        if (first < 0) first = p;
    }
    wrapped = first >= 0;
    return first;
}
