// The terminal front end: the editor's window drawn as text in the terminal
// on standard output, keys read raw from standard input, and the terminal
// given back as it was on every way out.
#include "platform/term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/endings.h"
#include "platform/private/descriptors.h"
#include "platform/private/front_end.h"
#include "platform/private/screen_state.h"
#include "platform/term/term_keys.h"
#include "platform/term/term_screen.h"

namespace {

constexpr size_t INPUT_BUFFER_SIZE = 4096;

// The keys read and not yet handed out, in order. Its room is made once and
// kept: handing out a key and queueing another allocate nothing until more
// keys wait at once than it holds.
class KeyQueue {
public:
    static constexpr size_t ROOM = 256;
    void make_room() { keys_.reserve(ROOM); }
    bool empty() const { return next_ == keys_.size(); }
    void push_back(BiosKey key) {
        if (next_ > 0 && keys_.size() == keys_.capacity()) {
            keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(next_));
            next_ = 0;
        }
        keys_.push_back(key);
    }
    BiosKey take() {
        BiosKey key = keys_[next_++];
        if (empty()) clear();
        return key;
    }
    void clear() {
        keys_.clear();
        next_ = 0;
    }
    // Drops every key but the pastes.
    void keep_pastes_only() {
        size_t kept = 0;
        for (size_t i = next_; i < keys_.size(); ++i)
            if (keys_[i] == KEY_PASTE) keys_[kept++] = keys_[i];
        keys_.resize(kept);
        next_ = 0;
    }

private:
    std::vector<BiosKey> keys_;
    size_t next_ = 0;  // the first key not handed out
};
// Room for what any terminfo entry asks for to put the terminal back (most
// take under 100 bytes).
constexpr size_t RESTORE_SEQUENCE_SIZE = 1024;
constexpr uint32_t AMBIGUOUS_PROBE_ROW = FIRST_REPORTED_ROW;

// Job-control stops: the shell gets its terminal back while we are stopped.
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct Terminal {
    bool open;
    int in_fd;   // keys come from here ...
    int out_fd;  // ... and the screen goes here: standard input and output, or /dev/tty
    int tty_fd;  // /dev/tty when it was opened for one of them, else -1
    termios saved_modes;
    termios raw_modes;
    bool keys_protocols;    // modifyOtherKeys and the kitty query were sent
    bool kitty_pushed;      // the kitty keyboard protocol is on
    bool attributes_asked;  // the device attributes were asked for
    bool attributes_seen;
    bool probing_width;  // the position report that tells the ambiguous width is awaited
    bool width_learnt;   // it came after the first screen and changed it: draw it all again
    bool cursor_shape_set;
    int esc_delay_ms;    // how long a lone Esc waits for the rest of a sequence
    int paste_pause_ms;  // how long after an end mark a paste waits for more of itself
    int wake_pipe[2];    // SIGWINCH writes here to wake the wait for a key
    struct sigaction previous_winch;
    struct sigaction previous_stop[std::size(STOP_SIGNALS)];
    struct sigaction previous_continue;
    TermCaps caps;  // what the terminal can do, from its description
    TermScreen screen;
    ScreenCells cells;  // the window's cells as last read
    bool cells_read;    // false: cells must be read whole
    CellMoves moves;    // the display's moves of cells since the last update
    uint8_t input[INPUT_BUFFER_SIZE];
    size_t input_length;
    KeyQueue keys;
    TermDecoder decoder;
    std::string paste;               // the text of a bracketed paste under way
    size_t paste_mark_at;            // where its last end mark would stand in it, or NO_MARK
    std::deque<std::string> pastes;  // the text of each KEY_PASTE in keys, in order
};

constexpr size_t NO_MARK = SIZE_MAX;

Terminal terminal = {};

// What puts the terminal back, kept ready for the signal handlers.
char restore_sequence[RESTORE_SEQUENCE_SIZE] = {};
volatile size_t restore_length = 0;
// And what takes it over again after the program was stopped and continued.
char resume_sequence[RESTORE_SEQUENCE_SIZE] = {};
volatile size_t resume_length = 0;
volatile sig_atomic_t giving_back = 0;
volatile sig_atomic_t continued = 0;

// A terminal shared in non-blocking mode is waited on while it is full.
void write_all(const char* data, size_t length) { ::write_all(terminal.out_fd, data, length, true); }

