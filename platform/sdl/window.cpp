// The window front end: video memory shown pixel for pixel in an SDL window,
// enlarged by a whole number so that it stays sharp, and SDL key presses read
// as the pairs of a PC keyboard. The picture is painted straight into the
// window's own surface, and only the scan lines that changed are painted and
// sent to the display.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/endings.h"
#include "platform/private/front_end.h"
#include "platform/private/screen_state.h"
#include "platform/sdl/sdl_keys.h"

namespace {

constexpr int START_SCALE = 2;         // 1280x400, unless the display is smaller
constexpr uint8_t BORDER_GREY = 0x30;  // around the screen when the window is larger
constexpr int ERROR_RETRY_MS = 100;

struct ByteImages {
    int scale = 0;  // none made yet
    uint32_t foreground = 0;
    uint32_t background = 0;
    std::vector<uint32_t> pixels;  // 8 x scale for each value of a byte
};

struct WindowState {
    SDL_Window* window = nullptr;
    uint8_t shown[VIDEO_MEMORY_SIZE] = {};        // the video memory the window shows
    bool repaint = true;                          // the window lost its picture, or has none yet
    uint64_t unpainted[CHANGED_LINE_WORDS] = {};  // scan lines written and not yet painted
    int surface_width = 0;                        // the size the picture was laid out for
    int surface_height = 0;
    bool close_answered = false;  // the last key handed out was a close as F3
    int closes_unanswered = 0;    // close events not yet followed by SDL's quit event
    unsigned frames_shown = 0;    // pictures sent to the display since the window opened
    int refused_width = 0;        // a size below the screen's that the window was
    int refused_height = 0;       // given back from, to give it back only once
    KeyArrangement arrangement = KeyArrangement::us;
    AltEntry alt_entry = {};
    ByteImages byte_images = {};
    int x_connection = -1;  // the X server's socket, when the window is on one
};

WindowState state = {};

bool set_in_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Only the display systems that the environment names are tried, so that no
// other driver (the Linux console's, for one) takes the screen instead.
std::string display_drivers() {
    bool x11 = set_in_environment("DISPLAY");
    bool wayland = set_in_environment("WAYLAND_DISPLAY");
    if (x11 && !wayland) return "x11";
    if (wayland && !x11) return "wayland";
    return "x11,wayland";
}

int start_scale() {
    SDL_Rect usable;
    int scale = START_SCALE;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return scale;
    while (scale > 1 && (SCREEN_WIDTH * scale > usable.w || SCREEN_HEIGHT * scale > usable.h)) --scale;
    return scale;
}

void destroy_window() {
    if (state.window != nullptr) SDL_DestroyWindow(state.window);
    state = {};
}

// Where the screen lies in the window: the largest whole scale that fits,
// centred.
struct Placement {
    int scale;
    int left;
    int top;
};

Placement place(const SDL_Surface* surface) {
    int scale = std::max(1, std::min(surface->w / SCREEN_WIDTH, surface->h / SCREEN_HEIGHT));
    return {scale, (surface->w - SCREEN_WIDTH * scale) / 2, (surface->h - SCREEN_HEIGHT * scale) / 2};
}

const uint8_t* scan_line(const uint8_t* video, int y) { return video + scan_line_offset(y); }

// The row of pixels that each of the 256 values of a byte of video memory
// becomes at a scale: 8 x scale pixels each, made again when the scale or the
// colours change.
const uint32_t* byte_images(int scale, uint32_t foreground, uint32_t background) {
    ByteImages& t = state.byte_images;
    if (t.scale == scale && t.foreground == foreground && t.background == background) return t.pixels.data();
    t = {scale, foreground, background, std::vector<uint32_t>(static_cast<size_t>(256 * 8 * scale))};
    uint32_t* out = t.pixels.data();
    for (int b = 0; b < 256; ++b)
        for (int bit = 0x80; bit != 0; bit >>= 1)
            for (int k = 0; k < scale; ++k) *out++ = (b & bit) != 0 ? foreground : background;
    return t.pixels.data();
}

// Paints the bytes first_byte to last_byte of scan line y, each bit a square
// of scale x scale pixels, into the window's surface.
void paint_span(SDL_Surface* surface, const Placement& at, const uint8_t* line, int y, int first_byte,
                int last_byte, uint32_t foreground, uint32_t background) {
    int x0 = at.left + first_byte * 8 * at.scale;
    int width = (last_byte - first_byte + 1) * 8 * at.scale;
    int top = at.top + y * at.scale;
    if (surface->format->BytesPerPixel != 4) {
        // Any other pixel format: one filled rectangle for each run of a colour.
        for (int x = first_byte * 8; x < (last_byte + 1) * 8;) {
            bool on = (line[x >> 3] & (0x80 >> (x & 7))) != 0;
            int run = x;
            while (run < (last_byte + 1) * 8 && ((line[run >> 3] & (0x80 >> (run & 7))) != 0) == on) ++run;
            SDL_Rect r = {at.left + x * at.scale, top, (run - x) * at.scale, at.scale};
            SDL_FillRect(surface, &r, on ? foreground : background);
            x = run;
        }
        return;
    }
    auto* first_row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + top * surface->pitch) + x0;
    const uint32_t* images = byte_images(at.scale, foreground, background);
    auto* out = reinterpret_cast<uint8_t*>(first_row);
    if (at.scale == 2) {
        // The scale the window opens at, with a copy of a size the compiler knows.
        constexpr size_t IMAGE_BYTES = 8 * 2 * sizeof(uint32_t);
        for (int b = first_byte; b <= last_byte; ++b, out += IMAGE_BYTES)
            std::memcpy(out, images + line[b] * 8 * 2, IMAGE_BYTES);
    } else {
        size_t image_bytes = static_cast<size_t>(8 * at.scale) * sizeof(uint32_t);
        for (int b = first_byte; b <= last_byte; ++b, out += image_bytes)
            std::memcpy(out, images + line[b] * 8 * at.scale, image_bytes);
    }
    // The other rows of the enlarged line are copies of the first.
    for (int k = 1; k < at.scale; ++k)
        std::memcpy(reinterpret_cast<uint8_t*>(first_row) + k * surface->pitch, first_row,
                    static_cast<size_t>(width) * 4);
}

