// The display operations, drawn into one image of CGA video memory. The front
// ends only ever show this memory; nothing else describes the screen.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/code_table.h"
#include "platform/platform.h"
#include "platform/private/front_end.h"
#include "platform/private/screen_state.h"

namespace {

uint8_t video[VIDEO_MEMORY_SIZE] = {};
int current_colour = 1;
int pen_x = 0;
int pen_y = 0;
int text_row = 1;
int text_column = 1;
CursorBar bar = {};
std::unordered_map<std::string, uint16_t> glyph_shapes;
// The code and shape last noted in each of 64 places (by the code): a glyph
// drawn again with the shape it had needs nothing more (its shape is in
// glyph_shapes, or blank), and is neither keyed nor looked up again.
struct NotedShape {
    uint16_t jis;
    int glyph_height;  // 0: none noted here
    uint8_t rows[2 * CELL_HEIGHT];
};
NotedShape noted_shapes[64] = {};
CellRecord cells[CELL_ROWS][CELL_COLUMNS] = {};
uint64_t changed[CELL_ROWS] = {};
// Cells (bit c for column c) whose pixels may have changed since their record
// was made; the others are known to hold just what the record says.
uint64_t unconfirmed[CELL_ROWS] = {};
uint32_t clears = 0;
// Scan lines (bit y % 64 of word y / 64) written since the window last took them.
uint64_t lines_written[CHANGED_LINE_WORDS] = {};

uint8_t* line_bytes(int y) { return video + scan_line_offset(y); }

// Moving and blanking the bytes of a row of cells, line by line, is done here
// in chunks rather than by a call for each line, with the size of the chunks
// chosen once for the row: every chunk of a line is loaded before any is
// stored, so source and destination may overlap as they do for memmove.
template <size_t N>
struct Chunk {
    uint8_t bytes[N];
};
template <size_t N>
Chunk<N> load(const uint8_t* p) {
    Chunk<N> c;
    std::memcpy(c.bytes, p, N);
    return c;
}
template <size_t N>
void store(uint8_t* p, const Chunk<N>& c) {
    std::memcpy(p, c.bytes, N);
}

// at(line) for the 16 scan lines of a row of cells on the screen, given where
// its cells begin on its first line: line 2i at even + 80i, line 2i + 1 in
// the second bank.
template <typename At>
void each_cell_line(uint8_t* even, At at) {
    for (int i = 0; i < CELL_HEIGHT / 2; ++i) {
        at(even + i * VIDEO_LINE_BYTES);
        at(even + VIDEO_BANK_OFFSET + i * VIDEO_LINE_BYTES);
    }
}

// N <= count <= 2N bytes: the first N and the last N.
template <size_t N>
void move_lines_in_two(uint8_t* even, size_t count, int shift) {
    each_cell_line(even, [&](uint8_t* line) {
        Chunk<N> a = load<N>(line), b = load<N>(line + count - N);
        store(line + shift, a);
        store(line + shift + count - N, b);
    });
}

// memmove of count bytes (at most VIDEO_LINE_BYTES) by shift on each line.
void move_row_bytes(uint8_t* even, size_t count, int shift) {
    static_assert(VIDEO_LINE_BYTES <= 96);
    if (count > 64) {
        each_cell_line(even, [&](uint8_t* line) {
            Chunk<32> a = load<32>(line), b = load<32>(line + 32), c = load<32>(line + count - 32);
            store(line + shift, a);
            store(line + shift + 32, b);
            store(line + shift + count - 32, c);
        });
    } else if (count >= 32) {
        move_lines_in_two<32>(even, count, shift);
    } else if (count >= 16) {
        move_lines_in_two<16>(even, count, shift);
    } else if (count >= 8) {
        move_lines_in_two<8>(even, count, shift);
    } else if (count >= 4) {
        move_lines_in_two<4>(even, count, shift);
    } else {
        each_cell_line(even, [&](uint8_t* line) { std::memmove(line + shift, line, count); });
    }
}

template <size_t N>
void blank_lines_in_two(uint8_t* even, size_t count) {
    const Chunk<N> zeros = {};
    each_cell_line(even, [&](uint8_t* line) {
        store(line, zeros);
        store(line + count - N, zeros);
    });
}

// memset to 0 of count bytes (at most VIDEO_LINE_BYTES) on each line.
void blank_row_bytes(uint8_t* even, size_t count) {
    if (count == 1) {
        each_cell_line(even, [](uint8_t* line) { *line = 0; });
    } else if (count > 64) {
        const Chunk<32> zeros = {};
        each_cell_line(even, [&](uint8_t* line) {
            store(line, zeros);
            store(line + 32, zeros);
            store(line + count - 32, zeros);
        });
    } else if (count >= 32) {
        blank_lines_in_two<32>(even, count);
    } else if (count >= 16) {
        blank_lines_in_two<16>(even, count);
    } else if (count >= 8) {
        blank_lines_in_two<8>(even, count);
    } else if (count >= 4) {
        blank_lines_in_two<4>(even, count);
    } else if (count > 0) {
        each_cell_line(even, [&](uint8_t* line) { line[0] = line[count / 2] = line[count - 1] = 0; });
    }
}

// Whether row's cells lie wholly on the screen (all but the last row).
bool row_on_screen(int row) { return row * CELL_HEIGHT + CELL_HEIGHT <= SCREEN_HEIGHT; }

// The even scan lines of a row of cells follow one another in the first
// bank, its odd ones in the second: line 2i of the row at even[i * 80] and
// line 2i + 1 at even[VIDEO_BANK_OFFSET + i * 80].
uint8_t* cell_even_lines(int row, int column) {
    return video + row * (CELL_HEIGHT / 2) * VIDEO_LINE_BYTES + column;
}

void read_cell_pixels(int row, int column, uint8_t pixels[CELL_HEIGHT]) {
    if (row_on_screen(row)) {
        const uint8_t* even = cell_even_lines(row, column);
        for (int i = 0; i < CELL_HEIGHT / 2; ++i) {
            pixels[2 * i] = even[i * VIDEO_LINE_BYTES];
            pixels[2 * i + 1] = even[VIDEO_BANK_OFFSET + i * VIDEO_LINE_BYTES];
        }
        return;
    }
    for (int i = 0; i < CELL_HEIGHT; ++i) {
        int y = row * CELL_HEIGHT + i;
        pixels[i] = y < SCREEN_HEIGHT ? line_bytes(y)[column] : 0;
    }
}

bool cell_is_blank(int row, int column) {
    for (int i = 0; i < CELL_HEIGHT; ++i) {
        int y = row * CELL_HEIGHT + i;
        if (y < SCREEN_HEIGHT && line_bytes(y)[column] != 0) return false;
    }
    return true;
}

// The character drawn in a cell, with the pixels it has now.
void confirm(int row, int column) {
    if (column < 64) unconfirmed[row] &= ~(uint64_t{1} << column);
}

// record_cell with the cell's pixels as they are now already read.
void record_cell_pixels(int row, int column, ScreenCell cell, const uint8_t pixels[CELL_HEIGHT],
                        int first_line, int last_line) {
    CellRecord& record = cells[row][column];
    record.cell = cell;
    std::memcpy(record.image, pixels, CELL_HEIGHT);
    record.first_line = static_cast<uint8_t>(first_line);
    record.last_line = static_cast<uint8_t>(last_line);
    confirm(row, column);
}

void record_cell(int row, int column, ScreenCell cell, int first_line, int last_line) {
    CellRecord& record = cells[row][column];
    record.cell = cell;
    read_cell_pixels(row, column, record.image);
    record.first_line = static_cast<uint8_t>(first_line);
    record.last_line = static_cast<uint8_t>(last_line);
    confirm(row, column);
}

void set_blank(int row, int column) {
    cells[row][column].cell = {ScreenCell::blank, 0x20};
    std::memset(cells[row][column].image, 0, CELL_HEIGHT);
    cells[row][column].first_line = 0;
    cells[row][column].last_line = CELL_HEIGHT - 1;
    confirm(row, column);
}

// The cells that x1 ... x2, y1 ... y2 touch, clipped to the screen: false
// when nothing of it is on the screen.
bool touched_cells(int x1, int y1, int x2, int y2, int& row1, int& col1, int& row2, int& col2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, SCREEN_WIDTH - 1);
    y2 = std::min(y2, SCREEN_HEIGHT - 1);
    if (x1 > x2 || y1 > y2) return false;
    row1 = y1 / CELL_HEIGHT;
    row2 = y2 / CELL_HEIGHT;
    col1 = x1 / 8;
    col2 = x2 / 8;
    return true;
}

