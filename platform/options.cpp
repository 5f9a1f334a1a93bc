// The options: help and version, in the forms that Unix and DOS users
// would try, and nothing else.
#include "options.h"

#include "glue.h"
#include "platform.h"
#include "text.h"

#ifndef SPRITEPACK_VERSION
#error "the build gives the version, from the one place it is kept"
#endif

// The program's own file, which the usage names and a refusal spares.
#define LANDSCAPE "D:\\DISK\\VELDOR\\landscp1.dat"

// The forms that users try, Unix's and then DOS's, each in any case.
static const char *const help_forms[] = {"--help", "-help", "-h", "-?",
                                         "/help",  "/h",    "/?", nullptr};
static const char *const version_forms[] = {"--version", "-version", "-v",
                                            "/version",  "/v",       nullptr};

static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether word is one of the forms, ignoring ASCII case, with nothing after it.
static bool one_of(const char *word, const char *const *forms)
{
    for (; *forms; forms++) {
        const char *w = word, *f = *forms;
        while (*f && lower(*w) == *f) {
            w++;
            f++;
        }
        if (!*w && !*f)
            return true;
    }
    return false;
}

static bool written = true; // every line so far reached standard output

static void put(const char *text)
{
    if (written)
        written = sys_write_stdout(text, length_of(text)) == 0;
}

static void say(const char *line)
{
    put(line);
    put(sys_line_end);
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
        "Packs sprite files into the landscape file " LANDSCAPE ".",
        "Reads the names of the sprite files from standard input, separated by",
        "blanks or line ends, and copies the first 400 bytes of each, in order,",
        "up to and including the first name whose second character is 0.",
        nullptr,
        "Exit status: 0 when every name was packed and the file closed cleanly,",
        "255 after any problem, each told on standard error.",
        "  -h, --help, /?      show this text",
        "  -V, --version, /V   show the version",
    };
    put("Usage: ");
    put(sys_command);
    say(" < NAMES");
    for (const char *line : lines)
        say(line ? line : sys_drive_help);
    say(sys_manual_help);
}

int take_options(int count, char *const words[])
{
    if (count == 0)
        return -1;
    if (count == 1 && one_of(words[0], help_forms)) {
        show_usage();
        return status_of_output();
    }
    if (count == 1 && one_of(words[0], version_forms)) {
        say("spritepack " SPRITEPACK_VERSION);
        return status_of_output();
    }
    static char refusal[128];
    const char *const parts[] = {"takes no arguments but --help or --version; the names come on "
                                 "standard input, e.g. ",
                                 sys_command, " < names.txt", nullptr};
    join(refusal, sizeof refusal, parts);
    // After "> landscape 2>&1" the refusal would land in the landscape
    // file, which holds records only: the status alone tells then.
    if (!sys_stderr_is(LANDSCAPE))
        warn(refusal, nullptr, nullptr);
    return 255;
}

int split_words(char *line, char *words[], int most)
{
    int count = 0;
    for (char *p = line, *out = line; *p && count < most;) {
        if (*p == ' ' || *p == '\t') {
            p++;
            continue;
        }
        words[count++] = out;
        for (bool quoted = false; *p && (quoted || (*p != ' ' && *p != '\t')); p++)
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
