// The one command-line argument and the file-name rules, and the
// options that only print something: --help, -h and --version.
#include <cstdio>
#include <cstring>

#include "display/config.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

namespace {

// The drive of a DOS-form path ("C:", "a:") is its first letter and a colon;
// a colon anywhere else is part of a Linux name.
const char* after_drive(const char* path) {
    bool drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
    return drive ? path + 2 : path;
}

}  // namespace

const char* base_name(const char* path) {
    const char* base = after_drive(path);
    for (const char* p = base; *p != '\0'; ++p)
        if (*p == '\\') base = p + 1;
    return base;
}

// Any name a Linux file can have is taken: long, with several dots, a
// leading dot, spaces or UTF-8. Refused is only what can name no file: an
// empty name, "." or "..", or a part of the path longer than a file system
// takes.
int validate_file_name(const char* path) {
    const char* name = base_name(path);
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return -1;
    int part_length = 0;
    for (const char* p = after_drive(path); *p != '\0'; ++p) {
        part_length = *p == '\\' ? 0 : part_length + 1;
        if (part_length > MAX_NAME_BYTES) return -1;
    }
    return 0;
}

int parse_command_line(int argc, char** argv) {
    // "--" ends the options, as for every program here: the name after it is
    // the file, even one that starts with "-" (miv -- --help).
    int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    if (argc <= first) {
        print_line("\nUSAGE: miv [filename to open/create]\n");
        return -1;
    }
    const char* argument = argv[first];
    // The whole argument must fit the host's path buffer; a longer one cannot
    // name a file here and is refused like any other bad name.
    if (validate_file_name(argument) != 0 || std::strlen(argument) >= sizeof argument_path) {
        print_line("\nInvalid filename [%s]\n", argument);
        return -1;
    }
    std::snprintf(argument_path, sizeof argument_path, "%s", argument);
    // validate_file_name has made sure that the name fits: it counts the
    // parts between the same backslashes as base_name.
    const char* name = base_name(argument_path);
    std::memcpy(document_name, name, std::strlen(name) + 1);
    return 0;
}

namespace {

constexpr const char* USAGE_TEXT =
    "Usage: miv FILE        edit FILE, any file name or path (or a DOS form:\n"
    "                       MEMO.TXT, C:\\DIR\\NAME.TXT, a:); a new file is made\n"
    "                       at the first save\n"
    "       miv -- FILE     the same, for a FILE that starts with \"-\"\n"
    "       miv --help | -h | --version\n"
    "\n"
    "Keys: F1 help, F2 save, F3 quit, F4 dictionary learning on/off,\n"
    "      F10 kana input / direct input,\n"
    "      Ctrl+C / Ctrl+D / Ctrl+V copy, cut, insert a line,\n"
    "      Ctrl+I (Alt+I) size, Ctrl+T / Ctrl+E start / end of the text,\n"
    "      Delete the character at the cursor,\n"
    "      Ctrl+F find a text (typed as in the document), Ctrl+G find it again,\n"
    "      Ctrl+Z undo, Ctrl+Y redo.\n"
    "      In kana input type romaji: Space converts, Enter inserts, Esc drops.\n"
    "      Pasted text (terminal, Shift+Insert, middle button) goes in as text.\n"
    "Documents: Shift-JIS, or UTF-8 when the file is UTF-8 (any character,\n"
    "      written back as it was: ①, 髙, é, €, emoji);\n"
    "      CR LF line ends, or LF when every line of the file ends so.\n"
    "\n"
    "Files: font/font.%d, dic/jisyo.dic and dic/jisyo.idx are looked for\n"
    "%s"
    "\n"
    "Front ends: a window when DISPLAY or WAYLAND_DISPLAY is set,\n"
    "      else this terminal.\n"
    "Programs: miv (the same as miv-m16), miv-m14, miv-d16, miv-d14. See miv(1).\n";

}  // namespace

// Has to be asked before parse_command_line, since --help and -h both pass as valid 8.3 names
// there. Only the first argument is looked at.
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