// The first and last byte in which scan lines a and b differ; false when
// they are the same.
bool differing_span(const uint8_t* a, const uint8_t* b, int& first, int& last) {
    constexpr int WORDS = VIDEO_LINE_BYTES / 8;
    static_assert(WORDS * 8 == VIDEO_LINE_BYTES);
    auto word = [](const uint8_t* p, int w) {
        uint64_t v;
        std::memcpy(&v, p + 8 * w, 8);
        return v;
    };
    int w1 = 0, w2 = WORDS - 1;
    while (w1 < WORDS && word(a, w1) == word(b, w1)) ++w1;
    if (w1 == WORDS) return false;
    while (word(a, w2) == word(b, w2)) --w2;
    first = 8 * w1;
    while (a[first] == b[first]) ++first;
    last = 8 * w2 + 7;
    while (a[last] == b[last]) --last;
    return true;
}

// Brings the window's surface up to date with video memory and sends the
// parts that changed (all of it after a repaint) to the display; false when
// nothing had to be sent. Only the scan lines that the drawing marked are
// looked at.
bool paint(const uint8_t* video) {
    uint64_t taken[CHANGED_LINE_WORDS];
    take_changed_lines(taken);
    bool marked = false;
    for (int w = 0; w < CHANGED_LINE_WORDS; ++w) {
        state.unpainted[w] |= taken[w];
        marked = marked || state.unpainted[w] != 0;
    }
    // A new size always comes with an event that asks for a repaint.
    if (!marked && !state.repaint) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    // Smaller than the screen only for a moment while the window is resized.
    if (surface == nullptr || surface->w < SCREEN_WIDTH || surface->h < SCREEN_HEIGHT) return false;
    bool full = state.repaint || surface->w != state.surface_width || surface->h != state.surface_height;
    Placement at = place(surface);
    uint32_t foreground = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF);
    uint32_t background = SDL_MapRGB(surface->format, 0, 0, 0);
    static SDL_Rect changed[SCREEN_HEIGHT];
    int changed_count = 0;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (full)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, BORDER_GREY, BORDER_GREY, BORDER_GREY));
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        if (!full && (state.unpainted[y / 64] & (uint64_t{1} << (y % 64))) == 0) continue;
        const uint8_t* line = scan_line(video, y);
        uint8_t* was = state.shown + scan_line_offset(y);
        int first = 0, last = VIDEO_LINE_BYTES - 1;
        if (!full && !differing_span(line, was, first, last)) continue;
        paint_span(surface, at, line, y, first, last, foreground, background);
        std::memcpy(was + first, line + first, static_cast<size_t>(last - first + 1));
        SDL_Rect r = {at.left + first * 8 * at.scale, at.top + y * at.scale,
                      (last - first + 1) * 8 * at.scale, at.scale};
        // Lines that changed one below the other go to the display as one rectangle.
        SDL_Rect* above = changed_count == 0 ? nullptr : &changed[changed_count - 1];
        if (above != nullptr && above->y + above->h == r.y) {
            int right = std::max(above->x + above->w, r.x + r.w);
            above->x = std::min(above->x, r.x);
            above->w = right - above->x;
            above->h += r.h;
        } else {
            changed[changed_count++] = r;
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    std::memset(state.unpainted, 0, sizeof state.unpainted);
    state.surface_width = surface->w;
    state.surface_height = surface->h;
    state.repaint = false;
    if (full) return SDL_UpdateWindowSurface(state.window) == 0;
    if (changed_count == 0) return false;
    return SDL_UpdateWindowSurfaceRects(state.window, changed, changed_count) == 0;
}

