// miv-diclookup: looks readings up in jisyo.idx and jisyo.dic the way the
// editor does, and prints where each line is and its candidates.
//
//   miv-diclookup [--dir DIR] READING...
//
// Readings are UTF-8; an okurigana letter or a trailing space may follow
// ("かk", "かん "). Output is UTF-8, one reading a line:
//   READING<TAB>POSITION<TAB>CANDIDATE CANDIDATE ...
// with POSITION -1 and no candidates when the reading is not found. DIR
// (default: the current directory) holds the two files; as in the editor,
// the user's data directory is tried when they are missing there.
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "input/input.h"
#include "shell/shell.h"

namespace {

std::string convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string out(text.size() * 2 + 4, '\0');
    char* in_p = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* out_p = out.data();
    size_t out_left = out.size();
    size_t result = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) return std::string();
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--dir") == 0) {
        if (chdir(argv[2]) != 0) {
            std::fprintf(stderr, "miv-diclookup: cannot enter %s\n", argv[2]);
            return 2;
        }
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: miv-diclookup [--dir DIR] READING...\n");
        return 2;
    }
    std::snprintf(index_path, sizeof index_path, "jisyo.idx");
    std::snprintf(dictionary_path, sizeof dictionary_path, "jisyo.dic");
    open_dictionary();

    int status = 0;
    for (int i = first; i < argc; ++i) {
        std::string key = convert(argv[i], "CP932", "UTF-8");
        if (key.size() < 2) {
            std::fprintf(stderr, "miv-diclookup: %s is not a reading in Shift-JIS\n", argv[i]);
            status = 2;
            continue;
        }
        int32_t position = find_entry(key.c_str());
        std::string candidates;
        for (const char* c = next_candidate(key.c_str(), NEW_SEARCH); c != nullptr;
             c = next_candidate(key.c_str(), NEXT_CANDIDATE)) {
            if (!candidates.empty()) candidates += ' ';
            std::string shown = convert(c, "UTF-8", "CP932");
            candidates += shown.empty() ? std::string("?") : shown;
        }
        std::printf("%s\t%d\t%s\n", argv[i], static_cast<int>(position), candidates.c_str());
        if (position < 0) status = 1;
    }
    return status;
}