void write_all(const std::string& s) { write_all(s.data(), s.size()); }

// Alternate screen, no autowrap, cursor hidden, bracketed paste (pasted text
// comes marked, so that it is inserted as text, not typed), the keys sending
// the sequences the description lists, a bar cursor like the editor's; then
// the requests for Ctrl+I apart from Tab: xterm's modifyOtherKeys, and the
// kitty protocol if the terminal answers its query before the attributes.
// Each only where the terminal's description has it.
std::string setup_sequence() {
    const TermCaps& caps = terminal.caps;
    std::string setup = caps.smcup + caps.rmam + caps.civis + caps.BE + caps.smkx;
    setup += !caps.clear.empty() ? caps.clear : with_params(caps.cup, 0, 0) + caps.ed;
    if (terminal.cursor_shape_set) setup += with_params(caps.Ss, 6);
    if (terminal.keys_protocols) setup += "\x1b[>4;2m";
    return setup;
}

void read_terminal_size(int& width, int& height);

void prepare_restore_sequence() {
    const TermCaps& caps = terminal.caps;
    int width, height;
    read_terminal_size(width, height);
    std::string s;
    if (terminal.kitty_pushed) s += "\x1b[<u";
    if (terminal.keys_protocols) s += "\x1b[>4m";
    if (terminal.cursor_shape_set) s += caps.Se;
    // The whole screen scrolls again; cleared first for a terminal without
    // an alternate screen (the linux console).
    s += with_params(caps.csr, 0, height - 1);
    s += !caps.clear.empty() ? caps.clear : with_params(caps.cup, 0, 0) + caps.ed;
    s += caps.BD + caps.cnorm + caps.smam + caps.rmkx + caps.rmcup;
    restore_length = 0;
    std::memcpy(restore_sequence, s.data(), std::min(s.size(), RESTORE_SEQUENCE_SIZE));
    restore_length = std::min(s.size(), RESTORE_SEQUENCE_SIZE);

    std::string r = setup_sequence();
    if (terminal.kitty_pushed) r += "\x1b[>1u";
    resume_length = 0;
    std::memcpy(resume_sequence, r.data(), std::min(r.size(), RESTORE_SEQUENCE_SIZE));
    resume_length = std::min(r.size(), RESTORE_SEQUENCE_SIZE);
}

void write_raw(const char* p, size_t length) { ::write_all(terminal.out_fd, p, length); }

// Async-signal-safe: only write and tcsetattr.
void give_terminal_back() {
    if (giving_back != 0) return;
    giving_back = 1;
    write_raw(restore_sequence, restore_length);
    tcsetattr(terminal.in_fd, TCSAFLUSH, &terminal.saved_modes);
}

void on_resize(int);

// Continued after a stop (SIGTSTP below, or SIGSTOP, which cannot be
// caught): the shell may have had the terminal meanwhile, so it is taken
// over again and redrawn in full.
void take_terminal_again() {
    tcsetattr(terminal.in_fd, TCSADRAIN, &terminal.raw_modes);
    write_raw(resume_sequence, resume_length);
    giving_back = 0;
    on_resize(SIGCONT);
}

void on_continue(int) {
    int saved_errno = errno;
    continued = 1;
    take_terminal_again();
    errno = saved_errno;
}

// Stopped from outside (Ctrl+Z is a key of the editor, and raw mode keeps
// the terminal from sending stops): the shell gets its terminal back while
// we are stopped. In an orphaned process group (started by "bash -c" or an
// ssh command) the system does not stop us, as no shell is left to continue
// us: the editor then simply goes on, raw, as if the stop had never come.
void on_stop(int sig) {
    int saved_errno = errno;
    give_terminal_back();
    continued = 0;
    struct sigaction stop_default = {};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    struct sigaction ours = {};
    sigaction(sig, &stop_default, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);
    sigaction(sig, &ours, nullptr);
    // Continued, on_continue has taken the terminal over again; or never stopped.
    if (continued == 0) take_terminal_again();
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    char b = 'w';
    ssize_t ignored = write(terminal.wake_pipe[1], &b, 1);
    (void)ignored;
    errno = saved_errno;
}

