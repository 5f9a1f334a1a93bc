// The landscape file is known by its identity, and asking a file for its
// identity costs a call, a sixth of a name's time.  So a file is asked
// only once something has opened the landscape file since the last time:
// inotify tells of each open of it by SIGIO, which reaches the program
// before the open that caused it returns.  Without inotify, or where the
// descriptor limit leaves it no room, every file is asked.
#include "landscape.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

static dev_t dev;
static ino_t ino;
static bool open_now;
static int watch = -1;
static volatile sig_atomic_t opened = 1; // the landscape file was opened since the last look

static void on_open(int) { opened = 1; }

// The watch costs a descriptor, which must leave one for a sprite file.
static bool room_for_one_more(int fd)
{
    int spare = dup(fd);
    if (spare < 0)
        return false;
    close(spare);
    return true;
}

static int watch_opens(int fd)
{
    int w = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w < 0)
        return -1;
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    struct sigaction act = {};
    act.sa_handler = on_open;
    act.sa_flags = SA_RESTART;
    if (!room_for_one_more(w) || inotify_add_watch(w, self, IN_OPEN) < 0 ||
        sigaction(SIGIO, &act, nullptr) != 0 || fcntl(w, F_SETOWN, getpid()) != 0 ||
        fcntl(w, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        close(w);
        return -1;
    }
    return w;
}

void keep_landscape(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    dev = st.st_dev;
    ino = st.st_ino;
    open_now = true;
    watch = watch_opens(fd);
    opened = watch < 0;
}

bool is_landscape(int fd)
{
    if (!open_now || !opened)
        return false;
    if (watch >= 0) {
        opened = 0;
        char events[4096];
        while (read(watch, events, sizeof events) > 0)
            ;
    }
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_ino == ino && st.st_dev == dev;
}
