// miv-dicfixture: makes jisyo.dic and jisyo.idx from a short list of
// dictionary lines in UTF-8, for a build without the dictionary sources.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures.h"

int main(int argc, char** argv) {
    // A wrong argument count gives status 2, while failures in the work itself give 1.
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: miv-dicfixture LINES OUTDIR\n"
                     "Writes OUTDIR/jisyo.dic and jisyo.idx from dictionary lines in UTF-8.\n");
        return 2;
    }
    // Empty text from read_file is not told apart here from a file of blank lines: both leave the
    // list empty and end in the same message below.
    std::istringstream in(read_file(argv[1]));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    if (lines.empty()) {
        std::fprintf(stderr, "miv-dicfixture: no dictionary lines in %s\n", argv[1]);
        return 1;
    }
    try {
        write_fixture_dictionary(argv[2], lines);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "miv-dicfixture: %s\n", e.what());
        return 1;
    }
    // The call above hands back no result, so reading the index again is how a failed write is
    // noticed.
    if (read_file(std::string(argv[2]) + "/jisyo.idx").empty()) {
        std::fprintf(stderr, "miv-dicfixture: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
