// UTF-8 as the text code writes it for documents and messages.
#pragma once

#include <cstdint>

#include "platform/code_table.h"  // encode_utf8

// The UTF-8 character at p (n bytes available) into code: its length, or 0
// when the bytes are not one (cut short, overlong, a surrogate, above U+10FFFF).
uint32_t decode_utf8(const uint8_t* p, uint32_t n, uint32_t& code);

// A character as held Shift-JIS bytes (1 or 2) in out; 0 when it has no code.
uint32_t held_bytes_of(uint32_t code, uint8_t* out);