// Marks scan lines y1 ... y2, both on the screen.
void mark_lines(int y1, int y2) {
    for (int w = y1 / 64; w <= y2 / 64; ++w) {
        uint64_t from = w == y1 / 64 ? ~uint64_t{0} << (y1 % 64) : ~uint64_t{0};
        uint64_t to = w == y2 / 64 ? ~uint64_t{0} >> (63 - y2 % 64) : ~uint64_t{0};
        lines_written[w] |= from & to;
    }
}

void mark_changed(int x1, int y1, int x2, int y2) {
    // Most drawing stays within one row of cells on the screen (and so within
    // one word of the lines' marks), left of column 64.
    if (x1 >= 0 && x1 <= x2 && x2 < 64 * 8 && y1 >= 0 && y1 <= y2 && y2 < SCREEN_HEIGHT &&
        y1 / CELL_HEIGHT == y2 / CELL_HEIGHT) {
        static_assert(64 % CELL_HEIGHT == 0);
        const unsigned top = static_cast<unsigned>(y1), bottom = static_cast<unsigned>(y2);
        const unsigned left = static_cast<unsigned>(x1) / 8, right = static_cast<unsigned>(x2) / 8;
        lines_written[top / 64] |= (~uint64_t{0} << (top % 64)) & (~uint64_t{0} >> (63 - bottom % 64));
        const uint64_t bits = (~uint64_t{0} >> (63 - (right - left))) << left;
        changed[top / CELL_HEIGHT] |= bits;
        unconfirmed[top / CELL_HEIGHT] |= bits;
        return;
    }
    int row1, col1, row2, col2;
    if (!touched_cells(x1, y1, x2, y2, row1, col1, row2, col2)) return;
    mark_lines(std::max(y1, 0), std::min(y2, SCREEN_HEIGHT - 1));
    if (col1 >= 64) return;
    col2 = std::min(col2, 63);
    uint64_t bits = (col2 - col1 == 63 ? ~uint64_t{0} : ((uint64_t{1} << (col2 - col1 + 1)) - 1)) << col1;
    for (int r = row1; r <= row2; ++r) {
        changed[r] |= bits;
        unconfirmed[r] |= bits;
    }
}

