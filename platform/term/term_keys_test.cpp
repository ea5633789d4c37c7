// Terminal bytes to key pairs, without a terminal.
#include "platform/term/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pairs written as scan * 256 + ascii, as the BIOS tables list them.
std::vector<int> decode(const std::string& bytes, bool more_may_come = false, size_t* used = nullptr) {
    std::vector<TermInput> out;
    // This overload starts outside a paste on each call, so nothing carries over from one decode()
    // to the next; tests that need the paste state use decode_reads() below.
    size_t n = decode_terminal_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     more_may_come, out);
    // The count lets a caller hand the unused tail to a second call, as the timeout test does.
    if (used != nullptr) *used = n;
    std::vector<int> pairs;
    // Replies and paste items are skipped here, so an empty result means that no key press came
    // out, not that nothing was decoded.
    for (const TermInput& in : out)
        if (in.kind == TermInput::key_press) pairs.push_back(in.key.scan * 256 + in.key.ascii);
    return pairs;
}

struct KeyCase {
    const char* name;
    // A std::string made from a literal ends at the first zero byte, so a case holding one would
    // need an explicit length. A hex escape also takes in all hex digits after it, which is why
    // some cases split the literal: "\x1b" "1" is Esc and 1, where "\x1b1" would be one escape.
    std::string bytes;
    // Scan code in the high byte, ascii in the low one: scan 0x1E with 'a' (0x61) is 0x1E61. An
    // empty list says that the bytes must give no key press.
    std::vector<int> pairs;
};