// The signals that end the program are handled for both front ends
// (platform/host/endings.cpp); those that stop and resize it are the terminal's.
void install_signal_handlers() {
    struct sigaction winch = {};
    winch.sa_handler = on_resize;
    winch.sa_flags = SA_RESTART;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &terminal.previous_winch);
    struct sigaction stop = {};
    stop.sa_handler = on_stop;
    stop.sa_flags = SA_RESTART;
    // One stop at a time: giving the terminal back must not be stopped itself.
    sigemptyset(&stop.sa_mask);
    for (int sig : STOP_SIGNALS) sigaddset(&stop.sa_mask, sig);
    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        sigaction(STOP_SIGNALS[i], nullptr, &terminal.previous_stop[i]);
        if (terminal.previous_stop[i].sa_handler != SIG_IGN) sigaction(STOP_SIGNALS[i], &stop, nullptr);
    }
    struct sigaction resume = {};
    resume.sa_handler = on_continue;
    resume.sa_flags = SA_RESTART;
    sigemptyset(&resume.sa_mask);
    sigaction(SIGCONT, &resume, &terminal.previous_continue);
}

void remove_signal_handlers() {
    sigaction(SIGWINCH, &terminal.previous_winch, nullptr);
    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &terminal.previous_stop[i], nullptr);
    sigaction(SIGCONT, &terminal.previous_continue, nullptr);
}

void read_terminal_size(int& width, int& height) {
    winsize size = {};
    width = 80;
    height = 24;
    if (ioctl(terminal.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        width = size.ws_col;
        height = size.ws_row;
    }
}

// Forgets what was decoded so far; the keys' sequences stay.
void reset_decoder() {
    terminal.decoder = {};
    terminal.decoder.described_keys = &terminal.caps.keys;
}

// ---- Pastes ----------------------------------------------------------------

// A paste's text is every byte from its start to the pause after its last
// end mark; an end mark that more of the paste followed was part of the
// text (tmux passes a pasted CSI 201 ~ on), so it goes back in where it stood.
void gather_paste(const TermInput& in) {
    std::string& paste = terminal.paste;
    // Kept to one byte past the limit, which tells that it is too long.
    constexpr size_t KEPT = PASTED_TEXT_LIMIT + 1;
    switch (in.kind) {
        case TermInput::paste_start:
            paste.clear();
            terminal.paste_mark_at = NO_MARK;
            break;
        case TermInput::paste_byte:
            if (paste.size() < KEPT) paste += static_cast<char>(in.key.ascii);
            break;
        case TermInput::paste_end_mark:
            if (terminal.paste_mark_at != NO_MARK) {
                paste.insert(terminal.paste_mark_at, reinterpret_cast<const char*>(PASTE_END_MARK),
                             sizeof PASTE_END_MARK);
                if (paste.size() > KEPT) paste.resize(KEPT);
            }
            terminal.paste_mark_at = paste.size();
            break;
        case TermInput::paste_end:
            terminal.pastes.push_back(paste);
            paste.clear();
            terminal.keys.push_back(KEY_PASTE);
            break;
        default:
            break;
    }
}

// The next key for the editor; a paste's text goes with it.
BiosKey hand_out_key() {
    BiosKey key = terminal.keys.take();
    if (key == KEY_PASTE && !terminal.pastes.empty()) {
        set_pasted_text(terminal.pastes.front().data(), terminal.pastes.front().size());
        terminal.pastes.pop_front();
    }
    return key;
}

// ---- Keys ------------------------------------------------------------------

void handle_input(const std::vector<TermInput>& decoded) {
    for (const TermInput& in : decoded) {
        switch (in.kind) {
            case TermInput::key_press:
                terminal.keys.push_back(in.key);
                break;
            case TermInput::kitty_flags_reply:
                // The terminal tells Ctrl+I from Tab once asked to.
                if (!terminal.kitty_pushed && !terminal.attributes_seen) {
                    terminal.kitty_pushed = true;
                    prepare_restore_sequence();
                    write_all("\x1b[>1u");
                }
                break;
            case TermInput::attributes_reply:
                // Answered in order: a position report asked for before would have come.
                terminal.attributes_seen = true;
                terminal.probing_width = false;
                break;
            case TermInput::paste_start:
            case TermInput::paste_byte:
            case TermInput::paste_end_mark:
            case TermInput::paste_end:
                gather_paste(in);
                break;
            case TermInput::position_reply:
                if (terminal.probing_width && in.row == AMBIGUOUS_PROBE_ROW) {
                    bool wide = in.column == 3;
                    terminal.width_learnt = terminal.screen.known && wide != terminal.screen.ambiguous_wide;
                    terminal.screen.ambiguous_wide = wide;
                    terminal.probing_width = false;
                }
                break;
        }
    }
}

void decode_buffered(bool more_may_come) {
    // Kept from one call to the next, with room for what a full buffer gives
    // (at most one input for each byte, and the end of a paste).
    static std::vector<TermInput> decoded;
    decoded.reserve(INPUT_BUFFER_SIZE + 1);
    decoded.clear();
    size_t used = decode_terminal_input(terminal.decoder, terminal.input, terminal.input_length,
                                        more_may_come, decoded);
    std::memmove(terminal.input, terminal.input + used, terminal.input_length - used);
    terminal.input_length -= used;
    handle_input(decoded);
}

// Reads and decodes every byte the terminal has sent by now, without waiting.
void read_what_has_come() {
    // Enough for any paste already sent; a terminal that never stops sending stops this too.
    constexpr int MOST_READS = 64;
    for (int i = 0; i < MOST_READS; ++i) {
        pollfd fd = {terminal.in_fd, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) return;
        if (terminal.input_length == INPUT_BUFFER_SIZE) return;
        ssize_t n = read(terminal.in_fd, terminal.input + terminal.input_length,
                         INPUT_BUFFER_SIZE - terminal.input_length);
        if (n <= 0) return;
        terminal.input_length += static_cast<size_t>(n);
        decode_buffered(true);
    }
}

// The terminal is gone (end of input, EIO, ENXIO, a descriptor no longer
// open): as after a hang-up, also when SIGHUP is ignored, and never a loop
// on a terminal that will not answer again.
[[noreturn]] void terminal_lost() { end_after_lost_screen(); }

void redraw_after_resize() {
    char drain[64];
    while (read(terminal.wake_pipe[0], drain, sizeof drain) > 0) {
    }
    int width, height;
    read_terminal_size(width, height);
    term_screen_reset(terminal.screen, width, height);
    prepare_restore_sequence();
    terminal_present();
}

// Waits for bytes from the terminal (or a resize); false when timeout_ms
// (-1: no limit) ran out with nothing new.
bool wait_for_input(int timeout_ms) {
    for (;;) {
        pollfd fds[2] = {{terminal.in_fd, POLLIN, 0}, {terminal.wake_pipe[0], POLLIN, 0}};
        int ready = poll(fds, 2, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            terminal_lost();
        }
        if (ready == 0) return false;
        if ((fds[1].revents & POLLIN) != 0) redraw_after_resize();
        if ((fds[0].revents & POLLNVAL) != 0) terminal_lost();
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        if (terminal.input_length == INPUT_BUFFER_SIZE) return false;
        ssize_t n = read(terminal.in_fd, terminal.input + terminal.input_length,
                         INPUT_BUFFER_SIZE - terminal.input_length);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) terminal_lost();
        terminal.input_length += static_cast<size_t>(n);
        return true;
    }
}