void forget_cells(int x1, int y1, int x2, int y2) {
    int row1, col1, row2, col2;
    if (!touched_cells(x1, y1, x2, y2, row1, col1, row2, col2)) return;
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) cells[r][c].cell = {ScreenCell::unknown, 0};
    mark_changed(x1, y1, x2, y2);
}

void blank_all_cells() {
    for (int r = 0; r < CELL_ROWS; ++r) {
        for (int c = 0; c < CELL_COLUMNS; ++c) set_blank(r, c);
        changed[r] = ~uint64_t{0};
    }
    mark_lines(0, SCREEN_HEIGHT - 1);
}

// Blanks cells column ... end_column - 1 of a row of cells on the screen, as
// fill_rectangle does with colour 0 over their whole area, a scan line's
// bytes at a time.
void blank_cells(int row, int column, int end_column) {
    const size_t count = static_cast<size_t>(end_column - column);
    blank_row_bytes(cell_even_lines(row, column), count);
    mark_changed(column * 8, row * CELL_HEIGHT, end_column * 8 - 1, row * CELL_HEIGHT + CELL_HEIGHT - 1);
    for (int c = column; c < end_column; ++c) set_blank(row, c);
}

void put_pixel(int x, int y, bool on) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return;
    int offset = scan_line_offset(y) + x / 8;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    if (on)
        video[offset] |= mask;
    else
        video[offset] &= static_cast<uint8_t>(~mask);
}

