// The options: help and version, in the forms that Unix and DOS users
// would try, and nothing else.
#include "options.h"

#include "glue.h"
#include "platform.h"

#ifndef SPRITEPACK_VERSION
#error "the build gives the version, from the one place it is kept"
#endif

static bool same(const char *word, const char *option)
{
    while (*word && *word == *option) {
        word++;
        option++;
    }
    return *word == *option;
}

// Whether word is one of the options, as spelled; a DOS switch in any case.
static bool one_of(const char *word, const char *const *options)
{
    for (; *options; options++) {
        const char *o = *options;
        if (same(word, o))
            return true;
        if (o[0] == '/' && word[0] == '/' && o[2] == 0 && word[2] == 0 &&
            (word[1] | 0x20) == (o[1] | 0x20))
            return true;
    }
    return false;
}

static bool written = true; // every line so far reached standard output

static void say(const char *line)
{
    unsigned n = 0, e = 0;
    while (line[n])
        n++;
    while (sys_line_end[e])
        e++;
    if (written)
        written = sys_write_stdout(line, n) == 0 && sys_write_stdout(sys_line_end, e) == 0;
}

// A usage or a version that did not reach its reader is a failed run too.
static int status_of_output(void)
{
    if (written)
        return 0;
    note_failure(sys_error());
    warn("cannot write standard output", nullptr, why_failed());
    return 255;
}

void show_usage(void)
{
    static const char *const lines[] = {
        "Usage: spritepack < NAMES",
        "Packs sprite files into the landscape file D:\\DISK\\VELDOR\\landscp1.dat.",
        "Reads the names of the sprite files from standard input, separated by",
        "blanks or line ends, and copies the first 400 bytes of each, in order,",
        "up to and including the first name whose second character is 0.",
        nullptr,
        "Exit status: 0 when every name was packed and the file closed cleanly,",
        "255 after any problem, each told on standard error.",
        "  -h, --help, /?      show this text",
        "  -V, --version, /V   show the version",
    };
    for (const char *line : lines)
        say(line ? line : sys_drive_help);
    say(sys_manual_help);
}

int take_options(int count, char *const words[])
{
    static const char *const help[] = {"--help", "-h", "-?", "/?", "/h", nullptr};
    static const char *const version[] = {"--version", "-V", "/V", nullptr};
    if (count == 0)
        return -1;
    if (count == 1 && one_of(words[0], help)) {
        show_usage();
        return status_of_output();
    }
    if (count == 1 && one_of(words[0], version)) {
        say("spritepack " SPRITEPACK_VERSION);
        return status_of_output();
    }
    warn("takes no arguments; the names come on standard input, e.g. spritepack < names.txt",
         nullptr, nullptr);
    return 255;
}
