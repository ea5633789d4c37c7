// Turning the bytes a terminal sends into the BIOS (scan, ascii) pairs the
// editor binds its commands to. Pure functions over a byte buffer, so that the
// decoding is tested without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/term/term_caps.h"

// How long a lone Esc waits for the rest of a sequence, unless ESCDELAY
// says otherwise: long enough for a sequence split over a slow link, as vim
// waits by default.
constexpr int DEFAULT_ESC_DELAY_MS = 100;

// The wait the ESCDELAY variable asks for, in milliseconds as curses reads
// it; the default when it is unset or not a whole number of milliseconds.
int esc_delay_ms(const char* value);

struct TermInput {
    enum Kind : uint8_t {
        key_press,          // a key press, in key
        kitty_flags_reply,  // CSI ? flags u: the terminal speaks the kitty keyboard protocol
        attributes_reply,   // CSI ? ... c: the answer to the primary device attributes query
        position_reply,     // CSI row ; column R: where the cursor stands, in row and column
        paste_start,        // CSI 200 ~: a bracketed paste begins
        paste_byte,         // one byte of pasted text, in key.ascii
        paste_end_mark,     // CSI 201 ~ in a paste: its end, unless more of the paste follows
        paste_end,          // the paste is over: nothing came for a while after its last end mark
    } kind;
    BiosKey key;
    uint32_t row = 0;  // of a position_reply, both from 1
    uint32_t column = 0;
};

// True when bytes could be the beginning of CSI 200 ~, the mark that starts a paste.
bool may_begin_paste(const uint8_t* bytes, size_t length);

// A position report for a cursor in row 1 reads the same as F3 with
// modifiers (CSI 1 ; m R), so only a report from row 2 on is taken as one:
// ask for it with the cursor below the first row.
constexpr int FIRST_REPORTED_ROW = 2;

// What the decoding carries from one call to the next.
struct TermDecoder {
    bool in_paste = false;  // after CSI 200 ~, until the paste is over: every byte is text
    bool end_seen = false;  // a CSI 201 ~ came in the paste: a pause ends it
    // The keys' sequences from the terminal's description, read before the
    // forms every terminal of xterm's, screen's or the linux console's kind
    // sends; none when null.
    const std::vector<TermKeySequence>* described_keys = nullptr;
};

// A terminal passes a CSI 201 ~ that is part of the pasted text (tmux does),
// so a paste is not over at the first end mark: every byte that comes in the
// same burst belongs to it. It is over once nothing has come for a pause of
// at least this long after an end mark (the Esc wait, when that is longer).
// A terminal writes a paste out at once, so its bytes are never that far apart.
constexpr int MIN_PASTE_PAUSE_MS = 50;
// The end mark, CSI 201 ~, as the pasted text holds it where it was text.
constexpr uint8_t PASTE_END_MARK[] = {0x1B, '[', '2', '0', '1', '~'};

// True while the paste is over unless more comes at once: the wait for the
// next byte is then the pause.
inline bool paste_may_be_over(const TermDecoder& decoder) { return decoder.in_paste && decoder.end_seen; }

// Decodes as much of bytes as forms whole keys and appends them to out;
// returns the number of bytes used. With more_may_come, an incomplete
// sequence at the end is left for the next call; without it (the Esc timeout
// has run out) a lone Esc becomes the Esc key and a cut-off character is
// dropped. Inside a bracketed paste every byte is pasted text, control bytes
// and escape sequences included, up to a pause after an end mark: each CSI
// 201 ~ is a paste_end_mark (of which the last ends the paste and the others
// are text), and a call without more_may_come after one ends the paste.
size_t decode_terminal_input(TermDecoder& decoder, const uint8_t* bytes, size_t length, bool more_may_come,
                             std::vector<TermInput>& out);
// The same for a decoding that starts outside a paste.
size_t decode_terminal_input(const uint8_t* bytes, size_t length, bool more_may_come,
                             std::vector<TermInput>& out);
