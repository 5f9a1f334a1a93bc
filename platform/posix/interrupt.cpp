// The handler of Ctrl-C and its kin on Linux, and the end of a run that
// they ask for; see interrupt.h.
#include "interrupt.h"

#include "../platform.h"

#include <unistd.h>

volatile sig_atomic_t interrupt_signal, waiting_for_input, interrupt_ending;

void end_interrupted(void)
{
    interrupt_ending = 1;
    int sig = interrupt_signal;
    stream_close_all();
    warn("interrupted", nullptr, nullptr);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

static void on_interrupt(int sig)
{
    if (!interrupt_signal)
        interrupt_signal = sig;
    if (waiting_for_input)
        take_interrupt();
}

void catch_interrupts(void)
{
    static const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction act = {};
    act.sa_handler = on_interrupt;
    // No SA_RESTART: a wait for a reader or for names must end.
    for (int sig : signals)
        sigaddset(&act.sa_mask, sig);
    for (int sig : signals) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &act, nullptr);
    }
}
