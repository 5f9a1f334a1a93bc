// The module's one export: a whole run, as a shell would start the program.
// The page instantiates the module afresh for each run, so every static
// starts as the program expects it.
#include "start.h"
#include "../options.h"
#include "host.h"

int main();

extern "C" void __wasm_call_ctors(void);

bool making_folders;

enum { MAKE_FOLDERS = 1 };

// The command line's words, each ended by a zero byte, as the page gives them.
static char line[4096];

// Yields the exit status: 0, or 255 after any diagnostic.
extern "C" __attribute__((export_name("spritepack"))) int spritepack(int flags)
{
    __wasm_call_ctors();
    making_folders = flags & MAKE_FOLDERS;
    char *words[64];
    int count = host_args(line, sizeof line);
    char *p = line;
    for (int i = 0; i < count && i < 64; i++) {
        words[i] = p;
        while (*p)
            p++;
        p++;
    }
    int status = take_options(count < 64 ? count : 64, words);
    if (status >= 0)
        return status;
    return main() & 0xFF;
}
