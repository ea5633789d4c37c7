// miv-dicheck: checks a jisyo.dic / jisyo.idx pair against the format the
// editor reads. Exit status 0 when the pair is sound, 1 when it is not.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/dicbuild/dicbuild.h"

namespace {

// Binary mode keeps CR LF pairs and Shift-JIS bytes as they are on disk, so sizes and offsets stay
// true. An empty file still counts as read and gives an empty string, which leaves the verdict on
// it to check_dictionary.
bool read_whole(const char* path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

// Status 2 keeps a wrong command line apart from the 1 that main returns for an unreadable or
// unsound pair.
int usage() {
    std::fprintf(stderr,
                 "usage: miv-dicheck [--no-window-limit] JISYO.DIC JISYO.IDX\n"
                 "Checks a dictionary pair against the editor's format.\n"
                 "  --no-window-limit  allow ranges larger than the editor's window\n"
                 "                     (for measurement copies only)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool window_limit = true;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        // This test has to come before the general one for a dash, which would refuse the option
        // as unknown. A lone "-" passes both and is taken as a file name.
        if (std::strcmp(argv[i], "--no-window-limit") == 0) {
            window_limit = false;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (count < 2) {
            paths[count++] = argv[i];
        } else {
            return usage();
        }
    }
    if (count != 2) return usage();
    std::string dic, idx;
    for (int i = 0; i < 2; ++i) {
        if (!read_whole(paths[i], i == 0 ? &dic : &idx)) {
            std::printf("miv-dicheck: cannot read %s: %s\n", paths[i], std::strerror(errno));
            return 1;
        }
    }
    dicbuild::CheckResult r = dicbuild::check_dictionary(dic, idx, window_limit);
    if (r.problem_count == 0) {
        std::printf("%s: good: %d lines in %d ranges, %zu bytes, largest range %u bytes\n", paths[0], r.lines,
                    r.ranges, dic.size(), r.largest_range);
        return 0;
    }
    for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
    // The list can hold fewer messages than problem_count: with 120 problems and 50 messages, this
    // line reports 70 more.
    if (r.problem_count > static_cast<int>(r.problems.size()))
        std::printf("... and %d more problems\n", r.problem_count - static_cast<int>(r.problems.size()));
    std::printf("%s: %d problems\n", paths[0], r.problem_count);
    return 1;
}
