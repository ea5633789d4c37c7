// Start-up and shutdown: resource paths, the checks before the key loop, and
// the way back to the screen as it was found.
#include <cstdio>
#include <cstring>

#include "display/config.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

void form_resource_paths(const char* own_path) {
    // The drive prefix is the first two characters of the program's own path.
    char prefix[3] = {};
    std::strncpy(prefix, own_path, 2);
    std::snprintf(dictionary_path, sizeof dictionary_path, "%s\\dic\\jisyo.dic", prefix);
    std::snprintf(index_path, sizeof index_path, "%s\\dic\\jisyo.idx", prefix);
    std::snprintf(font_path, sizeof font_path, "%s\\font\\font.%d", prefix, GLYPH_HEIGHT);
}

static void check_video_mode() {
    if (enter_graphics_mode()) return;
    print_line("This video card does not support CGA B/W mode.\n");
    end_process(0);
}

// The block is reserved once for the life of the process; an editor started
// again in the same process (the in-process tests) finds it already there.
void allocate_text_buffer() {
    line_table.line_count = 0;
    if (text_buffer.text == nullptr)
        text_buffer.text = static_cast<uint8_t*>(reserve_block(TEXT_BUFFER_SIZE));
    if (text_buffer.text != nullptr) return;
    print_line("ERROR --- cannnot allocate 16KB \n");
    end_process(0);
}

int miv_main(int argc, char** argv) {
    // Asked for help, the editor answers even where its resources are missing.
    if (answer_information_option(argc, argv)) return 0;
    form_resource_paths(argc > 0 ? argv[0] : "");
    open_font();
    open_dictionary();
    allocate_text_buffer();
    if (parse_command_line(argc, argv) == -1) return 0;
    check_video_mode();
    if (resolve_document_path() == -1)
        new_document();
    else
        load_document();
    show_text_change();
    main_loop();
    close_font();
    restore_video();
    return 0;
}

// Puts the shell's own state back to its start (for tests); the editor flags
// are the text store's.
static void reset_shell() { reset_search(); }

void reset_editor() {
    reset_shell();
    reset_text_store();
    reset_display();
    reset_input();
}
