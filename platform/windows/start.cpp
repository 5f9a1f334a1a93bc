// Entry of the .exe.  No C library runs before main or after it, so this is
// all of the startup: the glue takes the standard handles, the global
// constructors run, and main's result ends the process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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

// Windows hands a result of -1 on as 0xFFFFFFFF, which errorlevel reads as
// -1; so the run ends with the low eight bits of main's result, as it does
// under DOS.
extern "C" [[noreturn]] void spritepack_start(void)
{
    windows_start();
    ExitProcess(static_cast<unsigned>(main()) & 0xFF);
}
