// Dictionary files and search: the index of first characters, the window
// that holds one character's range of jisyo.dic, and the search for the line
// of a reading by halving the range and scanning lines.
#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"

char dictionary_path[RESOURCE_PATH_SIZE] = {};
char index_path[RESOURCE_PATH_SIZE] = {};
DictionaryState dictionary = {};

namespace {

// File positions are handed out as signed 32-bit values, -1 meaning none.
constexpr uint32_t LAST_FILE_POSITION = 0x7FFFFFFF;

// What only the search and the write-back check need besides the shared state.
struct SearchState {
    // An index with more records than fit keeps the first INDEX_CAPACITY;
    // the record after them still tells where the last kept range ends.
    bool index_cut_short;
    uint32_t index_cut_end;
    // The end asked of load_window for the range in the window. window_end
    // can be less when the file ended first; the window is kept all the same.
    uint32_t requested_end;
    char search_line[DICT_LINE_SIZE];  // the line compared with the key
    // The bytes of the file under the window as it read them (and as the
    // write-back left them), kept apart from the window, which learning
    // changes without writing while it is off.
    uint8_t window_on_disk[WINDOW_SIZE];
};
SearchState search = {};

// Said once in the status row when learning can no longer reach the file.
// "【辞書に書き込めません（学習は保存されません）】"
constexpr char WRITE_FAILED_NOTICE[] =
    "\x81\x79\x8e\xab\x8f\x91\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x69"
    "\x8a\x77\x8f\x4b\x82\xcd\x95\xdb\x91\xb6\x82\xb3\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81\x6a\x81\x7a";
// "【辞書は読み出し専用です（学習は保存されません）】"
constexpr char READ_ONLY_NOTICE[] =
    "\x81\x79\x8e\xab\x8f\x91\x82\xcd\x93\xc7\x82\xdd\x8f\x6f\x82\xb5\x90\xea\x97\x70\x82\xc5\x82\xb7"
    "\x81\x69\x8a\x77\x8f\x4b\x82\xcd\x95\xdb\x91\xb6\x82\xb3\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81\x6a\x81"
    "\x7a";

struct NoticeState {
    const char* waiting;  // to be shown when the status row is free, or nullptr
    bool given;           // shown (or waiting) already: never said twice
};
NoticeState notice = {};

void give_notice_once(const char* text) {
    if (notice.given) return;
    notice.given = true;
    notice.waiting = text;
}

PlatformFile* open_with_fallback(const char* path, const char* fallback, const char* mode) {
    PlatformFile* file = file_open(path, mode);
    return file != nullptr ? file : file_open(fallback, mode);
}

void read_index(PlatformFile* file) {
    dictionary.index_count = 0;
    search.index_cut_short = false;
    uint8_t raw[INDEX_RECORD_SIZE];
    while (file_read(file, raw, INDEX_RECORD_SIZE, 1) == 1) {
        IndexRecord record = decode_index_record(raw);
        if (dictionary.index_count == INDEX_CAPACITY) {
            search.index_cut_short = true;
            search.index_cut_end = record.range_offset;
            return;
        }
        dictionary.index_records[dictionary.index_count++] = record;
    }
}

// The byte range of record i, limited to what the window can hold; false
// for a record whose range would end before it begins.
bool record_range(int i, uint32_t& start, uint32_t& end) {
    start = dictionary.index_records[i].range_offset;
    if (i + 1 < dictionary.index_count)
        end = dictionary.index_records[i + 1].range_offset;
    else if (search.index_cut_short)
        end = search.index_cut_end;
    else
        end = LAST_FILE_POSITION;  // no closing record: the range runs to the end of the file
    if (end < start) return false;
    if (start > LAST_FILE_POSITION) start = LAST_FILE_POSITION;
    if (end > LAST_FILE_POSITION) end = LAST_FILE_POSITION;
    // Lines beyond the window's size are not found; the lines before them are.
    if (end - start > WINDOW_SIZE) end = start + WINDOW_SIZE;
    return true;
}

// Copies the line at read_pos into buf (at most DICT_LINE_SIZE - 1 bytes of
// it, the rest of a longer line is passed over) and gives its length.
bool take_line(char* buf, uint16_t& length) {
    if (dictionary.read_pos < dictionary.window_start || dictionary.read_pos >= dictionary.window_end)
        return false;
    dictionary.dict_line_pos = dictionary.read_pos;
    length = 0;
    while (dictionary.read_pos < dictionary.window_end) {
        uint8_t byte = dictionary.window[dictionary.read_pos - dictionary.window_start];
        ++dictionary.read_pos;
        if (length < DICT_LINE_SIZE - 1) buf[length++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    buf[length] = '\0';
    return true;
}

// Where the first line that begins at or after pos begins: pos itself when a
// line begins there, else just after the next LF (or the end of the window).
uint32_t line_at_or_after(uint32_t pos, uint32_t range_start) {
    if (pos <= range_start || pos > dictionary.window_end) return pos;
    if (dictionary.window[pos - 1 - dictionary.window_start] == '\n') return pos;
    dictionary.read_pos = pos;
    int16_t byte;
    do byte = next_dict_byte();
    while (byte != -1 && byte != '\n');
    return dictionary.read_pos;
}

// Compares the first key_length bytes of a line with key as unsigned bytes;
// a line shorter than the key is less.
int compare_with_key(const char* line, uint16_t line_length, const char* key, size_t key_length) {
    size_t common = line_length < key_length ? line_length : key_length;
    int order = std::memcmp(line, key, common);
    if (order != 0) return order;
    return line_length < key_length ? -1 : 0;
}

}  // namespace

// Reads the index, opens the dictionary for reading and writing (for reading
// only where it cannot be written: learning then stays in memory) and
// reserves the window; returns only when all three are ready.
void open_dictionary() {
    PlatformFile* index_file = open_with_fallback(index_path, "c:\\dic\\jisyo.idx", "rb");
    if (index_file == nullptr) {
        print_line("ERROR --- cannot open JISYO.IDX !!\n");
        end_process(-1);
    }
    // An index without one whole record describes no range: every search
    // then finds nothing, and the dictionary is still opened (and checked).
    read_index(index_file);
    file_close(index_file);
    dictionary.dictionary_file = open_with_fallback(dictionary_path, "c:\\dic\\jisyo.dic", "rb+");
    dictionary.writable = dictionary.dictionary_file != nullptr;
    if (!dictionary.writable)
        dictionary.dictionary_file = open_with_fallback(dictionary_path, "c:\\dic\\jisyo.dic", "rb");
    if (dictionary.dictionary_file == nullptr) {
        print_line("ERROR --- cannot open JISYO.DIC !!\n");
        end_process(-1);
    }
    if (dictionary.window == nullptr) dictionary.window = static_cast<uint8_t*>(reserve_block(WINDOW_SIZE));
    if (dictionary.window == nullptr) {
        file_close(dictionary.dictionary_file);
        dictionary.dictionary_file = nullptr;
        print_line("ERROR --- cannot allocate 26K !!\n");
        end_process(-1);
    }
    dictionary.window_start = dictionary.window_end = search.requested_end = 0;
    dictionary.read_pos = dictionary.dict_line_pos = 0;
}

// Reads bytes start up to end of jisyo.dic into the window, unless it holds
// them already (with the changes learning has made there since).
void load_window(uint32_t start, uint32_t end) {
    if (start == dictionary.window_start && end == search.requested_end) return;
    uint32_t length = end > start ? end - start : 0;
    if (length > WINDOW_SIZE) length = WINDOW_SIZE;
    size_t delivered = 0;
    if (length > 0 && dictionary.window != nullptr && file_seek(dictionary.dictionary_file, start))
        delivered = file_read(dictionary.dictionary_file, dictionary.window, 1, length);
    dictionary.dictionary_bytes_read += static_cast<uint32_t>(delivered);
    if (dictionary.window != nullptr) std::memcpy(search.window_on_disk, dictionary.window, delivered);
    dictionary.window_start = start;
    dictionary.window_end = start + static_cast<uint32_t>(delivered);
    search.requested_end = end;
}

bool dictionary_file_holds(uint32_t pos, uint16_t length) {
    if (pos < dictionary.window_start || length > dictionary.window_end - pos ||
        !file_still_at_path(dictionary.dictionary_file))
        return false;
    return file_holds_on_disk(dictionary.dictionary_file, pos,
                              search.window_on_disk + (pos - dictionary.window_start), length);
}

// One write puts the whole line on disk, so that no kill, I/O error or size
// limit can leave it half old and half new (a candidate lost, another
// doubled). Where the write fails the old bytes go back over whatever part
// of it reached the file; learning then holds in memory only.
void write_window_line(uint32_t pos, uint16_t length) {
    if (pos < dictionary.window_start || length > dictionary.window_end - pos) return;
    if (!dictionary.writable) {
        give_notice_once(READ_ONLY_NOTICE);
        return;
    }
    uint32_t at = pos - dictionary.window_start;
    if (file_write_at(dictionary.dictionary_file, pos, dictionary.window + at, length)) {
        std::memcpy(search.window_on_disk + at, dictionary.window + at, length);
        return;
    }
    file_write_at(dictionary.dictionary_file, pos, search.window_on_disk + at, length);
    dictionary.writable = false;
    give_notice_once(WRITE_FAILED_NOTICE);
}

void show_dictionary_notice() {
    if (notice.waiting == nullptr) return;
    draw_status(notice.waiting);
    notice.waiting = nullptr;
}

int16_t next_dict_byte() {
    if (dictionary.read_pos < dictionary.window_start || dictionary.read_pos >= dictionary.window_end)
        return -1;
    return dictionary.window[dictionary.read_pos++ - dictionary.window_start];
}

static bool read_dict_line(char* buf) {
    uint16_t length;
    return take_line(buf, length);
}

int32_t read_dict_line_at(char* buf, uint32_t pos) {
    dictionary.read_pos = pos;
    if (!read_dict_line(buf)) return -1;
    return static_cast<int32_t>(dictionary.read_pos);
}

// Where the line of key begins: its first character's range is halved down
// to less than SCAN_SPAN bytes, then scanned line by line.
int32_t find_entry(const char* key) {
    if (dictionary.window == nullptr || key == nullptr || key[0] == '\0') return -1;
    size_t key_length = std::strlen(key);
    if (key_length >= DICT_LINE_SIZE - 1) return -1;
    uint16_t first_char =
        static_cast<uint16_t>(static_cast<uint8_t>(key[0]) << 8 | static_cast<uint8_t>(key[1]));
    int record = 0;
    while (record < dictionary.index_count && dictionary.index_records[record].first_char != first_char)
        ++record;
    if (record == dictionary.index_count) return -1;

    uint32_t range_start, range_end;
    if (!record_range(record, range_start, range_end)) return -1;
    load_window(range_start, range_end);
    uint32_t lo = range_start;
    uint32_t hi = range_end < dictionary.window_end ? range_end : dictionary.window_end;
    uint32_t mid = lo;
    if (mid >= hi) return -1;

    // Each pass compares the first line that begins at or after mid. With
    // that line not less than the key, the key's line begins no later than
    // it; otherwise it begins after it. So the key's line, if any, is one of
    // the lines from the first at or after lo to the first at or after hi.
    uint16_t length;
    do {
        dictionary.read_pos = line_at_or_after(mid, range_start);
        // Nothing left after mid counts as a line not less than the key.
        bool less = take_line(search.search_line, length) &&
                    compare_with_key(search.search_line, length, key, key_length) < 0;
        if (less) {
            if (lo < mid) lo = mid;
            mid = (hi + mid) / 2;
        } else {
            if (mid < hi) hi = mid;
            mid = (lo + mid) / 2;
        }
    } while (hi - lo >= SCAN_SPAN);

    // lo may lie inside a line, whose tail must not be taken for a line of
    // its own: the scan starts at the first whole line.
    dictionary.read_pos = line_at_or_after(lo, range_start);
    for (;;) {
        uint32_t here = dictionary.read_pos;
        if (!take_line(search.search_line, length)) return -1;
        if (length > key_length && std::memcmp(search.search_line, key, key_length) == 0 &&
            search.search_line[key_length] == ' ')
            return static_cast<int32_t>(here);
        if (here >= hi) return -1;
    }
}

void reset_dictionary() {
    // The file may have been closed already by whoever ended the run; the
    // window block stays reserved for the next open.
    uint8_t* window = dictionary.window;
    dictionary = {};
    dictionary.window = window;
    search = {};
    notice = {};
}
