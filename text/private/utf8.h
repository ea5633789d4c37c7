// UTF-8 as the text code writes it for documents and messages.
#pragma once

#include <cstdint>

// Writes the UTF-8 bytes of code (at most four) to out; their count.
uint32_t encode_utf8(uint32_t code, uint8_t* out);
