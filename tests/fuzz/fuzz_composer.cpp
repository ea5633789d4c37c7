// Fuzzes the romaji composer and the kana-kanji conversion: keys made mostly
// of romaji and the composition keys, with the small test dictionary.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeepWorkingDirectory keep_directory;
    FuzzInput in(data, size);
    const std::string& dir = fuzz_directory();
    write_document(dir + "/memo.txt", "", true);
    run_in_process(dir, in.take_composer_keys(), {"memo.txt"}, check_between_keys);
    return 0;
}
