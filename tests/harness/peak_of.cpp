// Runs a program as its parent, and writes the program's peak resident
// memory in KiB to descriptor 3.  A test process is large, and a child forked
// from it counts the copied pages in its peak before it execs; a child forked
// from this small process counts only its own.
//     peak_of PROGRAM [ARGUMENTS]
// It ends as the program ended: with its status, or by its signal.
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 127;
    pid_t pid = fork();
    if (pid == 0) {
        close(3);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 127;
    dprintf(3, "%ld\n", usage.ru_maxrss);
    close(3);
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WEXITSTATUS(status);
}
