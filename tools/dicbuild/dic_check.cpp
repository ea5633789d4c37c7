// The format check of a jisyo.dic / jisyo.idx pair, as the editor reads it.
#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/dicbuild/dicbuild.h"

namespace dicbuild {

namespace {

// Validates an index and the dictionary text it points into, gathering readable messages instead
// of stopping at the first one. The index is decoded and judged first; the dictionary is then
// walked range by range only when the offsets can be used as bounds. Each range's lines go through
// a byte-level syntax test and are compared with their range's character and the line above. One
// collector takes the findings: it counts them all but stores just the first max_problems, so the
// count can exceed the list.
struct Checker {
    CheckResult result;
    int max_problems;

    void problem(const std::string& text) {
        ++result.problem_count;
        if (static_cast<int>(result.problems.size()) < max_problems) result.problems.push_back(text);
    }
};

// The digits argument fills the * in the format as a minimum width, padded with zeros: value 0x5B
// with 4 digits gives "0x005B".
std::string hex(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

std::string where(int line_number, uint32_t offset) {
    return "jisyo.dic line " + std::to_string(line_number) + " (offset " + std::to_string(offset) + "): ";
}

// What is wrong with one line's text (without its line end), or "".
std::string line_fault(const std::string& text) {
    // Shift-JIS second bytes start at 0x40, so neither a space nor "/" can be half of a character,
    // and a plain byte search finds the real separator.
    size_t space = text.find(' ');
    if (space == std::string::npos) return "no space after the reading";
    if (space == 0) return "empty reading";
    for (size_t i = 0; i < space; ++i) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == '/') return "\"/\" in the reading";
        if (b < 0x20 || b == 0x7F) return "control character in the reading";
        if (is_sjis_lead(b)) {
            // The second byte must lie before the space, so a lead byte at the reading's end is
            // caught here. The extra step below then keeps the second byte from being tested as a
            // character of its own.
            if (i + 1 >= space || !is_sjis_trail(static_cast<uint8_t>(text[i + 1])))
                return "reading splits a two-byte character";
            ++i;
        }
    }
    // The size test comes first, so a line that ends at its space is reported without reading past
    // the text.
    if (space + 1 >= text.size() || text[space + 1] != '/') return "no \"/\" after the reading's space";
    size_t start = space + 2;
    int candidates = 0;
    for (size_t i = start; i < text.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == '/') {
            // start is where the current candidate begins, so a "/" right there closes nothing: "a
            // //" fails at index 3.
            if (i == start) return "empty candidate";
            ++candidates;
            start = i + 1;
            continue;
        }
        if (b == ' ') return "space in a candidate";
        if (b < 0x20 || b == 0x7F) return "control character in a candidate";
        if (is_sjis_lead(b)) {
            if (i + 1 >= text.size() || !is_sjis_trail(static_cast<uint8_t>(text[i + 1])))
                return "candidate splits a two-byte character";
            ++i;
        }
    }
    // Candidates count only when their closing "/" is met. "a /b" therefore ends here with none,
    // while "a /b/c" has one, leaves start at 5 with size 6, and fails the next test.
    if (candidates == 0) return "no candidate";
    if (start != text.size()) return "text after the last \"/\" (a candidate without its closing \"/\")";
    return "";
}

}  // namespace

