// Fuzzes the dictionary files: any index and dictionary are used as far as
// they allow or refused with a message; searches and learning stay inside
// the window and the line buffers.
#include <sys/stat.h>
#include <unistd.h>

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
        mkdir((d + "/dic").c_str(), 0755);
        write_fixture_font(d + "/font/font.16", 16);
        write_fixture_font(d + "/font/font.14", 14);
        return d;
    }();
    if (size < 2) return 0;
    // The first two bytes give the index's length; the rest is the dictionary.
    size_t index_size = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
    std::string index(reinterpret_cast<const char*>(data + 2), std::min(index_size, size - 2));
    std::string dictionary(reinterpret_cast<const char*>(data + 2 + index.size()), size - 2 - index.size());
    write_file(dir + "/dic/jisyo.idx", index);
    write_file(dir + "/dic/jisyo.dic", dictionary);
    unlink((dir + "/memo.txt").c_str());
    // Readings whose first characters are common, converted and accepted.
    run_in_process(
        dir,
        "\"kanji\" Space Space Up Enter \"kaku\" Space Space Space Enter \"a\" Space Left Right "
        "Space Enter \"sa\" Space Space Enter \"ta\" Space Space Enter \"ni\" Space Up Space Enter "
        "F4 \"kanji\" Space Space Enter Esc F3 n",
        {"memo.txt"});
    return 0;
}
