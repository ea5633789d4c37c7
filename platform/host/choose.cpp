// The host front end: a window when a graphical display is reachable, the
// terminal otherwise; the choice is made once, when the screen is opened.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/private/front_end.h"
#include "platform/private/host_paths.h"
#include "platform/sdl/window.h"
#include "platform/term/terminal.h"

namespace {

enum class Face { none, window, terminal } face = Face::none;
const WindowFrontEnd* window = nullptr;

// The window module from the program's own directory (a build or a copy of
// it), else from where it is installed beside the program or in the place it
// was built for; nullptr when none loads.
const WindowFrontEnd* load_window_module() {
    for (const std::string& dir :
         {program_directory(), program_directory() + "/" + MIV_MODULE_DIR_FROM_PROGRAM,
          std::string(MIV_MODULE_DIR)}) {
        std::string path = dir + "/" + WINDOW_MODULE_NAME;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, WINDOW_MODULE_ENTRY));
        if (entry != nullptr) return entry();
        dlclose(module);
    }
    return nullptr;
}

bool display_reachable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

}  // namespace

bool front_end_open() {
    if (display_reachable() && window == nullptr) window = load_window_module();
    if (window != nullptr && window->open()) {
        face = Face::window;
        return true;
    }
    if (terminal_open()) {
        face = Face::terminal;
        return true;
    }
    return false;
}

void front_end_close() {
    if (face == Face::window) window->leave();
    if (face == Face::terminal) terminal_close();
    face = Face::none;
}

// The terminal knows itself whether it has been taken over.
void front_end_give_back_now() { terminal_give_back_now(); }

void front_end_present() {
    if (face == Face::window) window->present();
    if (face == Face::terminal) terminal_present();
}

// The window paints pixels; the terminal moves characters.
void front_end_cells_moving(int row, int column, int end_column, int shift) {
    if (face == Face::terminal) terminal_cells_moving(row, column, end_column, shift);
}

BiosKey front_end_read_key() {
    if (face == Face::window) return window->read_key();
    if (face == Face::terminal) return terminal_read_key();
    // No screen is open (the key loop never runs then); treat it as F3.
    return KEY_F3;
}

void front_end_flush() {
    if (face == Face::window) window->flush();
    if (face == Face::terminal) terminal_flush();
}

void front_end_exit(int status) {
    front_end_close();
    std::exit(status);
}
