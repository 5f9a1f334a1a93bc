// What the C library's startup does for a careful tool, before main runs.
// Linked into the program only, never into the tests.  The link hands the
// C library's call of main to start_main below (--wrap=main), which runs
// once every global has been constructed.
#include "../options.h"
#include "interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

extern "C" int __real_main(int argc, char **argv);

// A standard descriptor that the caller closed would be taken by the first
// file opened, and a diagnostic would land in the landscape file; so each
// closed one is opened on /dev/null.  A diagnostic that cannot be delivered
// must not end the run, and a file-size limit must fail a write as a full
// disk does rather than kill the process.  Then the command line is taken,
// and the interrupts are caught.
extern "C" int __wrap_main(int argc, char **argv)
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null != fd)
            _exit(255);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    int status = argc > 0 ? take_options(argc - 1, argv + 1) : -1;
    if (status >= 0)
        return status;
    catch_interrupts();
    return __real_main(argc, argv);
}
