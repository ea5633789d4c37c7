// The scan lines that the drawing marks as changed, which the window reads to
// paint those lines alone.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/private/screen_state.h"

namespace {

using Lines = std::bitset<SCREEN_HEIGHT>;

Lines range(int first, int last) {
    Lines lines;
    for (int y = first; y <= last; ++y) lines.set(static_cast<size_t>(y));
    return lines;
}

Lines taken_lines() {
    uint64_t words[CHANGED_LINE_WORDS];
    take_changed_lines(words);
    Lines lines;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        if ((words[y / 64] >> (y % 64) & 1) != 0) lines.set(static_cast<size_t>(y));
    return lines;
}

Lines lines_that_differ(const std::vector<uint8_t>& before) {
    Lines lines;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        if (std::memcmp(before.data() + scan_line_offset(y), video_memory() + scan_line_offset(y),
                        VIDEO_LINE_BYTES) != 0)
            lines.set(static_cast<size_t>(y));
    return lines;
}

// Each drawing marks exactly its own lines, clipped to the screen, across the
// boundaries of the words the marks are kept in; a line it changed is never
// left unmarked.
TEST(VideoMemory, DrawingMarksTheLinesItChanges) {
    const struct {
        const char* name;
        void (*draw)();
        Lines marked;
    } cases[] = {
        {"a fill over lines 63 and 64", [] { fill_rectangle(0, 63, 639, 64); }, range(63, 64)},
        {"a fill over lines 127 and 128", [] { fill_rectangle(600, 127, 639, 128); }, range(127, 128)},
        {"a fill from above the screen", [] { fill_rectangle(5, -5, 9, 0); }, range(0, 0)},
        {"a fill past the last line", [] { fill_rectangle(630, 199, 700, 250); }, range(199, 199)},
        {"a fill right of the screen", [] { fill_rectangle(640, 10, 700, 20); }, Lines()},
        {"a fill below the screen", [] { fill_rectangle(0, 200, 639, 210); }, Lines()},
        {"the whole screen", [] { fill_rectangle(0, 0, 639, 199); }, range(0, 199)},
        {"text on the last row",
         [] {
             set_text_position(25, 80);
             output_text("Az");
         },
         range(192, 199)},
        {"a bar",
         [] {
             move_to(100, 60);
             line_to(100, 74);
         },
         range(60, 74)},
        {"a glyph written straight into video memory",
         [] {
             for (int y = 48; y < 64; ++y) video_memory()[scan_line_offset(y) + 2] = 0x81;
             note_glyph_drawn(0x2422, 16, 48, 16);
         },
         range(48, 63)},
        {"the text rows moved down one row",
         [] {
             uint8_t* video = video_memory();
             for (int bank : {0, VIDEO_BANK_OFFSET})
                 std::memmove(video + bank + 8 * VIDEO_LINE_BYTES, video + bank, 80 * VIDEO_LINE_BYTES);
             note_video_moved(0, 160, 16);
         },
         range(16, 175)},
        {"a cleared screen", [] { clear_screen(); }, range(0, 199)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen_state();
        // Something on every line, so that a move or a clear changes them.
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            video_memory()[scan_line_offset(y)] = static_cast<uint8_t>(y | 1);
        taken_lines();
        std::vector<uint8_t> before(video_memory(), video_memory() + VIDEO_MEMORY_SIZE);
        c.draw();
        Lines changed = lines_that_differ(before);
        Lines marked = taken_lines();
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ((changed & ~marked).none(), true) << "changed, not marked: " << (changed & ~marked);
        EXPECT_TRUE(taken_lines().none()) << "taken twice";
    }
    reset_screen_state();
}

// Cells moved in a row, or a row's whole cells blanked, change just the bytes
// of those cells on each of the row's scan lines, as a move or a clear of
// each line's bytes does, whatever the number of cells, on the last row of
// cells too (half of it below the screen).
TEST(VideoMemory, CellsMoveAndBlankAsTheirBytes) {
    auto pattern = [] {
        std::vector<uint8_t> bytes(VIDEO_MEMORY_SIZE);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251 + 1);
        return bytes;
    };
    auto lines_of_row = [](int row) {
        std::vector<int> lines;
        for (int y = row * CELL_HEIGHT; y < row * CELL_HEIGHT + CELL_HEIGHT && y < SCREEN_HEIGHT; ++y)
            lines.push_back(y);
        return lines;
    };
    for (int row : {3, CELL_ROWS - 1})
        for (int shift : {1, -1, 2, -7})
            for (int count = 1; count <= 79; ++count) {
                int column = shift > 0 ? VIDEO_LINE_BYTES - shift - count : -shift;
                SCOPED_TRACE(testing::Message() << "row " << row << ", " << count << " cells by " << shift);
                if (column < 0 || column + count > VIDEO_LINE_BYTES) continue;
                reset_screen_state();
                std::vector<uint8_t> expected = pattern();
                std::memcpy(video_memory(), expected.data(), expected.size());
                for (int y : lines_of_row(row)) {
                    uint8_t* line = expected.data() + scan_line_offset(y);
                    std::memmove(line + column + shift, line + column, static_cast<size_t>(count));
                }
                move_cells(row, column, column + count, shift);
                ASSERT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + VIDEO_MEMORY_SIZE), expected);

                std::memcpy(video_memory(), pattern().data(), VIDEO_MEMORY_SIZE);
                expected = pattern();
                for (int y : lines_of_row(row))
                    std::memset(expected.data() + scan_line_offset(y) + column, 0, count);
                set_colour(0);
                fill_rectangle(column * 8, row * CELL_HEIGHT, (column + count) * 8 - 1,
                               row * CELL_HEIGHT + 15);
                set_colour(1);
                ASSERT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + VIDEO_MEMORY_SIZE), expected);
                // The last row's cells never stand: half of each lies below the screen.
                for (int c = column; c < column + count; ++c) {
                    ASSERT_EQ(cell_record(row, c).cell.kind, ScreenCell::blank) << c;
                    ASSERT_TRUE(row == CELL_ROWS - 1 || cell_record_stands(row, c)) << c;
                }
            }
    reset_screen_state();
}

// Every shape a glyph is noted with is known afterwards, the same code noted
// again with another shape too, and a reset forgets them all.
TEST(VideoMemory, EveryShapeNotedIsKnown) {
    auto note = [](uint16_t jis, uint8_t seed) {
        uint8_t rows[32];
        for (int i = 0; i < 32; ++i) rows[i] = static_cast<uint8_t>(seed + 3 * i);
        for (int i = 0; i < 16; ++i)
            for (int half = 0; half < 2; ++half)
                video_memory()[scan_line_offset(48 + i) + 2 + half] = rows[2 * i + half];
        note_glyph_drawn(jis, 16, 48, 16);
        return std::vector<uint8_t>(rows, rows + 32);
    };
    reset_screen_state();
    std::vector<uint8_t> first = note(0x2422, 1);
    std::vector<uint8_t> second = note(0x2422, 2);
    EXPECT_EQ(glyph_for_shape(first.data(), 16), 0x2422);
    EXPECT_EQ(glyph_for_shape(second.data(), 16), 0x2422);
    reset_screen_state();
    EXPECT_EQ(glyph_for_shape(first.data(), 16), 0);
    note(0x2422, 1);
    EXPECT_EQ(glyph_for_shape(first.data(), 16), 0x2422);
    reset_screen_state();
}

}  // namespace
