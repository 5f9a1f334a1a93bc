// Entry of the .exe.  No C library runs before main or after it, so this is
// all of the startup: the glue takes the standard handles, the global
// constructors run, and main's result ends the process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../options.h"
#include "start.h"

int main();

typedef void (*Constructor)(void);

// Laid out by the linker: a count, or -1, then the constructors, then 0.
extern "C" Constructor __CTOR_LIST__[];

// The compiler calls __main at the start of main, for the constructors,
// which run last to first.
extern "C" void __main(void)
{
    static bool done;
    if (done)
        return;
    done = true;
    intptr_t n = reinterpret_cast<intptr_t>(__CTOR_LIST__[0]);
    if (n == -1)
        for (n = 0; __CTOR_LIST__[n + 1]; n++)
            ;
    for (; n > 0; n--)
        __CTOR_LIST__[n]();
}

// The command line as the C library would split it, without the program's
// own name, in the OEM code page: words between blanks, where double
// quotes keep blanks and go.
static int command_words(char *words[], int most)
{
    static char line[4096];
    const wchar_t *w = GetCommandLineW();
    bool quoted = false;
    for (; *w && (quoted || (*w != L' ' && *w != L'\t')); w++)
        quoted ^= *w == L'"';
    int n = WideCharToMultiByte(CP_OEMCP, 0, w, -1, line, sizeof line, nullptr, nullptr);
    if (n <= 0)
        line[0] = 0;
    int count = 0;
    for (char *p = line, *out = line; *p && count < most;) {
        if (*p == ' ' || *p == '\t') {
            p++;
            continue;
        }
        words[count++] = out;
        for (quoted = false; *p && (quoted || (*p != ' ' && *p != '\t')); p++)
            if (*p == '"')
                quoted = !quoted;
            else
                *out++ = *p;
        if (*p)
            p++;
        *out++ = 0;
    }
    return count;
}

// Windows hands a result of -1 on as 0xFFFFFFFF, which errorlevel reads as
// -1; so the run ends with the low eight bits of main's result, as it does
// under DOS.  A program started from Explorer shows how it is used instead
// of waiting for names, and leaves the landscape file as it is.
extern "C" [[noreturn]] void spritepack_start(void)
{
    windows_start();
    char *words[64];
    int status = take_options(command_words(words, 64), words);
    if (status >= 0)
        ExitProcess(status);
    if (started_alone()) {
        show_usage();
        wait_for_key();
        ExitProcess(255);
    }
    ExitProcess(static_cast<unsigned>(main()) & 0xFF);
}
