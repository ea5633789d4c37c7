// The entry of the window module: the table of its operations.
#include "platform/sdl/window.h"

extern "C" __attribute__((visibility("default"))) const WindowFrontEnd* miv_window_front_end() {
    static const WindowFrontEnd operations = {window_open,    window_close,    window_leave,
                                              window_present, window_read_key, window_flush};
    return &operations;
}
