// The kanji font: JIS X 0208 codes to glyph records by the range table,
// the font file (and in the memory builds its resident part), and the copy
// of one glyph into video memory.
#include <cstring>

#include "display/config.h"
#include "display/display.h"
#include "display/private/display_state.h"
#include "platform/platform.h"
#include "platform/code_table.h"

// Copies one glyph record into video memory, below.
static void blit_glyph(uint16_t video_offset);

char font_path[RESOURCE_PATH_SIZE] = {};
uint8_t glyph_buffer[GLYPH_RECORD_SIZE] = {};
uint32_t glyph_file_reads = 0;

namespace {

constexpr int GLYPH_ROW_PAIRS = GLYPH_HEIGHT / 2;

PlatformFile* font_file = nullptr;
uint8_t* resident_font = nullptr;     // RESIDENT_GLYPHS records, memory builds only
int32_t resident_records_loaded = 0;  // how many of them the font file filled

// A record the file does not hold (a short font, a user-defined code) must
// not show whatever glyph was fetched before it, so it reads as blank.
void read_record_from_file(int16_t record) {
    uint32_t offset = static_cast<uint32_t>(static_cast<uint16_t>(record)) * GLYPH_RECORD_SIZE;
    size_t records_read = 0;
    if (font_file != nullptr && file_seek(font_file, offset))
        records_read = file_read(font_file, glyph_buffer, GLYPH_RECORD_SIZE, 1);
    if (records_read == 1)
        ++glyph_file_reads;
    else
        std::memset(glyph_buffer, 0, sizeof glyph_buffer);
}

bool glyph_fits(uint16_t video_offset) {
    // The last byte written is in bank 1, on the glyph's last row pair.
    constexpr int last_reach = VIDEO_BANK_OFFSET + VIDEO_LINE_BYTES * (GLYPH_ROW_PAIRS - 1) + 1;
    return video_offset + last_reach < VIDEO_MEMORY_SIZE;
}

void fetch_record(int16_t record) {
    if (RESIDENT_FONT && record < RESIDENT_GLYPHS && resident_font != nullptr) {
        if (record < resident_records_loaded)
            std::memcpy(glyph_buffer, resident_font + static_cast<size_t>(record) * GLYPH_RECORD_SIZE,
                        GLYPH_RECORD_SIZE);
        else
            std::memset(glyph_buffer, 0, sizeof glyph_buffer);
        return;
    }
    read_record_from_file(record);
}

// A character the font has no glyph for, though the document holds it:
// Windows' own codes (①, 髙) and the characters a UTF-8 document holds
// under user-defined codes (é, €, an emoji).
bool is_marked_character(uint16_t code) {
    unsigned high = code >> 8, low = code & 0xFF;
    if (is_windows_row(static_cast<int>(high)) && low >= 0x21 && low <= 0x7E)
        return CODE_TABLE_UNICODE[(high - 0x21) * 94 + (low - 0x21)] != 0;
    if (high >= CODE_TABLE_IBM_FIRST_LEAD && high < CODE_TABLE_IBM_FIRST_LEAD + CODE_TABLE_IBM_LEADS &&
        trail_index(static_cast<uint8_t>(low)) >= 0)
        return CODE_TABLE_IBM[(high - CODE_TABLE_IBM_FIRST_LEAD) * TRAILS_PER_LEAD +
                              trail_index(static_cast<uint8_t>(low))] != 0;
    return user_area_character(code) != 0;
}

// The marker such a character is drawn with: a box with a cross, a shape
// no character of the font has.
void fetch_marker() {
    std::memset(glyph_buffer, 0, sizeof glyph_buffer);
    constexpr int LEFT = 2, RIGHT = 13;
    const int top = 1, bottom = GLYPH_HEIGHT - 2;
    for (int r = top; r <= bottom; ++r) {
        uint16_t bits = 0;
        if (r == top || r == bottom) {
            for (int x = LEFT; x <= RIGHT; ++x) bits |= static_cast<uint16_t>(0x8000 >> x);
        } else {
            // The two diagonals, from corner to corner.
            int across = (r - top) * (RIGHT - LEFT) / (bottom - top);
            bits |= static_cast<uint16_t>(0x8000 >> LEFT | 0x8000 >> RIGHT | 0x8000 >> (LEFT + across) |
                                          0x8000 >> (RIGHT - across));
        }
        glyph_buffer[2 * r] = static_cast<uint8_t>(bits >> 8);
        glyph_buffer[2 * r + 1] = static_cast<uint8_t>(bits);
    }
}

}  // namespace