// A fill or clear that covers the bar's column takes the bar with it.
void forget_bar_inside(int x1, int y1, int x2, int y2) {
    if (!bar.visible) return;
    if (bar.x >= x1 && bar.x <= x2 && bar.y_bottom >= y1 && bar.y_top <= y2) bar.visible = false;
}

// A character of the text font fills the lower half of a cell, as the
// display draws it (glyph is its shape); drawn anywhere else, the cell is
// read from its pixels.
void note_text_cell(uint8_t ch, const uint8_t* glyph, int x0, int y0) {
    int row = y0 / CELL_HEIGHT, column = x0 / 8;
    if (x0 < 0 || y0 < 0 || x0 >= SCREEN_WIDTH || y0 >= SCREEN_HEIGHT) return;
    mark_changed(x0, y0, x0 + 7, y0 + 7);
    uint8_t pixels[CELL_HEIGHT];
    read_cell_pixels(row, column, pixels);
    static_assert(CELL_HEIGHT / 2 == 8);
    uint64_t upper = 0;
    std::memcpy(&upper, pixels, 8);
    const bool upper_blank = upper == 0;
    if (x0 % 8 != 0 || y0 % CELL_HEIGHT != CELL_HEIGHT / 2 || !upper_blank) {
        forget_cells(x0, y0, x0 + 7, y0 + 7);
        return;
    }
    uint64_t shape = 0;
    std::memcpy(&shape, glyph, 8);
    bool blank = ch == 0x20 || shape == 0 || current_colour == 0;
    record_cell_pixels(row, column,
                       blank ? ScreenCell{ScreenCell::blank, 0x20} : ScreenCell{ScreenCell::half_width, ch},
                       pixels, CELL_HEIGHT / 2, CELL_HEIGHT - 1);
}

}  // namespace

bool enter_graphics_mode() {
    if (!front_end_open()) return false;
    clear_screen();
    return true;
}

// Returns to the mode found at start-up (the terminal or window is given back).
static void restore_start_mode() { front_end_close(); }

void restore_video() {
    clear_screen();
    restore_start_mode();
}

void clear_screen() {
    ++clears;
    std::memset(video, 0, sizeof video);
    bar.visible = false;
    blank_all_cells();
}

void set_colour(int colour) { current_colour = colour; }