// Text from the clipboard or the selection (SDL's copy, freed here) as a
// paste; false when there is none.
bool paste_from(char* text, BiosKey& key) {
    if (text == nullptr) return false;
    size_t length = std::strlen(text);
    if (length > 0) set_pasted_text(text, length);
    SDL_free(text);
    if (length == 0) return false;
    key = KEY_PASTE;
    return true;
}

// The window never stays smaller than the screen: the size hint keeps a
// window manager from making it so, and where there is none (or it takes no
// notice) the window is given back the screen's size. A manager that insists
// is not fought: the same size again is left as it is.
void keep_screen_size(int width, int height) {
    if (width >= SCREEN_WIDTH && height >= SCREEN_HEIGHT) {
        state.refused_width = state.refused_height = 0;
        return;
    }
    if (width == state.refused_width && height == state.refused_height) return;
    state.refused_width = width;
    state.refused_height = height;
    SDL_SetWindowSize(state.window, std::max(width, SCREEN_WIDTH), std::max(height, SCREEN_HEIGHT));
}

bool is_alt(SDL_Scancode scancode) { return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT; }

bool is_paste_key(const SDL_Keysym& k) {
    return k.scancode == SDL_SCANCODE_INSERT && (k.mod & KMOD_SHIFT) != 0 &&
           (k.mod & (KMOD_CTRL | KMOD_ALT)) == 0;
}

// One SDL event: true with a key when it gives one. Shift+Insert pastes the
// clipboard and the middle button the primary selection, as in X programs;
// the text goes in at the cursor.
bool key_from_event(const SDL_Event& event, BiosKey& key) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            return event.button.button == SDL_BUTTON_MIDDLE && paste_from(SDL_GetPrimarySelectionText(), key);
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = event.key.keysym;
            if (is_paste_key(k)) return paste_from(SDL_GetClipboardText(), key);
            if (alt_entry_key_down(state.alt_entry, k.scancode, k.mod)) return false;
            return bios_key_for(k.scancode, k.sym, k.mod, state.arrangement, key);
        }
        case SDL_KEYUP:
            if (is_alt(event.key.keysym.scancode)) return alt_entry_alt_up(state.alt_entry, key);
            return false;
        case SDL_KEYMAPCHANGED:
            state.arrangement = arrangement_of_layout(SDL_GetKeyFromScancode);
            return false;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    // Closing asks like F3. A second close while that question
                    // waits answers it with Esc: the editing goes on, nothing is lost.
                    ++state.closes_unanswered;
                    key = state.close_answered ? KEY_ESC : KEY_F3;
                    return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    keep_screen_size(event.window.data1, event.window.data2);
                    state.repaint = true;
                    return false;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    state.repaint = true;
                    return false;
                default:
                    return false;
            }
        case SDL_QUIT:
            // SDL follows the close of its last window with a quit; a quit
            // without one is the Wayland connection lost.
            if (state.closes_unanswered == 0) end_after_lost_screen();
            --state.closes_unanswered;
            return false;
        default:
            return false;
    }
}

// Every key typed is followed by its release, which only Alt's means anything
// here: the others are dropped as SDL makes them, so that the wait for the
// next key goes on inside SDL rather than returning for an event that is read
// only to be thrown away.
int keep_event(void*, SDL_Event* event) {
    return event->type != SDL_KEYUP || is_alt(event->key.keysym.scancode) ? 1 : 0;
}