int16_t jis_to_glyph_index(uint16_t jis) {
    uint16_t row = jis >> 8;
    uint16_t cell = jis & 0xFF;
    if (cell > 0x7E || cell < 0x21) return -1;
    int i = JIS_RANGE_COUNT - 1;
    while (i > 0 && jis < JIS_RANGES[i].first_code) --i;
    // Every code with a valid cell from 0x2121 up lies in some range; below
    // that the table has nothing, and no Shift-JIS lead byte leads there.
    if (jis < JIS_RANGES[0].first_code) return -1;
    uint16_t first_row = JIS_RANGES[i].first_code >> 8;
    uint16_t first_cell = JIS_RANGES[i].first_code & 0xFF;
    int32_t record = JIS_RANGES[i].first_record + (row - first_row) * JIS_CELLS_PER_ROW + (cell - first_cell);
    return static_cast<int16_t>(record);
}

void open_font() {
    font_file = file_open(font_path, "rb");
    if (font_file == nullptr)
        font_file = file_open(GLYPH_HEIGHT == 14 ? "c:\\font\\font.14" : "c:\\font\\font.16", "rb");
    if (font_file == nullptr) {
        print_line(GLYPH_HEIGHT == 14 ? "ERROR --- cannot open FONT.14 !!\n"
                                      : "ERROR --- cannot open font.16 !!\n");
        end_process(-1);
    }
    if (!RESIDENT_FONT) return;

    // The block is reserved once for the run; a test that opens the font
    // again reuses it.
    constexpr uint32_t resident_size = static_cast<uint32_t>(RESIDENT_GLYPHS) * GLYPH_RECORD_SIZE;
    if (resident_font == nullptr) resident_font = static_cast<uint8_t*>(reserve_block(resident_size));
    if (resident_font == nullptr) {
        print_line("ERROR --- cannnot allocate RAMFONT \n");
        end_process(0);
    }
    size_t loaded = 0;
    if (file_seek(font_file, 0))
        loaded = file_read(font_file, resident_font, GLYPH_RECORD_SIZE, RESIDENT_GLYPHS);
    resident_records_loaded = static_cast<int32_t>(loaded);
    // What a short file leaves unfilled is blank, not whatever the block held.
    std::memset(resident_font + loaded * GLYPH_RECORD_SIZE, 0, resident_size - loaded * GLYPH_RECORD_SIZE);
}

void close_font() {
    if (font_file == nullptr) return;
    file_close(font_file);
    font_file = nullptr;
}

void draw_glyph(uint16_t jis, int16_t x, int16_t y) {
    if (is_marked_character(jis)) {
        fetch_marker();
    } else {
        int16_t record = jis_to_glyph_index(jis);
        if (record == -1) return;
        fetch_record(record);
    }
    uint16_t video_offset =
        static_cast<uint16_t>(static_cast<uint16_t>(x) / 8 + (static_cast<uint16_t>(y) / 2) * 80);
    if (!glyph_fits(video_offset)) return;
    blit_glyph(video_offset);
    // Row 0 of the glyph lands on the even scan line at or above y.
    note_glyph_drawn(jis, (video_offset % VIDEO_LINE_BYTES) * 8, (video_offset / VIDEO_LINE_BYTES) * 2,
                     GLYPH_HEIGHT);
}

static void blit_glyph(uint16_t video_offset) {
    if (!glyph_fits(video_offset)) return;
    uint8_t* video = video_memory();
    for (int p = 0; p < GLYPH_ROW_PAIRS; ++p) {
        uint8_t* even = video + video_offset + VIDEO_LINE_BYTES * p;
        uint8_t* odd = even + VIDEO_BANK_OFFSET;
        even[0] = glyph_buffer[4 * p];
        even[1] = glyph_buffer[4 * p + 1];
        odd[0] = glyph_buffer[4 * p + 2];
        odd[1] = glyph_buffer[4 * p + 3];
    }
}

void reset_font_state() {
    // Not closed here: after an in-process run the platform has closed every
    // file already, so the handle may be gone. Tests close it with close_font.
    font_file = nullptr;
    std::memset(glyph_buffer, 0, sizeof glyph_buffer);
    glyph_file_reads = 0;
    resident_records_loaded = 0;
}
