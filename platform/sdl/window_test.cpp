// The window front end on a real X server (Xvfb): the picture read back from
// the server, keys typed through XTEST, closing as a window manager does it,
// and the editor run as a program in the window.
#include "platform/sdl/window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int WAIT_SECONDS = 20;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t BORDER = 0x303030;

bool on_path(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string missing_tools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!on_path(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

// An X server of our own, on the first free display number.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2400x1000x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it takes connections.
        pollfd p = {fds[0], POLLIN, 0};
        std::string number;
        char c;
        while (poll(&p, 1, WAIT_SECONDS * 1000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() { stop(); }
    // Ends the X server, as when the desktop goes away under its clients.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Starts a shell command without waiting for it.
pid_t start_command(const std::string& command) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for a child; false when it has not ended in time (it is killed then).
bool wait_for_exit(pid_t pid, int& status, int seconds = WAIT_SECONDS) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int w = 0;
        if (waitpid(pid, &w, WNOHANG) == pid) {
            status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
            return true;
        }
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A window's picture as 0xRRGGBB values.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t big_endian(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int mask_shift(uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Reads an xwd dump of a true-colour window (32 bits a pixel, as Xvfb gives it).
bool parse_xwd(const std::string& bytes, Picture& picture) {
    if (bytes.size() < 100) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    auto field = [b](int i) { return big_endian(b + 4 * i); };
    uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5);
    uint32_t byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12);
    uint32_t red = field(14), green = field(15), blue = field(16), colours = field(19);
    if (format != 2 || bits_per_pixel != 32) return false;
    size_t data = header_size + colours * 12;
    if (bytes.size() < data + static_cast<size_t>(bytes_per_line) * height) return false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = b + data + static_cast<size_t>(y) * bytes_per_line + 4 * x;
            uint32_t v = byte_order == 1
                             ? big_endian(p)
                             : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            uint32_t r = (v & red) >> mask_shift(red), g = (v & green) >> mask_shift(green),
                     bl = (v & blue) >> mask_shift(blue);
            picture.pixels[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | bl;
        }
    return true;
}

bool take_picture(const std::string& display, const std::string& window, Picture& picture) {
    std::string dump = run_capture("xwd -display " + display + " -id " + window + " -silent 2>/dev/null");
    return parse_xwd(dump, picture);
}

// Empty when the window shows exactly the video memory at the whole scale that
// fits, centred on the border colour; otherwise the first difference.
std::string difference(const Picture& picture, const uint8_t* video) {
    int scale = std::min(picture.width / SCREEN_WIDTH, picture.height / SCREEN_HEIGHT);
    if (scale < 1) return "window too small";
    int left = (picture.width - SCREEN_WIDTH * scale) / 2;
    int top = (picture.height - SCREEN_HEIGHT * scale) / 2;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            int sx = (x - left) / scale, sy = (y - top) / scale;
            uint32_t want = BORDER;
            if (x >= left && y >= top && sx < SCREEN_WIDTH && sy < SCREEN_HEIGHT) {
                uint8_t byte = video[(sy & 1) * VIDEO_BANK_OFFSET + (sy >> 1) * VIDEO_LINE_BYTES + sx / 8];
                want = (byte & (0x80 >> (sx % 8))) != 0 ? WHITE : BLACK;
            }
            if (picture.at(x, y) != want) {
                std::ostringstream s;
                s << std::hex << "window pixel (" << std::dec << x << ", " << y << ") of " << picture.width
                  << "x" << picture.height << " is " << std::hex << picture.at(x, y) << ", not " << want;
                return s.str();
            }
        }
    return "";
}

// Waits until the window shows the video memory given (drawing is asynchronous).
std::string wait_for_picture(const std::string& display, const std::string& window, const uint8_t* video,
                             int want_width = 0) {
    std::string last = "no picture";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(WAIT_SECONDS);
    while (std::chrono::steady_clock::now() < until) {
        Picture picture;
        if (take_picture(display, window, picture)) {
            last = want_width != 0 && picture.width != want_width
                       ? "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height)
                       : difference(picture, video);
            if (last.empty()) return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
}

// Asks the window to close, as a window manager does for its close button.
void send_close(const std::string& display, const std::string& window) {
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(x);
}

std::string read_video_file(const std::string& path) {
    std::string bytes = read_file(path);
    return bytes.size() == VIDEO_MEMORY_SIZE ? bytes : std::string(VIDEO_MEMORY_SIZE, '\0');
}

// Ends the test program if a key never comes, rather than hanging.
void watchdog(int seconds) {
    signal(SIGALRM, [](int) {
        const char message[] = "window test: no key came in time\n";
        (void)!write(2, message, sizeof message - 1);
        _exit(3);
    });
    alarm(static_cast<unsigned>(seconds));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = missing_tools();
        if (!missing.empty()) GTEST_SKIP() << "needs " << missing << " (Debian: xvfb, xdotool, x11-apps)";
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        environment_.emplace_back(std::make_unique<ScopedEnv>("DISPLAY", display_->name().c_str()));
        environment_.emplace_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", nullptr));
        environment_.emplace_back(std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", nullptr));
    }
    void TearDown() override {
        alarm(0);
        window_close();
        environment_.clear();
        display_.reset();
    }
    const std::string& display() const { return display_->name(); }
    // The id of the editor's window, once it is there.
    std::string find_window() const {
        std::string out = run_capture("DISPLAY=" + display() + " timeout " + std::to_string(WAIT_SECONDS) +
                                      " xdotool search --sync --name '^MIV$' 2>/dev/null");
        return out.substr(0, out.find('\n'));
    }
    // Types keys into the window through XTEST, in the background.
    pid_t type_keys(const std::string& window, const std::string& keys) const {
        return start_command("DISPLAY=" + display() + " xdotool windowfocus --sync " + window +
                             " key --delay 30 " + keys + " >/dev/null 2>&1");
    }
    void type_keys_and_wait(const std::string& window, const std::string& keys) const {
        int status = -1;
        ASSERT_TRUE(wait_for_exit(type_keys(window, keys), status));
        ASSERT_EQ(status, 0) << "xdotool failed on " << keys;
    }

    std::unique_ptr<VirtualDisplay> display_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
};

// Draws something on both banks and at the edges of the screen.
void draw_test_picture() {
    clear_screen();
    set_colour(1);
    fill_rectangle(0, 0, 639, 0);        // the first line, even bank
    fill_rectangle(8, 17, 100, 17);      // one odd line
    fill_rectangle(630, 190, 639, 199);  // the bottom right corner
    set_text_position(3, 2);
    output_text("MIV 0.4");
    move_to(7, 32);
    line_to(7, 46);
    set_colour(0);
    fill_rectangle(20, 0, 23, 0);
    set_colour(1);
}

TEST_F(WindowTest, ShowsVideoMemoryPixelForPixelAtAWholeScale) {
    ASSERT_TRUE(window_open());
    draw_test_picture();
    window_present();
    std::string window = find_window();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(wait_for_picture(display(), window, video_memory(), 1280), "") << "at 2x, 1280x400";

    // Nothing changed: nothing is drawn again. A change is drawn once.
    unsigned frames = window_frames_shown();
    window_present();
    window_present();
    EXPECT_EQ(window_frames_shown(), frames);
    fill_rectangle(300, 100, 340, 120);
    window_present();
    window_present();
    EXPECT_EQ(window_frames_shown(), frames + 1);

    // Made larger, the picture grows by whole steps only and stays centred.
    watchdog(60);
    pid_t typing =
        start_command("DISPLAY=" + display() + " xdotool windowmove " + window + " 0 0 windowsize " + window +
                      " 2000 700 sleep 0.3 windowfocus --sync " + window + " key a >/dev/null 2>&1");
    BiosKey key = window_read_key();
    EXPECT_EQ(key.ascii, 'a');
    int status = -1;
    EXPECT_TRUE(wait_for_exit(typing, status));
    EXPECT_EQ(wait_for_picture(display(), window, video_memory(), 2000), "") << "at 3x in 2000x700";

    typing = start_command("DISPLAY=" + display() + " xdotool windowsize " + window +
                           " 1500 600 sleep 0.3 windowfocus --sync " + window + " key b >/dev/null 2>&1");
    key = window_read_key();
    EXPECT_EQ(key.ascii, 'b');
    EXPECT_TRUE(wait_for_exit(typing, status));
    EXPECT_EQ(wait_for_picture(display(), window, video_memory(), 1500), "") << "at 2x in 1500x600";
}

// After the first picture only the scan lines the drawing marked are looked
// at again: changes on both sides of the boundaries of the marks' words, on
// the last line, in text half off the right edge, a scroll and the cursor
// bar each reach the window, each as one new picture.
TEST_F(WindowTest, PaintsTheLinesEachDrawingChanged) {
    ASSERT_TRUE(window_open());
    draw_test_picture();
    window_present();
    std::string window = find_window();
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(wait_for_picture(display(), window, video_memory(), 1280), "");
    const struct {
        const char* name;
        void (*draw)();
    } steps[] = {
        {"lines 63 and 64", [] { fill_rectangle(100, 63, 200, 64); }},
        {"lines 127 and 128, erased and drawn again in part",
         [] {
             set_colour(0);
             fill_rectangle(0, 127, 639, 128);
             set_colour(1);
             fill_rectangle(600, 128, 639, 128);
         }},
        {"the last line's first pixels", [] { fill_rectangle(0, 199, 5, 199); }},
        {"text in the last column of the last row",
         [] {
             set_text_position(25, 80);
             output_text("Az");
         }},
        {"the text rows moved down one row",
         [] {
             uint8_t* video = video_memory();
             for (int bank : {0, VIDEO_BANK_OFFSET})
                 std::memmove(video + bank + 8 * VIDEO_LINE_BYTES, video + bank, 80 * VIDEO_LINE_BYTES);
             note_video_moved(0, 160, 16);
         }},
        {"a bar drawn and one erased",
         [] {
             move_to(400, 150);
             line_to(400, 164);
             set_colour(0);
             move_to(7, 48);
             line_to(7, 62);
             set_colour(1);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        unsigned frames = window_frames_shown();
        step.draw();
        window_present();
        EXPECT_EQ(window_frames_shown(), frames + 1);
        EXPECT_EQ(wait_for_picture(display(), window, video_memory(), 1280), "");
    }
}

// The window manager is told the least size in the window's size hints;
// where there is none to keep to it (Xvfb alone), a window made smaller than
// the screen is given back the screen's size, keeping the width or height
// that was large enough, and shows the whole picture.
TEST_F(WindowTest, NeverStaysSmallerThanTheScreen) {
    ASSERT_TRUE(window_open());
    draw_test_picture();
    window_present();
    std::string window = find_window();
    ASSERT_FALSE(window.empty());
    Display* x = XOpenDisplay(display().c_str());
    ASSERT_NE(x, nullptr);
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(x, std::strtoul(window.c_str(), nullptr, 10), &hints, &supplied), 0);
    XCloseDisplay(x);
    EXPECT_NE(hints.flags & PMinSize, 0);
    EXPECT_EQ(hints.min_width, SCREEN_WIDTH);
    EXPECT_EQ(hints.min_height, SCREEN_HEIGHT);

    watchdog(60);
    const struct {
        const char* size;
        int width;  // given back
    } cases[] = {{"300 100", 640}, {"1500 120", 1500}, {"500 700", 640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        pid_t typing = start_command("DISPLAY=" + display() + " xdotool windowsize " + window + " " + c.size +
                                     " sleep 0.3 windowfocus --sync " + window + " key a >/dev/null 2>&1");
        EXPECT_EQ(window_read_key().ascii, 'a');
        int status = -1;
        EXPECT_TRUE(wait_for_exit(typing, status));
        EXPECT_EQ(wait_for_picture(display(), window, video_memory(), c.width), "");
    }
}

TEST_F(WindowTest, KeysArriveAsPcKeyboardPairs) {
    struct Typed {
        const char* xdotool;  // key names as xdotool takes them (X keysyms)
        uint8_t scan;
        uint8_t ascii;
    };
    // F11 and Ctrl+Up give nothing to the read-key function 0, so no pair
    // stands for them; the next key is read instead.
    const Typed typed[] = {
        {"Tab", 0x0F, 0x09},
        {"ctrl+i", 0x17, 0x09},
        {"shift+Tab", 0x0F, 0x00},
        {"ctrl+c", 0x2E, 0x03},
        {"alt+x", 0x2D, 0x00},
        {"F11 F3", 0x3D, 0x00},
        {"shift+F1", 0x54, 0x00},
        {"ctrl+F2", 0x5F, 0x00},
        {"Return", 0x1C, 0x0D},
        {"BackSpace", 0x0E, 0x08},
        {"Escape", 0x01, 0x1B},
        {"a", 0x1E, 'a'},
        {"A", 0x1E, 'A'},
        {"at", 0x03, '@'},
        {"space", 0x39, ' '},
        {"ctrl+Up Left", 0x4B, 0},
        {"Next", 0x51, 0},
        {"KP_Home", 0x47, 0},
        {"keydown alt key KP_Right KP_Begin keyup alt", 0x00, 'A'},
    };
    ASSERT_TRUE(window_open());
    window_present();
    std::string window = find_window();
    ASSERT_FALSE(window.empty());

    std::string keys;
    for (const Typed& t : typed) {
        std::string k = t.xdotool;
        // "keydown" and "keyup" are xdotool commands of their own, not key names.
        keys += k.compare(0, 7, "keydown") == 0 ? " " + k + " key" : " " + k;
    }
    watchdog(60);
    pid_t typing = type_keys(window, keys);
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.xdotool);
        BiosKey key = window_read_key();
        EXPECT_EQ(key.scan, t.scan);
        EXPECT_EQ(key.ascii, t.ascii);
    }
    int status = -1;
    EXPECT_TRUE(wait_for_exit(typing, status));
}

TEST_F(WindowTest, CharactersFollowTheKeyboardLayout) {
    if (!on_path("setxkbmap")) GTEST_SKIP() << "needs setxkbmap (Debian: x11-xkb-utils)";
    struct Typed {
        const char* xdotool;
        uint8_t scan;
        uint8_t ascii;
    };
    struct Layout {
        const char* name;
        std::vector<Typed> typed;
    };
    const Layout layouts[] = {
        // JIS: @ and : have keys of their own, Shift+2 is ", the ro key gives _.
        {"jp",
         {{"at", 0x1A, '@'},
          {"quotedbl", 0x03, '"'},
          {"asciicircum", 0x0D, '^'},
          {"colon", 0x28, ':'},
          {"asterisk", 0x28, '*'},
          {"underscore", 0x73, '_'},
          {"ctrl+c", 0x2E, 0x03}}},
        // AZERTY: letters keep their own scan codes wherever they are; the
        // digit row gives digits, as SDL has it; "," is where US has M.
        {"fr",
         {{"a", 0x1E, 'a'},
          {"ctrl+a", 0x1E, 0x01},
          {"ctrl+q", 0x10, 0x11},
          {"m", 0x32, 'm'},
          {"comma", 0x32, ','},
          {"ampersand", 0x02, '1'}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        int status = -1;
        run_capture("setxkbmap -display " + display() + " " + layout.name + " 2>&1", &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(window_open());
        window_present();
        std::string window = find_window();
        ASSERT_FALSE(window.empty());
        std::string keys;
        for (const Typed& t : layout.typed) keys += std::string(" ") + t.xdotool;
        watchdog(60);
        pid_t typing = type_keys(window, keys);
        for (const Typed& t : layout.typed) {
            SCOPED_TRACE(t.xdotool);
            BiosKey key = window_read_key();
            EXPECT_EQ(key.scan, t.scan);
            EXPECT_EQ(key.ascii, t.ascii);
        }
        EXPECT_TRUE(wait_for_exit(typing, status));
        window_close();
    }
}

TEST_F(WindowTest, ClosingGivesF3AndAgainEsc) {
    ASSERT_TRUE(window_open());
    window_present();
    std::string window = find_window();
    ASSERT_FALSE(window.empty());
    watchdog(60);

    send_close(display(), window);
    BiosKey key = window_read_key();
    EXPECT_EQ(key.scan, 0x3D);
    EXPECT_EQ(key.ascii, 0x00);

    // While the question waits, the window still takes keys and shows changes.
    fill_rectangle(0, 0, 639, 199);
    window_present();
    EXPECT_EQ(wait_for_picture(display(), window, video_memory()), "");

    send_close(display(), window);
    key = window_read_key();
    EXPECT_EQ(key.scan, 0x01);
    EXPECT_EQ(key.ascii, 0x1B);

    // After any other key a close is F3 again.
    type_keys_and_wait(window, "y");
    key = window_read_key();
    EXPECT_EQ(key.ascii, 'y');
    send_close(display(), window);
    key = window_read_key();
    EXPECT_EQ(key.scan, 0x3D);
}

// Sets the X selection ("clipboard" or "primary") to the bytes of a file,
// with xclip, which then serves it in the background.
bool set_selection(const std::string& display, const std::string& selection, const std::string& path) {
    return std::system(("DISPLAY=" + display + " xclip -selection " + selection + " -i '" + path +
                        "' >/dev/null 2>&1")
                           .c_str()) == 0;
}

// A flush drops typed keys, but neither a close nor a paste (Shift+Insert).
TEST_F(WindowTest, FlushDropsTypedKeysButNotACloseOrAPaste) {
    TempDir dir;
    write_file(dir / "clipboard", "pasted");
    ASSERT_TRUE(set_selection(display(), "clipboard", dir / "clipboard")) << "xclip (Debian: xclip)";
    ASSERT_TRUE(window_open());
    window_present();
    std::string window = find_window();
    ASSERT_FALSE(window.empty());
    watchdog(60);
    type_keys_and_wait(window, "a shift+Insert b c");
    send_close(display(), window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    window_flush();
    BiosKey key = window_read_key();
    EXPECT_TRUE(key == KEY_PASTE);
    uint8_t text[16];
    EXPECT_EQ(take_pasted_text(text, sizeof text), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 6), "pasted");
    key = window_read_key();
    EXPECT_EQ(key.scan, 0x3D);
}

TEST(WindowOpen, FailsWithoutAReachableDisplay) {
    // A display number with no server behind it.
    int number = 990;
    while (file_exists_on_disk("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    std::string name = ":" + std::to_string(number);
    ScopedEnv display("DISPLAY", name.c_str());
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(window_open());
    window_close();
}

// ---- The editor in a window --------------------------------------------------

class EditorWindowTest : public WindowTest {};

struct Editor {
    pid_t pid = -1;
    std::string output_path;
    std::string errors_path;
};

// Starts the installed copy of the editor on the display, output to a file.
Editor start_editor(const std::string& dir, const std::string& display, const std::string& document) {
    Editor editor;
    editor.output_path = dir + "/stdout.txt";
    editor.errors_path = dir + "/stderr.txt";
    editor.pid = fork();
    if (editor.pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(editor.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errors = open(editor.errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(errors, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        std::string program = dir + "/miv-" + variant();
        execl(program.c_str(), program.c_str(), document.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return editor;
}

// The CPU time a process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state ... cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// The video memory the scripted runner shows after the same keys.
std::string expected_screen(const std::string& keys) {
    TempDir dir;
    install_copy(dir.path());
    // The installed copy of the runner, which finds the fixture resources beside it.
    ProcessResult r =
        run_process(dir / ("miv-" + variant() + "-script"),
                    {"--type", keys + " @shot", "--snapshot", dir / "expected", "--", "memo.txt"}, dir.path(),
                    dir.path());
    // The runner ends when its keys run out; the snapshot is what counts.
    EXPECT_TRUE(file_exists_on_disk(dir / "expected-shot.vram")) << r.output << r.errors;
    return read_video_file(dir / "expected-shot.vram");
}

TEST_F(EditorWindowTest, EditsAndSavesInTheWindow) {
    TempDir dir;
    install_copy(dir.path());
    Editor editor = start_editor(dir.path(), display(), "memo.txt");
    std::string window = find_window();
    ASSERT_FALSE(window.empty()) << read_file(editor.output_path);

    // F10 first: direct input, the letters go in as they are.
    type_keys_and_wait(window, "F10 H e l l o comma space w o r l d");
    std::string want = expected_screen("F10 H e l l o , Space w o r l d");
    EXPECT_EQ(wait_for_picture(display(), window, reinterpret_cast<const uint8_t*>(want.data()), 1280), "");

    // Waiting for a key costs no processor time.
    long before = cpu_ticks(editor.pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long after = cpu_ticks(editor.pid);
    EXPECT_LE(after - before, 5) << "clock ticks used in one idle second";

    type_keys_and_wait(window, "F2 y F3");
    int status = -1;
    ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "memo.txt"), "Hello, world");
    EXPECT_EQ(read_file(editor.output_path), "");
}

// Each key repaints only what it changed: typing, deleting and moving the
// cursor cost well under a millisecond of processor time a key (threads
// included), and the window ends up showing exactly the screen the scripted
// runner draws after the same keys.
TEST_F(EditorWindowTest, KeysCostLittleAndTheWindowShowsEveryChange) {
    TempDir dir;
    install_copy(dir.path());
    Editor editor = start_editor(dir.path(), display(), "memo.txt");
    std::string window = find_window();
    ASSERT_FALSE(window.empty()) << read_file(editor.output_path);
    type_keys_and_wait(window, "F10");

    constexpr int ROUNDS = 40;  // of 8 keys each
    std::string typed, script;
    for (int i = 0; i < ROUNDS; ++i) {
        typed += " m i v Left BackSpace Right Return Up";
        script += " m i v Left Backspace Right Enter Up";
    }
    long before = cpu_ticks(editor.pid);
    int status = -1;
    ASSERT_TRUE(wait_for_exit(
        start_command("DISPLAY=" + display() + " xdotool key --delay 2" + typed + " >/dev/null 2>&1"),
        status));
    std::string want = expected_screen("F10" + script);
    EXPECT_EQ(wait_for_picture(display(), window, reinterpret_cast<const uint8_t*>(want.data()), 1280), "");
    long ticks = cpu_ticks(editor.pid) - before;  // clock ticks of 10 ms
    EXPECT_LE(ticks * 10.0 / (ROUNDS * 8), 1.0) << "milliseconds a key";

    type_keys_and_wait(window, "F3 n");
    ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
}

// A prompt is answered by the key typed right after the one that showed it,
// however quickly it follows.
TEST_F(EditorWindowTest, QuickAnswerToTheQuitPromptIsTaken) {
    TempDir dir;
    install_copy(dir.path());
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        write_file(dir / "memo.txt", "x\r\n");
        Editor editor = start_editor(dir.path(), display(), "memo.txt");
        std::string window = find_window();
        ASSERT_FALSE(window.empty()) << read_file(editor.output_path);
        type_keys_and_wait(window, "F10 a");
        int status = -1;
        ASSERT_TRUE(wait_for_exit(
            start_command("DISPLAY=" + display() + " xdotool key --delay 3 F3 n >/dev/null 2>&1"), status));
        ASSERT_TRUE(wait_for_exit(editor.pid, status, 5)) << "the quit prompt stayed";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(dir / "memo.txt"), "x\r\n");
        // The next attempt's window is found, not this one's.
        ASSERT_TRUE(wait_for_exit(start_command("DISPLAY=" + display() +
                                                " timeout 5 sh -c 'while xdotool search --name \"^MIV$\"; do "
                                                "sleep 0.05; done' >/dev/null 2>&1"),
                                  status));
    }
}

TEST_F(EditorWindowTest, AsksWhenTheWindowIsClosedOnAChange) {
    TempDir dir;
    install_copy(dir.path());
    Editor editor = start_editor(dir.path(), display(), "memo.txt");
    std::string window = find_window();
    ASSERT_FALSE(window.empty()) << read_file(editor.output_path);
    type_keys_and_wait(window, "F10 a b c");

    send_close(display(), window);
    std::string asking = expected_screen("F10 a b c F3");
    EXPECT_EQ(wait_for_picture(display(), window, reinterpret_cast<const uint8_t*>(asking.data())), "");

    // Closed again while it asks: the question goes away, editing goes on.
    send_close(display(), window);
    std::string editing = expected_screen("F10 a b c F3 Esc");
    EXPECT_EQ(wait_for_picture(display(), window, reinterpret_cast<const uint8_t*>(editing.data())), "");
    int status = -1;
    EXPECT_EQ(waitpid(editor.pid, &status, WNOHANG), 0) << "the editor ended";

    send_close(display(), window);
    EXPECT_EQ(wait_for_picture(display(), window, reinterpret_cast<const uint8_t*>(asking.data())), "");
    type_keys_and_wait(window, "y");
    ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "memo.txt"), "abc");
}

TEST_F(EditorWindowTest, EndsAtOnceWhenTheWindowIsClosedUnchanged) {
    TempDir dir;
    install_copy(dir.path());
    Editor editor = start_editor(dir.path(), display(), "memo.txt");
    std::string window = find_window();
    ASSERT_FALSE(window.empty()) << read_file(editor.output_path);
    send_close(display(), window);
    int status = -1;
    ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(file_exists_on_disk(dir / "memo.txt"));
    EXPECT_EQ(read_file(editor.output_path), "");
}

TEST_F(EditorWindowTest, MessageAfterTheWindowGoesToStandardOutput) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "memo.txt", utf8_file_past_the_user_area());  // refused at the open
    Editor editor = start_editor(dir.path(), display(), "memo.txt");
    int status = -1;
    ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(editor.output_path), PAST_THE_USER_AREA_MESSAGE);
    // The window is gone with the program.
    EXPECT_EQ(run_capture("DISPLAY=" + display() + " xdotool search --name '^MIV$' 2>/dev/null"), "");
}

// A lost display and a signal: both keep the edits of a new document, never
// saved, in a copy under its name, and nothing else is written.
TEST_F(EditorWindowTest, EndingsUnderTheWindowLeaveTheEditsInACopy) {
    std::string typed = expected_screen("F10 x y z");
    for (bool display_lost : {false, true}) {
        SCOPED_TRACE(display_lost ? "X server gone" : "SIGTERM");
        TempDir dir;
        install_copy(dir.path());
        std::vector<std::string> before = names_in(dir.path());
        Editor editor = start_editor(dir.path(), display(), "memo.txt");
        std::string window = find_window();
        ASSERT_FALSE(window.empty()) << read_file(editor.output_path);
        type_keys_and_wait(window, "F10 x y z");
        ASSERT_EQ(wait_for_picture(display(), window, reinterpret_cast<const uint8_t*>(typed.data())), "");

        if (display_lost)
            display_->stop();
        else
            kill(editor.pid, SIGTERM);
        int status = -1;
        ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
        EXPECT_EQ(status, 128 + (display_lost ? SIGHUP : SIGTERM));
        EXPECT_EQ(read_file(dir / "memo.txt.save"), "xyz");
        EXPECT_EQ(read_file(editor.errors_path), "Unsaved text written to [memo.txt.save]\n");
        before.insert(before.end(), {"memo.txt.save", "stderr.txt", "stdout.txt"});
        std::sort(before.begin(), before.end());
        EXPECT_EQ(names_in(dir.path()), before);
    }
}

}  // namespace

namespace {

// Pasted text goes in as document text at the cursor, in kana input too:
// Shift+Insert the clipboard, the middle button the primary selection (both
// set with xclip); what has no code becomes 〓.
TEST_F(EditorWindowTest, ShiftInsertAndTheMiddleButtonPasteAsText) {
    TempDir dir;
    install_copy(dir.path());
    write_file(dir / "clipboard", "日本 語\nka 😀");
    write_file(dir / "primary", "abc");
    for (const char* selection : {"clipboard", "primary"})
        ASSERT_TRUE(set_selection(display(), selection, dir / selection))
            << "xclip (Debian: xclip) could not set the " << selection;
    Editor editor = start_editor(dir.path(), display(), "memo.txt");
    std::string window = find_window();
    ASSERT_FALSE(window.empty()) << read_file(editor.output_path);
    type_keys_and_wait(window, "shift+Insert");
    int status = -1;
    ASSERT_TRUE(wait_for_exit(start_command("DISPLAY=" + display() + " xdotool mousemove --window " + window +
                                            " 100 50 click 2 >/dev/null 2>&1"),
                              status));
    type_keys_and_wait(window, "F3 y");
    ASSERT_TRUE(wait_for_exit(editor.pid, status)) << "the editor did not end";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "memo.txt"), sjis("日本 語\r\nka 〓abc"));
    EXPECT_EQ(read_file(editor.output_path), "");
}

}  // namespace