void fill_rectangle(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (current_colour == 0) forget_bar_inside(x1, y1, x2, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, SCREEN_WIDTH - 1);
    y2 = std::min(y2, SCREEN_HEIGHT - 1);
    if (x1 > x2 || y1 > y2) return;
    bool on = current_colour != 0;
    if (!on && x1 % 8 == 0 && x2 % 8 == 7 && y1 % CELL_HEIGHT == 0 && y2 == y1 + CELL_HEIGHT - 1 &&
        row_on_screen(y1 / CELL_HEIGHT)) {
        blank_cells(y1 / CELL_HEIGHT, x1 / 8, x2 / 8 + 1);
        return;
    }
    // Whole bytes at once, the partial bytes at both ends through masks.
    int first_byte = x1 / 8, last_byte = x2 / 8;
    uint8_t first_mask = static_cast<uint8_t>(0xFF >> (x1 % 8));
    uint8_t last_mask = static_cast<uint8_t>(0xFF << (7 - x2 % 8));
    if (first_byte == last_byte) first_mask = last_mask = static_cast<uint8_t>(first_mask & last_mask);
    for (int y = y1; y <= y2; ++y) {
        uint8_t* line = video + scan_line_offset(y);
        auto apply = [on](uint8_t& b, uint8_t mask) {
            b = on ? (b | mask) : (b & static_cast<uint8_t>(~mask));
        };
        apply(line[first_byte], first_mask);
        if (last_byte > first_byte) {
            if (last_byte - first_byte > 1)
                std::memset(line + first_byte + 1, on ? 0xFF : 0x00,
                            static_cast<size_t>(last_byte - first_byte - 1));
            apply(line[last_byte], last_mask);
        }
    }
    // Cells left without a pixel are blank, unless the fill only touched
    // lines their character was not drawn into and left their pixels as
    // drawn: a 14-dot row's band reaches two lines into the next row of
    // cells, where the empty half of a bracket must stay half of it. Others
    // keep their record, which stands while their pixels agree with it.
    mark_changed(x1, y1, x2, y2);
    if (on) return;
    for (int r = y1 / CELL_HEIGHT; r <= y2 / CELL_HEIGHT; ++r) {
        bool all_lines = y1 <= r * CELL_HEIGHT && y2 >= r * CELL_HEIGHT + CELL_HEIGHT - 1;
        for (int c = first_byte; c <= last_byte; ++c) {
            bool whole = all_lines && x1 <= c * 8 && x2 >= c * 8 + 7;
            const CellRecord& record = cells[r][c];
            bool over_character =
                y1 <= r * CELL_HEIGHT + record.first_line && y2 >= r * CELL_HEIGHT + record.last_line;
            if (whole || (cell_is_blank(r, c) && (over_character || !cell_record_stands(r, c))))
                set_blank(r, c);
        }
    }
}

void move_to(int x, int y) {
    pen_x = x;
    pen_y = y;
}

void line_to(int x, int y) {
    // The editor draws only vertical lines (the cursor bar); anything else is
    // drawn as the bounding box of its two ends, which is the same for them.
    int x1 = std::min(pen_x, x), x2 = std::max(pen_x, x);
    int y1 = std::min(pen_y, y), y2 = std::max(pen_y, y);
    if (x1 == x2 && x1 >= 0 && x1 < SCREEN_WIDTH) {
        // One bit of a byte on each scan line.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x1 % 8));
        for (int py = std::max(y1, 0); py <= std::min(y2, SCREEN_HEIGHT - 1); ++py) {
            uint8_t& b = line_bytes(py)[x1 / 8];
            b = current_colour != 0 ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
        }
    } else {
        for (int py = y1; py <= y2; ++py)
            for (int px = x1; px <= x2; ++px) put_pixel(px, py, current_colour != 0);
    }
    if (x1 == x2) {
        if (current_colour != 0)
            bar = {true, x1, y1, y2};
        else
            forget_bar_inside(x1, y1, x2, y2);
    }
    // The bar is no part of any cell: the records stay, and the cells are
    // read again with its column left out.
    mark_changed(x1, y1, x2, y2);
    pen_x = x;
    pen_y = y;
}

void set_text_position(int row, int column) {
    text_row = row;
    text_column = column;
}