// Reads and decodes what the terminal sends until answered() holds or
// wait_ms have passed; keys typed meanwhile are kept for reading.
void await_replies(bool (*answered)(), int wait_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!answered()) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd fd = {terminal.in_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return;
        if (terminal.input_length == INPUT_BUFFER_SIZE) decode_buffered(false);
        ssize_t n = read(terminal.in_fd, terminal.input + terminal.input_length,
                         INPUT_BUFFER_SIZE - terminal.input_length);
        if (n <= 0) return;
        terminal.input_length += static_cast<size_t>(n);
        decode_buffered(true);
    }
}

// An answer to the start-up queries that came after the terminal was given
// back would be echoed at the shell prompt; a moment's wait lets it arrive.
void await_attributes_reply() {
    constexpr int REPLY_WAIT_MS = 300;
    await_replies([] { return !terminal.attributes_asked || terminal.attributes_seen; }, REPLY_WAIT_MS);
}

// How wide the terminal draws a character of East Asian ambiguous width: ○
// is written at the start of a row and the cursor's position asked for;
// column 2 means one column, 3 two. The row is erased again at once. A
// terminal that answers the attributes query (sent after this one) but not
// this one is not waited for; one that answers nothing is waited for only
// briefly. Until an answer comes the characters count as narrow, the common
// case; an answer that comes after the first screen has it drawn again.
std::string ambiguous_width_query() {
    const TermCaps& caps = terminal.caps;
    std::string line_start = with_params(caps.cup, AMBIGUOUS_PROBE_ROW - 1, 0);
    std::string back = !caps.cr.empty() ? caps.cr : line_start;
    return line_start + "\xe2\x97\x8b" + caps.u7 + back + caps.el;
}

