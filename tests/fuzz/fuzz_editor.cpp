// Fuzzes the whole editor: a document and a run of keys, checking after every
// key that the buffer, the line table and the cursor are sound and that the
// text rows show exactly what a full redraw would draw.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "fuzz_support.h"
#include "in_process.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeepWorkingDirectory keep_directory;
    FuzzInput in(data, size);
    const std::string& dir = fuzz_directory();
    std::string document = in.take_document();
    write_document(dir + "/memo.txt", document, in.took_new_document());
    std::vector<ScriptItem> keys = in.take_keys();
    run_in_process(dir, keys, {"memo.txt"}, check_between_keys);
    return 0;
}
