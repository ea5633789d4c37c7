// Fuzzes loading and saving: any file of any bytes loads (an empty one
// too), and saving it unchanged writes back exactly its bytes, also those
// beyond the 16000 held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "in_process.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeepWorkingDirectory keep_directory;
    const std::string& dir = fuzz_directory();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    write_document(dir + "/memo.txt", bytes, false);
    run_in_process(dir, "F2 y F3", {"memo.txt"});
    std::string saved = read_file(dir + "/memo.txt");
    if (saved != bytes) {
        std::fprintf(stderr, "saved %zu bytes, expected %zu\n", saved.size(), size);
        std::abort();
    }
    return 0;
}
