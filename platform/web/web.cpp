// The web page's front end. Video memory is painted into the page's canvas,
// keys come from the page's key events, and the editor's wait for a key
// hands the page back to the browser until one arrives (the module is built
// so that a wait can suspend the editor's stack and resume it later).
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "platform/private/front_end.h"
#include "platform/private/screen_state.h"
#include "platform/web/web_keys.h"
#include "shell/shell.h"

namespace {

// What the canvas shows, so that a present paints only the scan lines that
// changed since the last one.
uint8_t shown[VIDEO_MEMORY_SIZE];
uint8_t changed_lines[SCREEN_HEIGHT];
bool shown_valid = false;

// The key name the page writes before it asks what a press means.
char key_name[64];

// A paste's UTF-8 text, with room to tell that it is longer than a paste may be.
char pasted[PASTED_TEXT_LIMIT + 1];

constexpr int PASTE_CODE = -1;

}  // namespace

// The page's side: painting, waiting for the next key, taking a paste.
EM_JS(void, page_paint, (const uint8_t* video, const uint8_t* lines), { Module.mivPaint(video, lines); });
EM_ASYNC_JS(int, page_next_key, (), { return await Module.mivNextKey(); });
EM_JS(int, page_take_paste, (char* buffer, int size), { return Module.mivTakePaste(buffer, size); });
EM_JS(void, page_ended, (int status), { Module.mivEnded(status); });
EM_JS(void, page_flush, (), { Module.mivFlush(); });

bool front_end_open() { return true; }
void front_end_close() {}
void front_end_give_back_now() {}
// The page is painted from video memory.
void front_end_cells_moving(int, int, int, int) {}

void front_end_present() {
    const uint8_t* video = video_memory();
    bool any = false;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        int at = scan_line_offset(y);
        bool differs = !shown_valid || std::memcmp(video + at, shown + at, VIDEO_LINE_BYTES) != 0;
        changed_lines[y] = differs ? 1 : 0;
        if (!differs) continue;
        std::memcpy(shown + at, video + at, VIDEO_LINE_BYTES);
        any = true;
    }
    shown_valid = true;
    // The page also looks at the files after every command (a save to hand
    // on, learning to keep), so it is told even when no pixel changed.
    page_paint(video, any ? changed_lines : nullptr);
}

BiosKey front_end_read_key() {
    int code = page_next_key();
    if (code == PASTE_CODE) {
        int length = page_take_paste(pasted, static_cast<int>(sizeof pasted));
        set_pasted_text(pasted, static_cast<size_t>(length));
        return KEY_PASTE;
    }
    return {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
}

void front_end_flush() { page_flush(); }

void front_end_exit(int status) {
    page_ended(status);
    emscripten_force_exit(status);
    std::abort();
}

// ---- Called by the page --------------------------------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE char* web_key_name() { return key_name; }

// What the press named in key_name means: the pair as scan * 256 + ascii,
// -1 for the browser's paste, -2 for a press the browser keeps.
EMSCRIPTEN_KEEPALIVE int web_key_press(int modifiers) {
    key_name[sizeof key_name - 1] = '\0';
    BiosKey pair = {};
    switch (web_key_for(key_name, modifiers, pair)) {
        case WebKeyUse::key:
            return pair.scan << 8 | pair.ascii;
        case WebKeyUse::paste:
            return PASTE_CODE;
        case WebKeyUse::browser:
            break;
    }
    return -2;
}

// Writes the unsaved document as NAME.save beside it (as an ending does),
// for the page to keep in the browser's storage; false when nothing is
// unsaved. Each call writes the text as it stands then.
EMSCRIPTEN_KEEPALIVE int web_write_unsaved() {
    forget_emergency_copy_written();
    return write_emergency_copy() ? 1 : 0;
}

}  // extern "C"

// The page names the document in the arguments; the resources are in /miv.
int main(int argc, char** argv) {
    override_program_directory("/miv");
    DosArguments dos = dos_arguments(argc, argv);
    end_process(miv_main(dos.argc, dos.argv));
}