CheckResult check_dictionary(const std::string& dic, const std::string& idx, bool window_limit,
                             int max_problems) {
    Checker ck{{}, max_problems};

    // The index: whole records, at most the capacity, offsets ascending.
    if (idx.size() % INDEX_RECORD_SIZE != 0)
        ck.problem("jisyo.idx: " + std::to_string(idx.size()) +
                   " bytes, not a whole number of 6-byte records");
    // Division rounds down, so stray bytes at the end are reported above and the whole records are
    // still checked.
    size_t count = idx.size() / INDEX_RECORD_SIZE;
    // The code below uses count - 1 as an index and as the number of ranges, which needs at least
    // one record.
    if (count == 0) {
        ck.problem("jisyo.idx: no records (not even the closing one)");
        return ck.result;
    }
    if (count > static_cast<size_t>(INDEX_CAPACITY))
        ck.problem("jisyo.idx: " + std::to_string(count) + " records, more than " +
                   std::to_string(INDEX_CAPACITY) + " (the editor reads no more)");
    std::vector<uint16_t> chars(count);
    std::vector<uint32_t> offsets(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(idx.data()) + i * INDEX_RECORD_SIZE;
        IndexRecord record = decode_index_record(r);
        chars[i] = record.first_char;
        offsets[i] = record.range_offset;
    }
    // The last record only closes the range before it: 3 records make 2 ranges.
    ck.result.ranges = static_cast<int>(count) - 1;
    bool offsets_sound = true;
    for (size_t i = 0; i < count; ++i) {
        std::string rec = "jisyo.idx record " + std::to_string(i + 1) + ": ";
        // An offset equal to the file size is allowed, since that is where the closing record
        // belongs.
        if (offsets[i] > dic.size()) {
            ck.problem(rec + "offset " + std::to_string(offsets[i]) + " is past the end of jisyo.dic (" +
                       std::to_string(dic.size()) + " bytes)");
            offsets_sound = false;
        }
        // Equal neighbours pass and make an empty range, which the loops below skip.
        if (i > 0 && offsets[i] < offsets[i - 1]) {
            ck.problem(rec + "offset " + std::to_string(offsets[i]) + " is below the one before it");
            offsets_sound = false;
        }
    }
    if (offsets[0] != 0)
        ck.problem("jisyo.idx: the first range begins at " + std::to_string(offsets[0]) +
                   ", so the bytes before it are never searched");
    if (offsets[count - 1] != dic.size())
        ck.problem("jisyo.idx: the closing record is at " + std::to_string(offsets[count - 1]) +
                   ", not at the end of jisyo.dic (" + std::to_string(dic.size()) +
                   " bytes): a closing record is missing or lines lie outside every range");
    // Holds the characters of the real ranges, without the closing record's, which is looked up in
    // it afterwards.
    std::set<uint16_t> seen;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (!seen.insert(chars[i]).second)
            ck.problem("jisyo.idx record " + std::to_string(i + 1) + ": first character " + hex(chars[i], 4) +
                       " already has a range; this one is never searched");
    }
    if (seen.count(chars[count - 1]))
        ck.problem("jisyo.idx: the closing record's character " + hex(chars[count - 1], 4) +
                   " begins a range; it must be one no reading begins with");
    // The range pass subtracts offsets and indexes the dictionary with them. A falling pair would
    // wrap the unsigned difference, and an offset past the end would read outside the string.
    if (!offsets_sound) return ck.result;

    // Line positions of the whole file, for line numbers.
    std::vector<uint32_t> line_starts;
    // A last line without LF still gets its start recorded; p then jumps to the file size and ends
    // the loop.
    for (uint32_t p = 0; p < dic.size();) {
        line_starts.push_back(p);
        size_t lf = dic.find('\n', p);
        p = lf == std::string::npos ? static_cast<uint32_t>(dic.size()) : static_cast<uint32_t>(lf + 1);
    }
    // Counts the line starts at or below the offset, which is the line number from 1. With starts
    // 0, 10 and 25, offsets 10 and 12 both give 2.
    auto line_number = [&line_starts](uint32_t offset) {
        return static_cast<int>(std::upper_bound(line_starts.begin(), line_starts.end(), offset) -
                                line_starts.begin());
    };

    for (size_t i = 0; i + 1 < count; ++i) {
        uint32_t lo = offsets[i], hi = offsets[i + 1];
        std::string rec = "range " + std::to_string(i + 1) + " (" + hex(chars[i], 4) + ")";
        // Recorded even when the window limit is lifted, as the caller reports it either way.
        if (hi - lo > ck.result.largest_range) ck.result.largest_range = hi - lo;
        if (window_limit && hi - lo > WINDOW_SIZE)
            ck.problem(rec + ": " + std::to_string(hi - lo) + " bytes, more than the window's " +
                       std::to_string(WINDOW_SIZE));
        // lo > 0 guards the look at the byte before the range, and an empty range has no line to
        // begin.
        if (lo < hi && lo > 0 && dic[lo - 1] != '\n')
            ck.problem(where(line_number(lo), lo) + rec + " begins inside a line");
        std::string previous;
        for (uint32_t p = lo; p < hi;) {
            size_t lf = dic.find('\n', p);
            // A line that runs over the range's end is cut at hi, so it shows up below as lacking
            // its LF. end is at least p + 1, which keeps the loop moving and end - 1 valid.
            uint32_t end = lf == std::string::npos || lf >= hi ? hi : static_cast<uint32_t>(lf + 1);
            int number = line_number(p);
            ++ck.result.lines;
            // The length includes the line end, CR and LF alike.
            if (end - p > static_cast<uint32_t>(MAX_LINE_BYTES))
                ck.problem(where(number, p) + std::to_string(end - p) + " bytes, more than " +
                           std::to_string(MAX_LINE_BYTES));
            if (dic[end - 1] != '\n')
                ck.problem(where(number, p) + "no LF at the end of the range's last line");
            std::string text = dic.substr(p, end - p);
            // LF goes before CR because it stands last; lines ending in a bare LF are accepted
            // too.
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
            // The first byte is the high one, so 0x82 0xA0 gives 0x82A0. Text shorter than two
            // bytes gives 0.
            uint16_t first = text.size() >= 2 ? static_cast<uint16_t>((static_cast<uint8_t>(text[0]) << 8) |
                                                                      static_cast<uint8_t>(text[1]))
                                              : 0;
            if (first != chars[i])
                ck.problem(where(number, p) + "does not begin with its range's character " +
                           hex(chars[i], 4));
            std::string fault = line_fault(text);
            if (!fault.empty()) ck.problem(where(number, p) + fault);
            // The search compares readings with their space: lines of one
            // reading may stand in any order, as learning reorders them.
            std::string reading =
                text.substr(0, text.find(' ') == std::string::npos ? text.size() : text.find(' ') + 1);
            // The first line of a range has nothing above it to compare with. Equal readings pass
            // because the test is strict, and the kept space sorts a reading before longer ones
            // that begin with it.
            if (p > lo && bytes_less(reading, previous))
                ck.problem(where(number, p) + "sorts before the line above it (unsigned byte order)");
            previous = std::move(reading);
            p = end;
        }
    }
    return ck.result;
}

}  // namespace dicbuild
