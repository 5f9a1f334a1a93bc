// The landscape file is known by its identity, and asking a file for its
// identity costs a call, a sixth of a name's time.  So the run holds a
// write lease on the landscape file: any open of it, the run's own as a
// sprite file's among them, breaks the lease, which the system tells by
// SIGIO before that open returns.  A file is asked for its identity only
// once the lease has been broken since the last look.  The handler gives
// the lease up at once, so that another program that opens the file (a
// reader that watches it grow) waits no longer than the signal takes; the
// lease is taken again once no other program holds the file open.  Where
// no lease can be had (another owner's file, a file system without leases,
// a file that another program holds open), every file is asked.
#include "landscape.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

static dev_t dev;
static ino_t ino;
static bool open_now;
static volatile sig_atomic_t landscape = -1; // the descriptor the lease is on
static volatile sig_atomic_t opened = 1;     // the lease is broken, or there is none

static void on_break(int)
{
    int fd = landscape;
    if (fd >= 0)
        fcntl(fd, F_SETLEASE, F_UNLCK);
    opened = 1;
}

// Takes the lease; false when it cannot be had now.
static bool take_lease(void) { return fcntl(landscape, F_SETLEASE, F_WRLCK) == 0; }

void keep_landscape(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    dev = st.st_dev;
    ino = st.st_ino;
    open_now = true;
    struct sigaction act = {};
    act.sa_handler = on_break;
    act.sa_flags = SA_RESTART;
    if (sigaction(SIGIO, &act, nullptr) != 0)
        return;
    // Held back by the caller's mask, the signal would leave the run's own
    // open of the file waiting until the system breaks the lease itself.
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_UNBLOCK, &io, nullptr);
    landscape = fd;
    opened = !take_lease();
}

bool is_landscape(int fd)
{
    if (!open_now || !opened)
        return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && st.st_ino == ino && st.st_dev == dev;
    // Taken again while the file is open as a sprite file, it would break
    // at once: the next look takes it, once that is closed.
    if (!same && landscape >= 0)
        opened = !take_lease();
    return same;
}
