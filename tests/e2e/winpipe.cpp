// A Windows program for the Wine tests: runs PROGRAM with its standard
// error a Windows pipe that nobody reads, which a Unix pipe handed on by
// Wine is not, and with "full" fills that pipe to the brim first.  Standard
// input is its own, standard output NUL.  Once PROGRAM has ended, it writes
// on its own standard output "status N" and a line end, then what PROGRAM
// wrote into the pipe.
//   winpipe.exe PROGRAM full|room
#include <windows.h>

#include <stdio.h>
#include <string.h>

static void put(const char *text, DWORD n)
{
    DWORD moved;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, n, &moved, nullptr);
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 125;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE r, w;
    if (!CreatePipe(&r, &w, &inherited, 4096) || !SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0))
        return 125;
    DWORD filled = 0, moved, no_wait = PIPE_NOWAIT, wait = PIPE_WAIT;
    if (strcmp(argv[2], "full") == 0) {
        SetNamedPipeHandleState(w, &no_wait, nullptr, nullptr);
        while (WriteFile(w, "x", 1, &moved, nullptr) && moved == 1)
            filled++;
        SetNamedPipeHandleState(w, &wait, nullptr, nullptr);
    }
    HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = null;
    start.hStdError = w;
    // Under a heavy load Wine now and then fails to start a process, which
    // then has not run: it is tried again.
    PROCESS_INFORMATION child;
    bool started = false;
    DWORD err = 0;
    for (int tries = 0; tries < 3 && !started; tries++) {
        started = CreateProcessA(argv[1], nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &start, &child);
        if (!started) {
            err = GetLastError();
            Sleep(100);
        }
    }
    if (!started) {
        char line[48];
        put(line, snprintf(line, sizeof line, "cannot start it: error %lu\r\n", err));
        return 126;
    }
    CloseHandle(w);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    char line[32];
    put(line, snprintf(line, sizeof line, "status %lu\r\n", status));
    char buf[4096];
    DWORD got, seen = 0;
    while (ReadFile(r, buf, sizeof buf, &got, nullptr) && got) {
        DWORD skip = seen < filled ? (filled - seen < got ? filled - seen : got) : 0;
        put(buf + skip, got - skip);
        seen += got;
    }
    return 0;
}
