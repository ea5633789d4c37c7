// The one command-line argument and the 8.3 file-name rules, and the
// options that only print something: --help, -h and --version.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

int is_bad_name_char(uint8_t byte) {
    if (byte < 0x21 || byte > 0x7E) return -1;
    return std::strchr("/\\\"[]:;*<>|+=,?", byte) != nullptr ? -1 : 0;
}

const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == ':') base = p + 1;
    return base;
}

int validate_file_name(const char* path) {
    const char* name = base_name(path);
    size_t length = std::strlen(name);
    if (length < 1 || length > 12 || name[0] == '.') return -1;
    int before_dot = 0, after_dot = 0;
    bool seen_dot = false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '.') {
            if (seen_dot) return -1;
            seen_dot = true;
            continue;
        }
        if (is_bad_name_char(static_cast<uint8_t>(*p)) != 0) return -1;
        if (seen_dot)
            ++after_dot;
        else
            ++before_dot;
    }
    return before_dot <= 8 && after_dot <= 3 ? 0 : -1;
}

int parse_command_line(int argc, char** argv) {
    if (argc <= 1) {
        print_line("\nUSAGE: miv [filename to open/create]\n");
        return -1;
    }
    const char* argument = argv[1];
    // The whole argument must fit the host's path buffer; a longer one cannot
    // name a file here and is refused like any other bad name.
    if (validate_file_name(argument) != 0 || std::strlen(argument) >= sizeof argument_path) {
        print_line("\nInvalid filename [%s]\n", argument);
        return -1;
    }
    std::strcpy(argument_path, argument);
    std::strcpy(document_name, base_name(argument_path));
    return 0;
}

namespace {

constexpr const char* USAGE_TEXT =
    "Usage: miv FILE        edit FILE, a DOS 8.3 name (MEMO.TXT) or a path\n"
    "                       ending in one; a new file is made at the first save\n"
    "       miv --help | -h | --version\n"
    "\n"
    "Keys: F1 help, F2 save, F3 quit, F4 dictionary learning on/off,\n"
    "      F10 kana input / direct input,\n"
    "      Ctrl+C / Ctrl+D / Ctrl+V copy, cut, insert a line,\n"
    "      Ctrl+I (Alt+I) size, Ctrl+T / Ctrl+E start / end of the text,\n"
    "      Delete the character at the cursor,\n"
    "      Ctrl+F find a text (typed as in the document), Ctrl+G find it again.\n"
    "      In kana input type romaji: Space converts, Enter inserts, Esc drops.\n"
    "      Pasted text (terminal, Shift+Insert, middle button) goes in as text.\n"
    "Documents: Shift-JIS, or UTF-8 when the file is UTF-8;\n"
    "      CR LF line ends, or LF when every line of the file ends so.\n"
    "\n"
    "Files: font/font.%d, dic/jisyo.dic and dic/jisyo.idx are looked for\n"
    "%s"
    "\n"
    "Front ends: a window when DISPLAY or WAYLAND_DISPLAY is set,\n"
    "      else this terminal.\n"
    "Programs: miv (the same as miv-m16), miv-m14, miv-d16, miv-d14. See miv(1).\n";

}  // namespace

bool answer_information_option(int argc, char** argv) {
    if (argc <= 1) return false;
    const char* option = argv[1];
    if (std::strcmp(option, "--version") == 0) {
        char line[96];
        std::snprintf(line, sizeof line, "MIV %s (miv-%c%d, %s)\n", MIV_VERSION, RESIDENT_FONT ? 'm' : 'd',
                      GLYPH_HEIGHT, VERSION_TAG);
        print_line(line);
        return true;
    }
    if (std::strcmp(option, "--help") != 0 && std::strcmp(option, "-h") != 0) return false;
    char usage[2048];
    std::snprintf(usage, sizeof usage, USAGE_TEXT, GLYPH_HEIGHT, resource_directories());
    print_line(usage);
    return true;
}
