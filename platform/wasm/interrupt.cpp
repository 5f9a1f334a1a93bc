// A Stop asked for in the page ends the run as Ctrl-C does on the other
// targets: the records made so far go out whole, and the run says so.  It
// is looked at between two names, before a read of the names list or an
// open, so that every name begun has its record.
#include "../platform.h"
#include "host.h"
#include "target.h"

void take_stop(void)
{
    static bool stopping;
    if (stopping || !host_stop_asked())
        return;
    stopping = true;
    end_interrupted();
}

// Nothing the page holds waits.
void sys_write_stderr_at_once(const char *text, unsigned n) { host_stderr_write(text, n); }

void sys_end_interrupted(void) { host_exit(255); }
