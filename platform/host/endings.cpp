// Signals that would end the editor: each one first saves the modified
// document in the emergency copy. Only async-signal-safe calls are made from
// here on; everything they use was made ready at start-up.
#include "platform/host/endings.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>

#include "platform/platform.h"
#include "platform/private/emergency.h"
#include "platform/private/front_end.h"

namespace {

// Faults of the program itself: after the copy they end it as the signal
// would (a core file where the system keeps them).
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// Signals from outside whose default is to end the process. SIGXFSZ is not
// among them: it is ignored, so that a write past the file-size limit fails
// and the save reports it.
constexpr int OUTSIDE_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                   SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT};

// A stack of its own, so that a crash by stack overflow still writes the copy.
constexpr size_t SIGNAL_STACK_SIZE = 64 * 1024;
alignas(16) uint8_t signal_stack[SIGNAL_STACK_SIZE];

bool is_crash(int sig) {
    for (int crash : CRASH_SIGNALS)
        if (crash == sig) return true;
    return false;
}

// Every signal waits from here on: a SIGCONT (timeout(1) and systemd send
// one after their SIGTERM) or a stop must not take the terminal over again
// once it is given back, nor stop the editor halfway through its ending.
void block_every_signal() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
}

// Every ending takes the same steps: the copy, the new file of a save cut
// short removed once the copy holds the text, the screen given back, the line
// naming the copy; then the end as the signal would have it.
[[noreturn]] void end_now(int sig) {
    block_every_signal();
    if (write_emergency_copy()) remove_unfinished_save();
    front_end_give_back_now();
    report_emergency_copy();
    if (!is_crash(sig)) _exit(128 + sig);
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(sig, &default_action, nullptr);
    // Delivered with the default action as soon as it is let through, with
    // every other signal still waiting (a SIGCONT would go raw again first).
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig);  // not reached: the signal has ended the program
}

// While an edit is under way the text may be half moved: a signal from
// outside waits for the next key wait, a moment later, unless a second one
// comes first (the editor would then be stuck, and the copy is made as the
// text stands).
void on_ending_signal(int sig) {
    if (!is_crash(sig) && waiting_for_key == 0 && deferred_ending == 0) {
        deferred_ending = sig;
        return;
    }
    end_now(sig);
}

template <typename Each>
void for_each_ending_signal(Each each) {
    for (int sig : CRASH_SIGNALS) each(sig, true);
    for (int sig : OUTSIDE_SIGNALS) each(sig, false);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig, false);
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&](int sig, bool) { sigaddset(&set, sig); });
    return set;
}

}  // namespace

void install_ending_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    stack_t stack = {};
    stack.ss_sp = signal_stack;
    stack.ss_size = sizeof signal_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_ONSTACK | SA_RESTART;
    // One ending at a time: a second signal waits until the first is done.
    action.sa_mask = ending_signals();
    for_each_ending_signal([&](int sig, bool crash) {
        struct sigaction previous = {};
        sigaction(sig, nullptr, &previous);
        // A signal the caller told us to ignore (nohup, a background job) stays ignored.
        bool ignored = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
        if (ignored && !crash) return;
        sigaction(sig, &action, nullptr);
    });
}

// As after the hang-up that usually comes with a lost terminal (which, blocked
// from here on, starts no second ending).
void end_after_lost_screen() { end_now(SIGHUP); }
