// Entry of the .exe.  No C library runs before main or after it, so this is
// all of the startup: the standard handles are taken, the command line is
// looked at, the global constructors run, and main's result ends the
// process.
#include "target.h"

#include "../options.h"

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

// A standard handle that is missing or not open is never used: a handle
// that the caller passed without opening it may well be the number that a
// later open yields, and a diagnostic would land in the landscape file.
static HANDLE standard(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    SetLastError(0);
    if (GetFileType(h) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return INVALID_HANDLE_VALUE;
    return h;
}

// A drive without a disk fails its call instead of asking in a message box,
// as the DOS program answers Fail to DOS's question.
static void windows_start(void)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    input = standard(STD_INPUT_HANDLE);
    DWORD mode;
    input_console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
    output = standard(STD_OUTPUT_HANDLE);
    errors = standard(STD_ERROR_HANDLE);
    catch_interrupts();
}

// Explorer starts a console program on a console of its own, which closes
// with it: a run there would wait in silence for names typed, and the
// window would vanish with any message.  Standard input that console, and
// no other process on it, tells such a start.
static bool started_alone(void)
{
    DWORD processes[2];
    return input_console && GetConsoleProcessList(processes, 2) == 1;
}

static void wait_for_key(void)
{
    static const char text[] = "Press a key to close this window.\r\n";
    sys_write_stdout(text, sizeof text - 1);
    FlushConsoleInputBuffer(input);
    INPUT_RECORD r;
    DWORD got;
    while (ReadConsoleInputW(input, &r, 1, &got) &&
           !(got == 1 && r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown))
        ;
}

// The command line as the C library would split it, without the program's
// own name, in the OEM code page: words between blanks, where double
// quotes keep blanks and go.  Any word at all is an argument: a line that
// does not convert, or that holds a character the code page lacks (which
// would come out as "?"), counts as one that no option matches.
static int command_words(char *words[], int most)
{
    // A command line holds at most 32,767 characters, each at most two
    // bytes in a DOS code page; one that does not fit is no option either.
    static char line[2 * 32768];
    const wchar_t *w = GetCommandLineW();
    bool quoted = false;
    for (; *w && (quoted || (*w != L' ' && *w != L'\t')); w++)
        quoted ^= *w == L'"';
    while (*w == L' ' || *w == L'\t')
        w++;
    if (!*w)
        return 0;
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_OEMCP, 0, w, -1, line, sizeof line, nullptr,
                                GetOEMCP() == CP_UTF8 ? nullptr : &lossy);
    if (n <= 0 || lossy) {
        line[0] = 0;
        words[0] = line;
        return 1;
    }
    return split_words(line, words, most);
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