void output_text(const char* s) {
    for (; *s != '\0'; ++s) {
        const uint8_t* shape = text_font_glyph(static_cast<uint8_t>(*s));
        int x0 = (text_column - 1) * 8;
        int y0 = (text_row - 1) * 8;
        // The cell is opaque, as the BIOS draws text in graphics mode.
        bool whole_bytes = x0 >= 0 && x0 % 8 == 0 && x0 < SCREEN_WIDTH && y0 >= 0 && y0 + 7 < SCREEN_HEIGHT;
        if (whole_bytes) {
            // y0 is even: its line and every second one after it lie in the first bank.
            uint8_t* even = video + scan_line_offset(y0) + x0 / 8;
            for (int i = 0; i < 4; ++i) {
                even[i * VIDEO_LINE_BYTES] = current_colour != 0 ? shape[2 * i] : 0;
                even[VIDEO_BANK_OFFSET + i * VIDEO_LINE_BYTES] = current_colour != 0 ? shape[2 * i + 1] : 0;
            }
        } else {
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx)
                    put_pixel(x0 + dx, y0 + dy, (shape[dy] & (0x80 >> dx)) != 0 && current_colour != 0);
        }
        note_text_cell(static_cast<uint8_t>(*s), shape, x0, y0);
        ++text_column;
    }
}

uint8_t* video_memory() { return video; }

void note_glyph_rows(int glyph_height);

// The key of a shape, built in one buffer that is reused, so that drawing a
// glyph whose shape is known already allocates nothing.
static const std::string& shape_key(const uint8_t* rows, int glyph_height) {
    static std::string key;
    key.assign(reinterpret_cast<const char*>(rows), static_cast<size_t>(glyph_height) * 2);
    return key;
}

namespace {

const uint32_t* user_area_characters = nullptr;
const uint16_t* ambiguous_characters = nullptr;

}  // namespace

void note_ambiguous_characters(const uint16_t* characters) { ambiguous_characters = characters; }

uint16_t ambiguous_character(int k) {
    uint16_t shown = ambiguous_characters != nullptr ? ambiguous_characters[k] : 0;
    return shown != 0 ? shown : CODE_TABLE_AMBIGUOUS[k].windows_form;
}

void note_user_area_characters(const uint32_t* characters) { user_area_characters = characters; }

uint32_t user_area_character(uint16_t sjis) {
    int index = user_area_index(sjis);
    return index >= 0 && user_area_characters != nullptr ? user_area_characters[index] : 0;
}

void note_glyph_drawn(uint16_t jis, int x, int y, int glyph_height) {
    int bottom = y + glyph_height - 1;
    bool in_one_row = y >= 0 && y / CELL_HEIGHT == bottom / CELL_HEIGHT && bottom < SCREEN_HEIGHT;
    if (x % 8 != 0 || x < 0 || x + 15 >= SCREEN_WIDTH || !in_one_row || glyph_height > CELL_HEIGHT) {
        forget_cells(x, y, x + 15, bottom);
        return;
    }
    int row = y / CELL_HEIGHT, column = x / 8;
    mark_changed(x, y, x + 15, bottom);
    // The user-defined area (Shift-JIS lead bytes 0xF0 to 0xF9) has no
    // characters of its own; the font draws it blank, unless the document
    // holds a character there.
    bool user_defined = (jis >> 8) >= 0xF0 && (jis >> 8) <= 0xF9 && user_area_character(jis) == 0;
    int top = y % CELL_HEIGHT, last = bottom % CELL_HEIGHT;
    record_cell(row, column,
                user_defined ? ScreenCell{ScreenCell::blank, 0x20} : ScreenCell{ScreenCell::full_width, jis},
                top, last);
    record_cell(
        row, column + 1,
        user_defined ? ScreenCell{ScreenCell::blank, 0x20} : ScreenCell{ScreenCell::full_width_tail, jis},
        top, last);
    // The shape is kept for cells whose pixels come from elsewhere later.
    uint8_t rows[2 * CELL_HEIGHT];
    for (int i = 0; i < glyph_height; ++i) {
        rows[2 * i] = cells[row][column].image[y % CELL_HEIGHT + i];
        rows[2 * i + 1] = cells[row][column + 1].image[y % CELL_HEIGHT + i];
    }
    note_glyph_rows(glyph_height);
    NotedShape& noted = noted_shapes[jis % std::size(noted_shapes)];
    const size_t length = static_cast<size_t>(glyph_height) * 2;
    if (noted.jis == jis && noted.glyph_height == glyph_height && std::memcmp(noted.rows, rows, length) == 0)
        return;
    noted.jis = jis;
    noted.glyph_height = glyph_height;
    std::memcpy(noted.rows, rows, length);
    const std::string& key = shape_key(rows, glyph_height);
    if (key.find_first_not_of('\0') == std::string::npos) return;  // blank cells read as spaces
    if (glyph_shapes.find(key) == glyph_shapes.end()) glyph_shapes.emplace(key, jis);
}

