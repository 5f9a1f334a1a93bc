// The handler of Ctrl-C and its kin on Linux, and the end of a run that
// they ask for; see interrupt.h.
#include "interrupt.h"

#include "../glue.h"
#include "../platform.h"

#include <fcntl.h>
#include <unistd.h>

volatile sig_atomic_t interrupt_signal, waiting_for_input, interrupt_ending;
volatile sig_atomic_t waiting_write = -1;

// How standard error was opened, before an interrupt made it non-blocking;
// -1 while it is as the caller left it.
static volatile sig_atomic_t error_flags = -1;

// Once an interrupt has come no write may wait: not one already waiting,
// nor one about to start.  So the handler makes standard error and the
// write that may wait non-blocking, which ends a write under way, and the
// next one takes what fits at once or nothing.
static void stop_waiting(void)
{
    int flags = fcntl(2, F_GETFL);
    if (flags >= 0 && fcntl(2, F_SETFL, flags | O_NONBLOCK) == 0)
        error_flags = flags;
    int fd = waiting_write;
    if (fd >= 0 && (flags = fcntl(fd, F_GETFL)) >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void end_run(void)
{
    interrupt_ending = 1;
    end_interrupted();
}

void sys_end_interrupted(void)
{
    int sig = interrupt_signal;
    // Standard error is shared with the caller, who gets it back as it was.
    if (error_flags >= 0)
        fcntl(2, F_SETFL, static_cast<int>(error_flags));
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
    if (!interrupt_signal) {
        interrupt_signal = sig;
        stop_waiting();
    }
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
