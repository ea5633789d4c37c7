// Fuzzes the decoding of what a terminal sends: keys (with a few from a
// terminal's description), the answers to the start-up queries and
// bracketed paste. However the bytes are cut into reads,
// the decoding must give the same keys and replies as when they arrive in one
// read, leave over only the start of a sequence, and take every byte once the
// Esc wait has run out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/term/term_keys.h"

namespace {

// Inputs up to this long are also cut in two at every place.
constexpr size_t MAX_SIZE_FOR_EVERY_CUT = 256;

// Keys' sequences as terminfo entries give them, decoded before the usual
// forms: a VT100's keypad F10, the linux console's F1, and ones that are the
// start of others (Home, a longer one the fuzzer may cut short).
const std::vector<TermKeySequence> DESCRIBED_KEYS = {
    {"\x1b[1;5~x", KEY_F4}, {"\x1b[[A", KEY_F1}, {"\x1bOx", KEY_F10}, {"\x1b[1~", KEY_HOME}};

[[noreturn]] void fail(const char* what, size_t at) {
    std::fprintf(stderr, "terminal decoding: %s (reads cut at %zu)\n", what, at);
    std::abort();
}

bool same(const TermInput& a, const TermInput& b) {
    return a.kind == b.kind && a.key.scan == b.key.scan && a.key.ascii == b.key.ascii && a.row == b.row &&
           a.column == b.column;
}

// Decodes bytes as the terminal front end reads them: each read is added to
// what was left over, decoded as far as whole keys go, and after the last
// read the Esc wait runs out. A read ends after every byte at an offset in
// cuts (in increasing order).
std::vector<TermInput> decode_in_reads(const uint8_t* data, size_t size, const std::vector<size_t>& cuts,
                                       size_t trace) {
    TermDecoder decoder;
    decoder.described_keys = &DESCRIBED_KEYS;
    std::vector<TermInput> out;
    std::vector<uint8_t> buffer;
    size_t from = 0;
    auto decode = [&](bool more_may_come) {
        size_t before = out.size();
        size_t used = decode_terminal_input(decoder, buffer.data(), buffer.size(), more_may_come, out);
        if (used > buffer.size()) fail("used more bytes than it was given", trace);
        if (!more_may_come && used != buffer.size()) fail("kept bytes after the Esc wait ran out", trace);
        // What is kept for the next read can only be the start of an escape
        // sequence or of a UTF-8 character.
        if (used < buffer.size() && buffer[used] != 0x1B && buffer[used] < 0xC2)
            fail("kept bytes that begin no sequence", trace);
        // Only the end of a paste comes for no bytes: the Esc wait after its end mark.
        bool paste_over =
            !more_may_come && out.size() == before + 1 && out.back().kind == TermInput::paste_end;
        if (used == 0 && out.size() != before && !paste_over) fail("gave keys for no bytes", trace);
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(used));
    };
    for (size_t cut : cuts) {
        buffer.insert(buffer.end(), data + from, data + cut);
        from = cut;
        decode(true);
    }
    buffer.insert(buffer.end(), data + from, data + size);
    decode(true);
    decode(false);
    return out;
}

// Pasted bytes only between the start and the end of a paste; a position
// report only from the rows that cannot be a key.
void check_order(const std::vector<TermInput>& out) {
    bool pasting = false;
    for (const TermInput& in : out) {
        switch (in.kind) {
            case TermInput::paste_start:
                if (pasting) fail("a paste started inside a paste", 0);
                pasting = true;
                break;
            case TermInput::paste_end:
                if (!pasting) fail("a paste ended that had not started", 0);
                pasting = false;
                break;
            case TermInput::paste_byte:
                if (!pasting) fail("pasted text outside a paste", 0);
                break;
            case TermInput::paste_end_mark:
                if (!pasting) fail("an end mark outside a paste", 0);
                break;
            case TermInput::position_reply:
                if (in.row < FIRST_REPORTED_ROW) fail("a position report from the first row", 0);
                [[fallthrough]];
            default:
                if (pasting) fail("a key or reply inside a paste", 0);
                break;
        }
    }
}

void expect_same(const std::vector<TermInput>& whole, const std::vector<TermInput>& cut, size_t trace) {
    if (whole.size() != cut.size()) fail("a different number of keys", trace);
    for (size_t i = 0; i < whole.size(); ++i)
        if (!same(whole[i], cut[i])) fail("a different key", trace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TermInput> whole = decode_in_reads(data, size, {}, 0);
    check_order(whole);
    // One read for every byte: every boundary at once.
    std::vector<size_t> every;
    for (size_t i = 1; i < size; ++i) every.push_back(i);
    expect_same(whole, decode_in_reads(data, size, every, 1), 1);
    if (size <= MAX_SIZE_FOR_EVERY_CUT)
        for (size_t cut = 1; cut < size; ++cut)
            expect_same(whole, decode_in_reads(data, size, {cut}, cut), cut);
    return 0;
}