void note_video_moved(int first_line, int line_count, int shift) {
    if (line_count <= 0 || shift == 0) return;
    int to_first = first_line + shift, to_last = first_line + line_count - 1 + shift;
    uint64_t was_unconfirmed[CELL_ROWS];
    std::memcpy(was_unconfirmed, unconfirmed, sizeof unconfirmed);
    mark_changed(0, to_first, SCREEN_WIDTH - 1, to_last);
    if (shift % CELL_HEIGHT != 0) {
        forget_cells(0, to_first, SCREEN_WIDTH - 1, to_last);
        return;
    }
    // A row takes the record of the row it came from when the move covers
    // its lower half, where every character has pixels; a row the move only
    // grazes keeps its own, which its pixels confirm or not. Rows are taken
    // in the order that leaves every source row unread until it is moved.
    int rows = shift / CELL_HEIGHT;
    for (int k = 0; k < CELL_ROWS; ++k) {
        int r = rows > 0 ? CELL_ROWS - 1 - k : k;
        int middle = r * CELL_HEIGHT + CELL_HEIGHT / 2;
        int from = r - rows;
        if (middle < to_first || middle > to_last || from < 0 || from >= CELL_ROWS) continue;
        std::memcpy(cells[r], cells[from], sizeof cells[from]);
        // A row moved whole is as sure as it was.
        bool whole =
            from * CELL_HEIGHT >= first_line && from * CELL_HEIGHT + CELL_HEIGHT <= first_line + line_count;
        if (whole) unconfirmed[r] = was_unconfirmed[from];
    }
}

void note_video_written(int x1, int y1, int x2, int y2) { mark_changed(x1, y1, x2, y2); }

uint32_t screen_clear_count() { return clears; }

// The bits of a row's masks for columns column ... end_column - 1 (those
// under 64) move with the cells; the cells left behind count as changed.
void move_cells(int row, int column, int end_column, int shift) {
    if (row < 0 || row >= CELL_ROWS || column < 0 || column >= end_column || shift == 0) return;
    if (column + shift < 0 || end_column + shift > VIDEO_LINE_BYTES) return;
    front_end_cells_moving(row, column, end_column, shift);
    size_t count = static_cast<size_t>(end_column - column);
    if (row_on_screen(row)) {
        move_row_bytes(cell_even_lines(row, column), count, shift);
    } else {
        for (int y = row * CELL_HEIGHT; y < SCREEN_HEIGHT; ++y)
            std::memmove(line_bytes(y) + column + shift, line_bytes(y) + column, count);
    }
    std::memmove(&cells[row][column + shift], &cells[row][column], count * sizeof(CellRecord));
    auto moved = [&](uint64_t bits) {
        uint64_t span = end_column - column >= 64 ? ~uint64_t{0} : (uint64_t{1} << (end_column - column)) - 1;
        uint64_t taken = column < 64 ? (bits >> column) & span : 0;
        int to = column + shift;
        uint64_t put = to < 64 ? taken << to : 0;
        uint64_t cleared = to < 64 ? ~(span << to) : ~uint64_t{0};
        return (bits & cleared) | put;
    };
    changed[row] = moved(changed[row]);
    unconfirmed[row] = moved(unconfirmed[row]);
    int left_from = shift > 0 ? column : end_column + shift;
    int left_to = shift > 0 ? column + shift : end_column;
    mark_changed(left_from * 8, row * CELL_HEIGHT, left_to * 8 - 1, row * CELL_HEIGHT + CELL_HEIGHT - 1);
}

