// The window front end: video memory shown pixel for pixel in an SDL window,
// enlarged by a whole number so that it stays sharp, and SDL key presses read
// as the pairs of a PC keyboard.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/endings.h"
#include "platform/private/front_end.h"
#include "platform/sdl/sdl_keys.h"

namespace {

constexpr int START_SCALE = 2;  // 1280x400, unless the display is smaller
constexpr uint32_t FOREGROUND = 0xFFFFFFFF;
constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint8_t BORDER_GREY = 0x30;  // around the screen when the window is larger
constexpr int ERROR_RETRY_MS = 100;

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint8_t shown[VIDEO_MEMORY_SIZE] = {};  // the video memory the texture holds
    bool texture_valid = false;             // false until shown is filled
    bool repaint = false;                   // the window lost its picture
    bool close_answered = false;            // the last key handed out was a close as F3
    int closes_unanswered = 0;              // close events not yet followed by SDL's quit event
    unsigned frames_shown = 0;              // pictures rendered since the window opened
    KeyArrangement arrangement = KeyArrangement::us;
    AltEntry alt_entry = {};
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
    if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
    if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
    if (state.window != nullptr) SDL_DestroyWindow(state.window);
    state = {};
}

bool create_texture() {
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      SCREEN_WIDTH, SCREEN_HEIGHT);
    state.texture_valid = false;
    return state.texture != nullptr;
}

// Copies video memory into the texture, one pixel for each bit; the two
// banks hold the even and the odd scan lines.
bool upload(const uint8_t* video) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(state.texture, nullptr, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* line = video + (y & 1) * VIDEO_BANK_OFFSET + (y >> 1) * VIDEO_LINE_BYTES;
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            out[x] = (line[x >> 3] & (0x80 >> (x & 7))) != 0 ? FOREGROUND : BACKGROUND;
    }
    SDL_UnlockTexture(state.texture);
    std::memcpy(state.shown, video, VIDEO_MEMORY_SIZE);
    state.texture_valid = true;
    return true;
}

void render() {
    SDL_SetRenderDrawColor(state.renderer, BORDER_GREY, BORDER_GREY, BORDER_GREY, 0xFF);
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
    state.repaint = false;
    ++state.frames_shown;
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

// One SDL event: true with a key when it gives one. Shift+Insert pastes the
// clipboard and the middle button the primary selection, as in X programs;
// the text goes in at the cursor.
bool key_from_event(const SDL_Event& event, BiosKey& key) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            return event.button.button == SDL_BUTTON_MIDDLE && paste_from(SDL_GetPrimarySelectionText(), key);
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = event.key.keysym;
            if (k.scancode == SDL_SCANCODE_INSERT && (k.mod & KMOD_SHIFT) != 0 &&
                (k.mod & (KMOD_CTRL | KMOD_ALT)) == 0)
                return paste_from(SDL_GetClipboardText(), key);
            if (alt_entry_key_down(state.alt_entry, k.scancode, k.mod)) return false;
            return bios_key_for(k.scancode, k.sym, k.mod, state.arrangement, key);
        }
        case SDL_KEYUP:
            if (event.key.keysym.scancode == SDL_SCANCODE_LALT ||
                event.key.keysym.scancode == SDL_SCANCODE_RALT)
                return alt_entry_alt_up(state.alt_entry, key);
            return false;
        case SDL_KEYMAPCHANGED:
            state.arrangement = arrangement_of_layout(SDL_GetKeyFromScancode);
            return false;
        case SDL_RENDER_DEVICE_RESET:
            // The texture went with the device; a new one is filled at the next present.
            if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
            create_texture();
            state.repaint = true;
            return false;
        case SDL_RENDER_TARGETS_RESET:
            state.repaint = true;
            return false;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    // Closing asks like F3. A second close while that question
                    // waits answers it with Esc: the editing goes on, nothing is lost.
                    ++state.closes_unanswered;
                    key = state.close_answered ? KEY_ESC : KEY_F3;
                    return true;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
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
    // The library stays loaded: SDL holds it too.
    dlclose(xlib);
}

}  // namespace

bool window_open() {
    if (state.window != nullptr) return true;
    // Signals end the program as anywhere else; the screen saver may run; a
    // compositor may stay on; the picture is enlarged without blur. SDL_VIDEODRIVER
    // in the environment still wins over the drivers named here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers().c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    install_ending_handlers();

    int scale = start_scale();
    state.window = SDL_CreateWindow("MIV", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (state.window != nullptr) {
        state.renderer = SDL_CreateRenderer(state.window, -1, 0);
        if (state.renderer == nullptr)
            state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (state.renderer == nullptr ||
        SDL_RenderSetLogicalSize(state.renderer, SCREEN_WIDTH, SCREEN_HEIGHT) != 0 ||
        SDL_RenderSetIntegerScale(state.renderer, SDL_TRUE) != 0 || !create_texture()) {
        destroy_window();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(state.window, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Keys are read as presses; an input method must not take them first.
    SDL_StopTextInput();
    state.arrangement = arrangement_of_layout(SDL_GetKeyFromScancode);
    state.repaint = true;
    watch_x_connection();
    return true;
}

void window_close() {
    if (state.window == nullptr) return;
    destroy_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void window_present() {
    if (state.window == nullptr) return;
    const uint8_t* video = video_memory();
    bool changed = !state.texture_valid || std::memcmp(video, state.shown, VIDEO_MEMORY_SIZE) != 0;
    if (!changed && !state.repaint) return;
    if (changed && !upload(video)) return;
    render();
}

BiosKey window_read_key() {
    if (state.window == nullptr) return KEY_F3;
    for (;;) {
        window_present();
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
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
    SDL_FlushEvent(SDL_KEYDOWN);
    state.alt_entry = {};
}

unsigned window_frames_shown() { return state.frames_shown; }