void await_ambiguous_width() {
    constexpr int PROBE_WAIT_MS = 25;
    await_replies([] { return !terminal.probing_width; }, PROBE_WAIT_MS);
}

// The terminal on standard input and output; where one of them is
// redirected, the same terminal through standard input (when it is open for
// writing too) or /dev/tty. False when no terminal is reachable.
bool find_terminal() {
    terminal.in_fd = STDIN_FILENO;
    terminal.out_fd = STDOUT_FILENO;
    terminal.tty_fd = -1;
    bool in_is_tty = isatty(STDIN_FILENO) == 1;
    bool out_is_tty = isatty(STDOUT_FILENO) == 1;
    if (in_is_tty && out_is_tty) return true;
    int flags = in_is_tty ? fcntl(STDIN_FILENO, F_GETFL) : -1;
    if (in_is_tty && flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
        terminal.out_fd = STDIN_FILENO;
        return true;
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    terminal.tty_fd = tty;
    if (!in_is_tty) terminal.in_fd = tty;
    if (!out_is_tty) terminal.out_fd = tty;
    return true;
}

void forget_terminal() {
    if (terminal.tty_fd >= 0) close(terminal.tty_fd);
    terminal.tty_fd = -1;
}

}  // namespace

bool terminal_open() {
    if (terminal.open) return true;
    // A terminal whose entry cannot be found gets the sequences of xterm
    // and its kin, as before terminals were told apart; one that cannot
    // place its cursor (dumb) gets no screen.
    if (!load_term_caps(std::getenv("TERM"), terminal.caps)) terminal.caps = builtin_term_caps();
    if (!can_address_cursor(terminal.caps) || !find_terminal()) return false;
    if (tcgetattr(terminal.in_fd, &terminal.saved_modes) != 0 ||
        pipe2(terminal.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        forget_terminal();
        return false;
    }

    termios raw = terminal.saved_modes;
    // No echo, no line editing, no signals or flow control from the keyboard:
    // Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z and Ctrl+V are the editor's keys.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal.raw_modes = raw;

    terminal.esc_delay_ms = esc_delay_ms(std::getenv("ESCDELAY"));
    terminal.paste_pause_ms = std::max(terminal.esc_delay_ms, MIN_PASTE_PAUSE_MS);
    // The kitty query is told apart by the attributes' answer coming first.
    terminal.keys_protocols = terminal.caps.XT && !terminal.caps.u9.empty();
    terminal.cursor_shape_set = !terminal.caps.Ss.empty();
    terminal.kitty_pushed = false;
    terminal.attributes_asked = false;
    terminal.attributes_seen = false;
    terminal.probing_width = !terminal.caps.u7.empty();
    terminal.width_learnt = false;
    terminal.screen.ambiguous_wide = false;
    terminal.input_length = 0;
    terminal.keys.clear();
    terminal.keys.make_room();
    reset_decoder();
    terminal.paste.clear();
    terminal.pastes.clear();
    giving_back = 0;
    prepare_restore_sequence();
    install_ending_handlers();
    install_signal_handlers();
    if (tcsetattr(terminal.in_fd, TCSADRAIN, &raw) != 0) {
        remove_signal_handlers();
        close(terminal.wake_pipe[0]);
        close(terminal.wake_pipe[1]);
        forget_terminal();
        return false;
    }
    terminal.open = true;

    std::string setup = setup_sequence();
    if (terminal.keys_protocols) setup += "\x1b[?u";
    if (terminal.probing_width) setup += ambiguous_width_query();
    // Answered in order, the attributes also tell that no position report is coming.
    terminal.attributes_asked =
        (terminal.keys_protocols || terminal.probing_width) && !terminal.caps.u9.empty();
    if (terminal.attributes_asked) setup += terminal.caps.u9;
    write_all(setup);
    await_ambiguous_width();

    int width, height;
    read_terminal_size(width, height);
    terminal.screen.caps = &terminal.caps;
    term_screen_reset(terminal.screen, width, height);
    terminal.cells_read = false;
    return true;
}

// An ending gives the terminal back even where a stop or a continue was
// cut short by it halfway; no signal can come between from here on.
void terminal_give_back_now() {
    if (!terminal.open) return;
    giving_back = 0;
    give_terminal_back();
}

void terminal_close() {
    if (!terminal.open) return;
    await_attributes_reply();
    give_terminal_back();
    remove_signal_handlers();
    close(terminal.wake_pipe[0]);
    close(terminal.wake_pipe[1]);
    forget_terminal();
    terminal.open = false;
    giving_back = 0;
}

// Only the cells the drawing touched since the last time are read again, so
// a key that changes one cell costs the work of one cell.
void terminal_present() {
    if (!terminal.open) return;
    if (terminal.width_learnt) {
        terminal.width_learnt = false;
        term_screen_reset(terminal.screen, terminal.screen.width, terminal.screen.height);
    }
    unsigned changed_rows = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        uint64_t changed = take_changed_cells(r);
        if (!terminal.cells_read)
            read_screen_row(r, terminal.cells[r]);
        else if (changed != 0)
            read_screen_cells(r, changed, terminal.cells[r]);
        else
            continue;
        changed_rows |= 1u << r;
    }
    terminal.cells_read = true;
    int row = 0, col = 0;
    bool visible = cursor_cell(row, col);
    static std::string out;
    out.reserve(TERM_UPDATE_BYTES);
    out.clear();
    term_screen_update(terminal.screen, terminal.cells, visible, row, col, out, changed_rows,
                       &terminal.moves);
    for (RowMoves& moves : terminal.moves) moves = {};
    write_all(out);
}