const CellRecord& cell_record(int row, int column) { return cells[row][column]; }

bool cell_record_confirmed(int row, int column) {
    return column < 64 && (unconfirmed[row] & (uint64_t{1} << column)) == 0 &&
           cells[row][column].cell.kind != ScreenCell::unknown;
}

bool cell_record_stands(int row, int column) {
    const CellRecord& record = cells[row][column];
    if (record.cell.kind == ScreenCell::unknown) return false;
    // Rows of cells below the screen's last line are never drawn into.
    if (row * CELL_HEIGHT + CELL_HEIGHT > SCREEN_HEIGHT) return false;
    const uint8_t* even = video + row * (CELL_HEIGHT / 2) * VIDEO_LINE_BYTES + column;
    const uint8_t* odd = even + VIDEO_BANK_OFFSET;
    uint8_t differ = 0;
    for (int i = 0; i < CELL_HEIGHT / 2; ++i) {
        differ |= static_cast<uint8_t>(even[i * VIDEO_LINE_BYTES] ^ record.image[2 * i]);
        differ |= static_cast<uint8_t>(odd[i * VIDEO_LINE_BYTES] ^ record.image[2 * i + 1]);
    }
    if (differ == 0) return true;
    // The bar's pixels are no part of the cell.
    uint8_t bar_bit = bar.visible && bar.x / 8 == column ? static_cast<uint8_t>(0x80 >> (bar.x % 8)) : 0;
    if ((differ & static_cast<uint8_t>(~bar_bit)) != 0) return false;
    for (int i = 0; i < CELL_HEIGHT; ++i) {
        int y = row * CELL_HEIGHT + i;
        uint8_t now = (i % 2 == 0 ? even : odd)[(i / 2) * VIDEO_LINE_BYTES];
        bool under_bar = y >= bar.y_top && y <= bar.y_bottom;
        if (((now ^ record.image[i]) & (under_bar ? static_cast<uint8_t>(~bar_bit) : 0xFF)) != 0)
            return false;
    }
    return true;
}

uint64_t take_changed_cells(int row) {
    uint64_t bits = changed[row];
    changed[row] = 0;
    return bits;
}

void take_changed_lines(uint64_t lines[CHANGED_LINE_WORDS]) {
    std::memcpy(lines, lines_written, sizeof lines_written);
    std::memset(lines_written, 0, sizeof lines_written);
}

const CursorBar& cursor_bar() { return bar; }

uint16_t glyph_for_shape(const uint8_t* rows, int glyph_height) {
    auto it = glyph_shapes.find(shape_key(rows, glyph_height));
    return it == glyph_shapes.end() ? 0 : it->second;
}

uint16_t glyph_for_shape_except(const uint8_t* rows, int glyph_height, int column, int first_row,
                                int last_row) {
    if (column < 0 || column > 15) return 0;
    size_t length = static_cast<size_t>(glyph_height) * 2;
    uint8_t mask[32] = {};
    for (int i = std::max(first_row, 0); i <= last_row && i < glyph_height; ++i)
        mask[2 * i + column / 8] = static_cast<uint8_t>(0x80 >> (column % 8));
    uint16_t found = 0;
    for (const auto& [shape, jis] : glyph_shapes) {
        if (shape.size() != length) continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i)
            same = ((static_cast<uint8_t>(shape[i]) ^ rows[i]) & ~mask[i]) == 0;
        if (!same) continue;
        if (found != 0 && found != jis) return 0;
        found = jis;
    }
    return found;
}

void reset_screen_state() {
    ++clears;
    std::memset(video, 0, sizeof video);
    current_colour = 1;
    pen_x = pen_y = 0;
    text_row = text_column = 1;
    bar = {};
    glyph_shapes.clear();
    std::memset(noted_shapes, 0, sizeof noted_shapes);
    blank_all_cells();
}
