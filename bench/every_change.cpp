// Feeds the names of a file to a packer one at a time, each once the packer
// has read the sprite file of the one before (as inotify on their folder
// shows), so that every name comes in a read of its own, as typed at a
// terminal.  With --change it renames the folder's entry spare.a to spare.b
// or back before each name, so that every name finds its folder changed
// since the one before.
// The last name, the stop name, is outside the folder.  Prints the seconds
// from the first name to the packer's end.
//   every_change [--change] FOLDER NAMES PACKER [ARGS...]
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Waits for a file of the watched folder to be closed after reading.
static bool one_read(int watch)
{
    alignas(inotify_event) static char buf[4096];
    static ssize_t n, at;
    for (;;) {
        while (at < n) {
            const inotify_event *e = reinterpret_cast<const inotify_event *>(buf + at);
            at += sizeof *e + e->len;
            if (e->len && (e->mask & IN_CLOSE_NOWRITE))
                return true;
        }
        pollfd p = {watch, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1 || (n = read(watch, buf, sizeof buf)) <= 0)
            return false;
        at = 0;
    }
}

static double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    bool change = argc > 1 && strcmp(argv[1], "--change") == 0;
    argv += change;
    argc -= change;
    if (argc < 4)
        return 2;
    const char *folder = argv[1];
    FILE *names = fopen(argv[2], "r");
    int watch = inotify_init1(IN_CLOEXEC), in[2];
    if (!names || watch < 0 || inotify_add_watch(watch, folder, IN_CLOSE_NOWRITE) < 0 ||
        pipe2(in, O_CLOEXEC) != 0)
        return 1;
    char a[4096], b[4096];
    snprintf(a, sizeof a, "%s/spare.a", folder);
    snprintf(b, sizeof b, "%s/spare.b", folder);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(in[0], 0);
        dup2(null, 1);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    close(in[0]);
    double start = now();
    char line[4096], next[4096];
    bool more = fgets(line, sizeof line, names);
    while (more) {
        more = fgets(next, sizeof next, names);
        if (change && more && rename(a, b) != 0 && rename(b, a) != 0)
            return 1;
        if (write(in[1], line, strlen(line)) != static_cast<ssize_t>(strlen(line)))
            return 1;
        if (more && !one_read(watch))
            return 1;
        memcpy(line, next, sizeof line);
    }
    close(in[1]);
    int status;
    waitpid(pid, &status, 0);
    printf("%.6f\n", now() - start);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
