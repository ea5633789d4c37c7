// Fuzzes the font file: any file opens or is refused, and drawing any
// full-width code from it stays inside the glyph records and the screen.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "in_process.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeepWorkingDirectory keep_directory;
    static std::string dir = [] {
        static TempDir keep;  // removed when the fuzzer ends normally
        std::string d = keep.path();
        mkdir((d + "/font").c_str(), 0755);
        write_fixture_dictionary(d + "/dic", fixture_dictionary_lines());
        return d;
    }();
    if (size < 1) return 0;
    // The first byte says how many bytes of the rest are the font; the others
    // become a document of full-width codes to draw with it.
    size_t font_size = static_cast<size_t>(data[0]) * 1024 % (size);
    std::string font(reinterpret_cast<const char*>(data + 1), std::min(font_size, size - 1));
    std::string document(reinterpret_cast<const char*>(data + 1 + font.size()), size - 1 - font.size());
    write_file(dir + "/font/font.16", font);
    write_file(dir + "/font/font.14", font);
    write_file(dir + "/memo.txt", document.empty() ? std::string("\x88\x9F") : document);
    run_in_process(dir, "PgDn PgDn F1 Esc F3", {"memo.txt"});
    return 0;
}
