// Ctrl-C on Windows.  Ctrl-C, Ctrl-Break and a closed console call the
// control handler on a thread of its own, which may end the run only where
// the streams are whole.  The run holds a lock from its start to its end,
// but for its waits for standard input and for a reader of standard output
// or error, and looks at the request at the start of each call of the glue:
// the handler ends the run while it waits, or the run ends itself at its
// next call.  No record is ever half-written.
#include "target.h"

#include "../platform.h"

static SRWLOCK running = SRWLOCK_INIT;
static volatile LONG interrupt_requested, interrupt_ending;
static HANDLE volatile waited_for = INVALID_HANDLE_VALUE; // the standard handle

[[noreturn]] static void end_run(void)
{
    interrupt_ending = 1;
    end_interrupted();
}

void take_interrupt(void)
{
    if (interrupt_requested && !interrupt_ending)
        end_run();
}

void begin_wait(HANDLE h)
{
    waited_for = h;
    ReleaseSRWLockExclusive(&running);
}

void end_wait(void)
{
    AcquireSRWLockExclusive(&running);
    waited_for = INVALID_HANDLE_VALUE;
}

// Once an interrupt has come, nothing waits for standard error: a pipe is
// set not to wait for the write, and set back after it, as others may
// share it, and a write to it that is already waiting shows that it takes
// nothing now.  A pipe that cannot be set so (a Unix pipe, under Wine) is
// written as any other.
void sys_write_stderr_at_once(const char *text, unsigned n)
{
    HANDLE h = errors;
    if (h == INVALID_HANDLE_VALUE || h == waited_for)
        return;
    DWORD no_wait = PIPE_NOWAIT, wait = PIPE_WAIT, moved;
    bool pipe =
        GetFileType(h) == FILE_TYPE_PIPE && SetNamedPipeHandleState(h, &no_wait, nullptr, nullptr);
    WriteFile(h, text, n, &moved, nullptr);
    if (pipe)
        SetNamedPipeHandleState(h, &wait, nullptr, nullptr);
}

void sys_end_interrupted(void) { ExitProcess(255); }

// Ctrl-C, Ctrl-Break, a closed console, a logoff or a shutdown: once the
// run stands where its streams are whole, the records made so far go out
// and the run ends as a failed one.  A handler that returned would let
// Windows end the process in the middle of a write.
static BOOL WINAPI interrupted(DWORD)
{
    interrupt_requested = 1;
    AcquireSRWLockExclusive(&running);
    end_run();
}

void catch_interrupts(void)
{
    AcquireSRWLockExclusive(&running);
    SetConsoleCtrlHandler(interrupted, TRUE);
}
