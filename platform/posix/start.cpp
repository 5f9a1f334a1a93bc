// What the C library's startup does for a careful tool, before main runs.
// Linked into the program only, never into the tests.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// A standard descriptor that the caller closed would be taken by the first
// file opened, and a diagnostic would land in the landscape file; so each
// closed one is opened on /dev/null.  A diagnostic that cannot be delivered
// must not end the run, and a file-size limit must fail a write as a full
// disk does rather than kill the process.
__attribute__((constructor)) static void start()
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
}