TEST(TermKeys, SequencesBecomeBiosPairs) {
    const KeyCase cases[] = {
        // Plain keys with the scan codes of a PC keyboard.
        {"letter", "a", {0x1E61}},
        {"capital", "A", {0x1E41}},
        {"digit", "1", {0x0231}},
        {"symbol", "?", {0x353F}},
        {"space", " ", {0x3920}},
        {"several in one read", "ka", {0x256B, 0x1E61}},
        // Control bytes.
        {"Enter", "\r", {0x1C0D}},
        {"Backspace DEL", "\x7f", {0x0E08}},
        {"Backspace BS", "\x08", {0x0E08}},
        {"Tab", "\t", {0x0F09}},
        {"Ctrl+C", "\x03", {0x2E03}},
        {"Ctrl+D", "\x04", {0x2004}},
        {"Ctrl+V", "\x16", {0x2F16}},
        {"Ctrl+T", "\x14", {0x1414}},
        {"Ctrl+E", "\x05", {0x1205}},
        {"Ctrl+S", "\x13", {0x1F13}},
        {"Ctrl+Z", "\x1a", {0x2C1A}},
        // xterm and tmux.
        {"F1 SS3", "\x1bOP", {0x3B00}},
        {"F4 SS3", "\x1bOS", {0x3E00}},
        {"F1 CSI", "\x1b[11~", {0x3B00}},
        {"F5", "\x1b[15~", {0x3F00}},
        {"F6", "\x1b[17~", {0x4000}},
        {"F10", "\x1b[21~", {0x4400}},
        {"Shift+F5", "\x1b[15;2~", {0x5800}},
        {"Ctrl+F1", "\x1b[1;5P", {0x5E00}},
        {"F11 has no pair", "\x1b[23~", {}},
        {"Up", "\x1b[A", {0x4800}},
        {"Down", "\x1b[B", {0x5000}},
        {"Right", "\x1b[C", {0x4D00}},
        {"Left", "\x1b[D", {0x4B00}},
        {"Up application mode", "\x1bOA", {0x4800}},
        {"Shift+Up", "\x1b[1;2A", {0x4800}},
        {"Ctrl+Left", "\x1b[1;5D", {0x7300}},
        {"Home", "\x1b[H", {0x4700}},
        {"End", "\x1b[F", {0x4F00}},
        {"Home tmux", "\x1b[1~", {0x4700}},
        {"End tmux", "\x1b[4~", {0x4F00}},
        {"Insert", "\x1b[2~", {0x5200}},
        {"Delete", "\x1b[3~", {0x5300}},
        {"PgUp", "\x1b[5~", {0x4900}},
        {"PgDn", "\x1b[6~", {0x5100}},
        {"Shift+Tab", "\x1b[Z", {0x0F00}},
        // The linux console.
        {"linux F1", "\x1b[[A", {0x3B00}},
        {"linux F5", "\x1b[[E", {0x3F00}},
        {"linux Shift+Tab", "\x1b\t", {0x0F00}},
        // Alt+I gives Ctrl+I's pair where Ctrl+I arrives as a tab. Nothing
        // binds any other Alt key, which is Esc and the key: Esc typed
        // quickly before a key arrives as Alt with it.
        {"Alt+I", "\x1bi", {0x1709}},
        {"Alt+Shift+I", "\x1bI", {0x1709}},
        {"Alt+X", "\x1bx", {0x011B, 0x2D78}},
        {"Alt+1",
         "\x1b"
         "1",
         {0x011B, 0x0231}},
        {"Alt+Space", "\x1b ", {0x011B, 0x3920}},
        {"Alt+Backspace", "\x1b\x7f", {0x011B, 0x0E08}},
        {"Alt+Enter", "\x1b\r", {0x011B, 0x1C0D}},
        {"Alt+F3", "\x1b[1;3R", {0x011B, 0x3D00}},
        {"Alt+Ctrl+F1", "\x1b[1;7P", {0x011B, 0x5E00}},
        {"Alt+Left", "\x1b[1;3D", {0x011B, 0x4B00}},
        {"Alt+F11 has no pair either", "\x1b[23;3~", {}},
        {"Alt+N modifyOtherKeys", "\x1b[27;3;110~", {0x011B, 0x316E}},
        {"Alt+Ctrl+C modifyOtherKeys", "\x1b[27;7;99~", {0x011B, 0x2E03}},
        {"Alt+Enter modifyOtherKeys", "\x1b[27;3;13~", {0x011B, 0x1C0D}},
        {"kitty Alt+Esc", "\x1b[27;3u", {0x011B, 0x011B}},
        {"kitty Alt+n", "\x1b[110;3u", {0x011B, 0x316E}},
        // modifyOtherKeys mode 2 and its formatOtherKeys form.
        {"Ctrl+I modifyOtherKeys", "\x1b[27;5;105~", {0x1709}},
        {"Ctrl+I formatOtherKeys", "\x1b[105;5u", {0x1709}},
        {"Ctrl+M modifyOtherKeys", "\x1b[27;5;109~", {0x320D}},
        {"Ctrl+C modifyOtherKeys", "\x1b[27;5;99~", {0x2E03}},
        {"Ctrl+Shift+C", "\x1b[27;6;67~", {0x2E03}},
        {"Shift+Tab modifyOtherKeys", "\x1b[27;2;9~", {0x0F00}},
        {"Ctrl+Enter", "\x1b[27;5;13~", {0x1C0A}},
        // The kitty keyboard protocol, flag 1.
        {"kitty Esc", "\x1b[27u", {0x011B}},
        {"kitty Ctrl+I", "\x1b[105;5u", {0x1709}},
        {"kitty Ctrl+V", "\x1b[118;5u", {0x2F16}},
        {"kitty Alt+I", "\x1b[105;3u", {0x1709}},
        {"kitty with lock bits", "\x1b[105;69u", {0x1709}},
        {"kitty event type", "\x1b[105;5:1u", {0x1709}},
        {"kitty functional key", "\x1b[57399u", {}},
        // Text from the host: half-width katakana become their one-byte codes,
        // everything else goes whole.
        {"katakana a", "\xef\xbd\xb1", {0x00B1}},
        {"katakana first", "\xef\xbd\xa1", {0x00A1}},
        {"katakana last", "\xef\xbe\x9f", {0x00DF}},
        {"hiragana dropped",
         "\xe3\x81\x82"
         "b",
         {0x3062}},
        {"kanji between letters", "a\xe6\xbc\xa2z", {0x1E61, 0x2C7A}},
        {"emoji dropped",
         "\xf0\x9f\x98\x80"
         "c",
         {0x2E63}},
        {"stray continuation byte",
         "\x80"
         "d",
         {0x2064}},
        {"cut-off character",
         "\xe3\x81"
         "e",
         {0x1265}},
        {"fullwidth A dropped", "\xef\xbc\xa1", {}},
        // Answers to the queries are not keys.
        {"kitty reply", "\x1b[?1u", {}},
        {"attributes reply", "\x1b[?62;22c", {}},
        {"unknown sequence dropped whole",
         "\x1b[99;99x"
         "f",
         {0x2166}},
        // Esc, never lost or doubled.
        {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
        {"Esc then Enter", "\x1b\r", {0x011B, 0x1C0D}},
        {"Esc before a sequence", "\x1b\x1b[A", {0x011B, 0x4800}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes), c.pairs);
    }
}