// Xlib calls this when the connection to the X server is lost, and ends the
// process when it returns; the edits are saved in the emergency copy first.
int on_display_lost(void*) { end_after_lost_screen(); }

// SDL's X11 driver loads Xlib itself and sets no I/O error handler of its
// own, so the one Xlib already loaded takes ours; nothing is linked for it.
void watch_x_connection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    auto set_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set_handler != nullptr) set_handler(on_display_lost);
    // The window's connection comes first in what SDL tells of an X11 window.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto connection_number = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XConnectionNumber"));
    if (connection_number != nullptr && SDL_GetWindowWMInfo(state.window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        void* display;
        std::memcpy(&display, &info.info, sizeof display);
        state.x_connection = connection_number(display);
    }
    // The library stays loaded: SDL holds it too.
    dlclose(xlib);
}

}  // namespace

bool window_open() {
    if (state.window != nullptr) return true;
    // Signals end the program as anywhere else; the screen saver may run; a
    // compositor may stay on. SDL_VIDEODRIVER and SDL_FRAMEBUFFER_ACCELERATION
    // in the environment still win over the settings made here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers().c_str());
    // The picture goes straight to the display (MIT-SHM on X11) rather than
    // through an OpenGL texture: with no GPU, Mesa's software OpenGL costs
    // milliseconds and a dozen threads for every picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    install_ending_handlers();

    int scale = start_scale();
    state.window = SDL_CreateWindow("MIV", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (state.window == nullptr || SDL_GetWindowSurface(state.window) == nullptr) {
        destroy_window();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(state.window, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Keys are read as presses; an input method must not take them first.
    SDL_StopTextInput();
    SDL_SetEventFilter(keep_event, nullptr);
    state.arrangement = arrangement_of_layout(SDL_GetKeyFromScancode);
    state.repaint = true;
    watch_x_connection();
    return true;
}

// SDL on X11 wakes its own wait for events by sending the window a message
// over a second connection. Sent just before the program ends, that message
// can reach the server after the window was destroyed, and the error coming
// back at SDL_Quit would end the program with status 1. So at the end the
// window is only hidden; it goes with the program's connection.
void window_leave() {
    if (state.window == nullptr) return;
    SDL_HideWindow(state.window);
    state.window = nullptr;
}

void window_close() {
    if (state.window == nullptr) return;
    destroy_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void window_present() {
    if (state.window == nullptr) return;
    if (paint(video_memory())) ++state.frames_shown;
}

// The next event, waited for; false on an error. On X11 the wait is a poll
// of the connection, after SDL has read everything already sent: SDL's own
// wait reads the connection through again before it waits and again after,
// each time through Xlib's locks, for every event.
bool next_event(SDL_Event& event) {
    if (state.x_connection < 0) return SDL_WaitEvent(&event) != 0;
    for (;;) {
        int taken = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (taken != 0) return taken > 0;
        SDL_PumpEvents();
        taken = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (taken != 0) return taken > 0;
        pollfd connection = {state.x_connection, POLLIN, 0};
        if (poll(&connection, 1, -1) < 0 && errno != EINTR) return false;
    }
}

// The picture was presented just before the key is asked for, and video
// memory does not change while it is awaited: it is painted again only when
// the window lost it, not for every event (a key's release among them).
BiosKey window_read_key() {
    if (state.window == nullptr) return KEY_F3;
    for (;;) {
        if (state.repaint) window_present();
        SDL_Event event;
        if (!next_event(event)) {
            SDL_Delay(ERROR_RETRY_MS);
            continue;
        }
        BiosKey key;
        if (!key_from_event(event, key)) continue;
        bool from_close = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
        state.close_answered = from_close && key.scan == KEY_F3.scan;
        return key;
    }
}

void window_flush() {
    if (state.window == nullptr) return;
    SDL_PumpEvents();
    // Typed keys go; a paste (Shift+Insert, the middle button) stays.
    SDL_FilterEvents(
        [](void*, SDL_Event* event) {
            return event->type != SDL_KEYDOWN || is_paste_key(event->key.keysym) ? 1 : 0;
        },
        nullptr);
    state.alt_entry = {};
}

unsigned window_frames_shown() { return state.frames_shown; }