// The cells as last read move with the display's, so that only the cells
// drawn since are read again; the terminal is then told the move.
void terminal_cells_moving(int row, int column, int end_column, int shift) {
    if (!terminal.open || !terminal.cells_read || row < 0 || row >= SCREEN_ROWS) return;
    RowMoves& moves = terminal.moves[row];
    if (moves.count == MOST_CELL_MOVES)
        moves.lost = true;
    else
        moves.moves[moves.count++] = {static_cast<int8_t>(column), static_cast<int8_t>(end_column),
                                      static_cast<int8_t>(shift)};
    // Right of the window nothing is ever drawn: what comes in from there is blank.
    ScreenCell* cells = terminal.cells[row];
    int from = std::max(column, -shift), to = std::min(end_column, SCREEN_COLUMNS - shift);
    if (from < to) {
        int inside = std::min(to, SCREEN_COLUMNS);
        if (from < inside)
            std::memmove(cells + from + shift, cells + from, (inside - from) * sizeof(ScreenCell));
        for (int c = std::max(from, inside); c < to; ++c) cells[c + shift] = {ScreenCell::blank, 0x20};
    }
}

BiosKey terminal_read_key() {
    if (!terminal.open) return KEY_F3;
    for (;;) {
        if (!terminal.keys.empty()) return hand_out_key();
        if (terminal.input_length > 0) {
            decode_buffered(true);
            if (!terminal.keys.empty()) continue;
        }
        // Bytes left over are the start of a sequence: wait only a moment
        // for the rest, else for as long as it takes. A paste past an end
        // mark waits for the pause that ends it.
        if (terminal.width_learnt) terminal_present();
        int timeout_ms = -1;
        if (terminal.input_length > 0) timeout_ms = terminal.esc_delay_ms;
        if (paste_may_be_over(terminal.decoder)) timeout_ms = terminal.paste_pause_ms;
        if (!wait_for_input(timeout_ms)) decode_buffered(false);
    }
}

// Drops the keys typed so far, as the console's flush does, but never a
// paste, whole or under way: what has come is read and decoded first (an
// emptied input queue would cut a paste in two and make its rest keys), then
// only the key presses go.
void terminal_flush() {
    if (!terminal.open) return;
    read_what_has_come();
    terminal.keys.keep_pastes_only();
    // What is left undecoded is the start of a sequence: kept where it may
    // be pasted text or a paste's start mark, else a typed key that goes.
    if (!terminal.decoder.in_paste && !may_begin_paste(terminal.input, terminal.input_length))
        terminal.input_length = 0;
}
