// Snapshots of the screen: PNG and PBM pictures (white text on black, as the
// screen shows it), the raw video memory, and the text read back from it.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/headless/headless.h"

namespace {

// The 80 bytes of scan line y, most significant bit leftmost, 1 = white.
const uint8_t* scan_line(int y) {
    return video_memory() + scan_line_offset(y);
}

void write_pbm(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P4\n%d %d\n", SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        uint8_t row[VIDEO_LINE_BYTES];
        // PBM's 1 is black, so the screen's white foreground is written as 0.
        for (int i = 0; i < VIDEO_LINE_BYTES; ++i) row[i] = static_cast<uint8_t>(~scan_line(y)[i]);
        std::fwrite(row, 1, sizeof row, f);
    }
    std::fclose(f);
}

void write_png(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) png_write_row(png, const_cast<png_bytep>(scan_line(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace

std::string screen_text() {
    std::string text;
    for (int row = 0; row < SCREEN_ROWS; ++row) text += screen_row_utf8(row) + "\n";
    return text;
}

void write_snapshot(const std::string& prefix) {
    write_png(prefix + ".png");
    write_pbm(prefix + ".pbm");
    if (FILE* f = std::fopen((prefix + ".vram").c_str(), "wb")) {
        std::fwrite(video_memory(), 1, VIDEO_MEMORY_SIZE, f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen((prefix + ".txt").c_str(), "wb")) {
        std::string text = screen_text();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
