// The display operations, drawn into one image of CGA video memory. The front
// ends only ever show this memory; nothing else describes the screen.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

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

void put_pixel(int x, int y, bool on) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return;
    int offset = (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES + x / 8;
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

}  // namespace

bool enter_graphics_mode() {
    if (!front_end_open()) return false;
    clear_screen();
    return true;
}

void restore_start_mode() { front_end_close(); }

void clear_screen() {
    std::memset(video, 0, sizeof video);
    bar.visible = false;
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
    // Whole bytes at once, the partial bytes at both ends through masks.
    bool on = current_colour != 0;
    int first_byte = x1 / 8, last_byte = x2 / 8;
    uint8_t first_mask = static_cast<uint8_t>(0xFF >> (x1 % 8));
    uint8_t last_mask = static_cast<uint8_t>(0xFF << (7 - x2 % 8));
    if (first_byte == last_byte) first_mask = last_mask = static_cast<uint8_t>(first_mask & last_mask);
    for (int y = y1; y <= y2; ++y) {
        uint8_t* line = video + (y % 2) * VIDEO_BANK_OFFSET + (y / 2) * VIDEO_LINE_BYTES;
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
    for (int py = y1; py <= y2; ++py)
        for (int px = x1; px <= x2; ++px) put_pixel(px, py, current_colour != 0);
    if (x1 == x2) {
        if (current_colour != 0)
            bar = {true, x1, y1, y2};
        else
            forget_bar_inside(x1, y1, x2, y2);
    }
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
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                put_pixel(x0 + dx, y0 + dy, (shape[dy] & (0x80 >> dx)) != 0 && current_colour != 0);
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

void note_glyph_shape(uint16_t jis, const uint8_t* record, int glyph_height) {
    note_glyph_rows(glyph_height);
    const std::string& key = shape_key(record, glyph_height);
    if (key.find_first_not_of('\0') == std::string::npos) return;  // blank cells read as spaces
    if (glyph_shapes.find(key) != glyph_shapes.end()) return;
    glyph_shapes.emplace(key, jis);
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
    std::memset(video, 0, sizeof video);
    current_colour = 1;
    pen_x = pen_y = 0;
    text_row = text_column = 1;
    bar = {};
    glyph_shapes.clear();
}
