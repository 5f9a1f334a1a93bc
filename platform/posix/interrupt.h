// Ctrl-C and its kin on Linux.  SIGINT, SIGTERM and SIGHUP end the run as
// Ctrl-C ends it on DOS: the whole records made so far go out, the
// landscape file is closed, "interrupted" is said, and then the run ends by
// the same signal, so that the shell sees the interrupt.  The handler acts
// only where the streams are whole: at once while the run waits for
// standard input, else at the start of the next call of the glue, which
// comes within the name under way.
#pragma once

#include <signal.h>

// The signal that asked to end the run, or 0.
extern volatile sig_atomic_t interrupt_signal;

// Set while the run waits for standard input and holds nothing half done.
extern volatile sig_atomic_t waiting_for_input;

// Set once the run is ending: nothing may wait any more.
extern volatile sig_atomic_t interrupt_ending;

// The descriptor of a pipe or a device that a write may wait on, or -1.
// An interrupt makes it, and standard error, non-blocking, so that no
// write waits once it has come.
extern volatile sig_atomic_t waiting_write;

// Installs the handler for each of the three signals that the caller did
// not leave ignored (nohup ignores SIGHUP, a shell's background job SIGINT).
void catch_interrupts(void);

// Ends the run, once, as a signal asked.
[[noreturn]] void end_run(void);

// Ends the run here if a signal has asked for it.
inline void take_interrupt(void)
{
    if (interrupt_signal && !interrupt_ending)
        end_run();
}