TEST(TermKeys, IncompleteSequenceWaitsUntilTheTimeout) {
    struct Case {
        const char* name;
        std::string bytes;
        // Bytes the first call may use while more can come: for q and Esc that is 1, since the
        // letter is whole and the Esc has to wait.
        size_t used_while_waiting;
        // Keys of both calls together, in order. An unfinished CSI falls apart into its
        // characters: Esc, [ and 1 give 0x011B, 0x1A5B and 0x0231, while half a UTF-8 character
        // gives nothing.
        std::vector<int> after_timeout;
    } cases[] = {
        {"lone Esc", "\x1b", 0, {0x011B}},
        {"letter then Esc", "q\x1b", 1, {0x1071, 0x011B}},
        {"half a CSI", "\x1b[1", 0, {0x011B, 0x1A5B, 0x0231}},
        {"half an SS3", "\x1bO", 0, {0x011B, 0x184F}},
        {"half a character", "\xef\xbd", 0, {}},
        {"half a linux F key", "\x1b[[", 0, {0x011B, 0x1A5B, 0x1A5B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects 99, so a count that was never written would fail the check.
        size_t used = 99;
        std::vector<int> waiting = decode(c.bytes, true, &used);
        // Has to come before the second decode, which writes its own count to the same variable.
        EXPECT_EQ(used, c.used_while_waiting);
        std::vector<int> all = waiting;
        // The second call plays the timeout: it gets what the first one left, with nothing more to
        // come. substr throws if used is past the end, and gives an empty string if all was used.
        std::vector<int> rest = decode(c.bytes.substr(used), false, &used);
        // Joining both results shows a key that was lost between the calls as well as one reported
        // twice.
        all.insert(all.end(), rest.begin(), rest.end());
        EXPECT_EQ(all, c.after_timeout);
    }
}

TEST(TermKeys, SequenceSplitAcrossReadsIsOneKey) {
    std::string f5 = "\x1b[15~";
    // F5 is five bytes, so the cuts leave prefixes of 1 to 4 bytes. Each must use nothing and give
    // no key, so that the caller can keep the bytes and try again with the next read.
    for (size_t cut = 1; cut < f5.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t used = 99;
        EXPECT_TRUE(decode(f5.substr(0, cut), true, &used).empty());
        EXPECT_EQ(used, 0u);
    }
    // The final ~ completes the sequence, so the key comes out at once even though more may come.
    EXPECT_EQ(decode(f5, true), std::vector<int>{0x3F00});
}

TEST(TermKeys, RepliesAreReportedApart) {
    std::string bytes = "\x1b[?1u\x1b[?62;22c";
    std::vector<TermInput> out;
    // Called directly because decode() keeps key presses alone and would hide the replies.
    decode_terminal_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, out);
    // ASSERT rather than EXPECT: with fewer than two entries the indexing below would read past
    // the end.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, TermInput::kitty_flags_reply);
    EXPECT_EQ(out[1].kind, TermInput::attributes_reply);
}

}  // namespace

// The value is taken whole or not at all: "20ms" gives the default and not 20, as do a sign, a
// leading blank and a number too large. "0" is a valid wait of its own, unlike an empty value.
TEST(TermKeys, EscDelayIsReadAsWholeMilliseconds) {
    const struct {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, DEFAULT_ESC_DELAY_MS},
        {"", DEFAULT_ESC_DELAY_MS},
        {"25", 25},
        {"0", 0},
        {"1000", 1000},
        {"-5", DEFAULT_ESC_DELAY_MS},
        {"20ms", DEFAULT_ESC_DELAY_MS},
        {" 20", DEFAULT_ESC_DELAY_MS},
        {"+20", DEFAULT_ESC_DELAY_MS},
        {"99999999999999999999", DEFAULT_ESC_DELAY_MS},
    };
    for (const auto& c : cases) {
        // A null value needs a label of its own, as there is no text to show.
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        EXPECT_EQ(esc_delay_ms(c.value), c.ms);
    }
}

namespace {

// Stands among the reads for a pause: nothing more came within the wait.
const std::string PAUSE = "<pause>";

// What a stream of reads decodes to, with one decoder carried through: keys
// as "k" + the ascii character, a paste as "[TEXT]" and each end mark in it
// as "|".
// Keys show as k and their character, or k{scan} where they have none.
std::string decode_reads(const std::vector<std::string>& reads, bool last_more_may_come = true,
                         const std::vector<TermKeySequence>* described_keys = nullptr) {
    TermDecoder decoder;
    decoder.described_keys = described_keys;
    std::string pending, shown;
    for (size_t r = 0; r < reads.size(); ++r) {
        bool more = reads[r] != PAUSE && (r + 1 < reads.size() || last_more_may_come);
        if (reads[r] != PAUSE) pending += reads[r];
        std::vector<TermInput> out;
        size_t used = decode_terminal_input(decoder, reinterpret_cast<const uint8_t*>(pending.data()),
                                            pending.size(), more, out);
        pending.erase(0, used);
        for (const TermInput& in : out) {
            if (in.kind == TermInput::key_press && in.key.ascii == 0)
                shown += "k{" + std::to_string(in.key.scan) + "}";
            else if (in.kind == TermInput::key_press)
                shown += std::string("k") + static_cast<char>(in.key.ascii);
            if (in.kind == TermInput::paste_start) shown += "[";
            if (in.kind == TermInput::paste_byte) shown += static_cast<char>(in.key.ascii);
            if (in.kind == TermInput::paste_end_mark) shown += "|";
            if (in.kind == TermInput::paste_end) shown += "]";
        }
    }
    return shown + (pending.empty() ? "" : "{left:" + pending + "}");
}

}  // namespace

// A paste is over only at a pause after an end mark: until then every byte
// is text, end marks and escape sequences included, so that a pasted
// CSI 201 ~ (which tmux passes on) cannot make what follows it keys.
TEST(TermKeys, BracketedPasteIsTextUpToAPauseAfterItsEnd) {
    const struct {
        const char* name;
        std::vector<std::string> reads;
        std::string shown;
    } cases[] = {
        {"keys around a paste", {"a\x1b[200~b c\r\x1b[201~", PAUSE, "d"}, "ka[b c\r|]kd"},
        {"escape sequences and control bytes inside are text",
         {"\x1b[200~\x1b[A\x03\x1b[200~\x1bOR\x1b[201~", PAUSE},
         "[\x1b[A\x03\x1b[200~\x1bOR|]"},
        {"the markers split over reads", {"\x1b[20", "0~x\x1b", "[20", "1~", PAUSE, "y"}, "[x|]ky"},
        {"UTF-8 split over reads stays bytes",
         {"\x1b[200~\xE6\x97", "\xA5\x1b[201~", PAUSE},
         "[\xE6\x97\xA5|]"},
        {"a paste that has not ended yet", {"\x1b[200~abc\x1b[2"}, "[abc{left:\x1b[2}"},
        {"an Esc inside that is no end", {"\x1b[200~\x1b[202~\x1b[201~", PAUSE}, "[\x1b[202~|]"},
        {"an end mark inside, the rest in the same read",
         {"\x1b[200~\x1b[201~\x1bORn\x1b[201~", PAUSE, "n"},
         "[|\x1bORn|]kn"},
        {"an end mark inside, the rest in the next read",
         {"\x1b[200~a\x1b[201~", "\x1bOR", "n\x1b[201~", PAUSE},
         "[a|\x1bORn|]"},
        {"a pause without an end mark ends nothing",
         {"\x1b[200~ab", PAUSE, "c\x1b[201~", PAUSE, "d"},
         "[abc|]kd"},
        {"keys typed within the burst are text", {"\x1b[200~a\x1b[201~b", PAUSE, "c"}, "[a|b]kc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_reads(c.reads), c.shown);
    }
    // Without more to come, what looked like the start of the end is text.
    EXPECT_EQ(decode_reads({"\x1b[200~abc\x1b[2"}, false), "[abc\x1b[2");
}

namespace {

// The keys' sequences from a terminal's description come first: a VT100's
// keypad keys in application mode are its F5 to F10 there (ESC O x is F10,
// scan 68), and are the keypad's digits where no description names them.
TEST(TermKeys, TheDescriptionsKeysComeFirst) {
    const std::vector<TermKeySequence> vt100 = {{"\x1bOx", KEY_F10}, {"\x1bOt", function_key(5)}};
    EXPECT_EQ(decode_reads({"\x1bOx\x1bOt\x1bOP"}, true, &vt100), "k{68}k{63}k{59}");
    EXPECT_EQ(decode_reads({"\x1bO", "x"}, true, &vt100), "k{68}");  // split over two reads
    EXPECT_EQ(decode_reads({"\x1bOx\x1bOp\x1bOn"}), "k8k0k.");
    // A paste ends with the description still in use.
    EXPECT_EQ(decode_reads({"\x1b[200~a\x1b[201~", PAUSE, "\x1bOx"}, true, &vt100), "[a|]k{68}");
}

}  // namespace
